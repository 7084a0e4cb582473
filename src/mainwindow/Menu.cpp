/*
 * Helpers behind the main window's menu and keys. They build the About box text from the
 * dictionary's labels, the firmware data and the work hours, and decide whether a firmware update
 * is offered. They also read the expert-view key chord and toggle that view, request the logo's
 * release, and open the oscilloscope viewer with Timer2 paused around it.
 */
#include "mainwindow/Menu.h"

#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "link/ClsComm.h"
#include "link/SendWait.h"
#include "util/GlobFunct.h"
#include "util/Lingue.h"
#include "util/TestiTradotti.h"
#include "viewer/FrmView.h"

#include <cmath>

// Finds the dictionary entry "[Frm_About]" in language L and takes the four entries after it;
// without it the four labels stay empty.
QStringList EtichetteAbout(int L)
{
    QStringList etichette(4);
    const int ultima = ObjLingue.UboundVoci();
    for (int n = 0; n <= ultima; ++n) {
        if (ObjLingue.VistaVoce(L, n) == QLatin1String("[Frm_About]")) {
            for (int k = 0; k < 4; ++k)
                etichette[k] = ObjLingue.VoceDizionario(L, n + 1 + k);
            break;
        }
    }
    return etichette;
}

QString TestoAbout(const QStringList& e, const ClsComm& comm, const BloccoParametri2& blk2,
                   const VersioneWindows& v)
{
    // A label list shorter than four yields empty labels instead of an out-of-range access.
    auto etichetta = [&e](int k) { return k < e.size() ? e[k] : QString(); };
    const QStringList righe{
        QString(),
        QStringLiteral(" Rel. #2.03 (20090714)"),
        QString(),
        etichetta(0) + comm.FirmwareEcuDataStr() + comm.FirmwareEcuVersStr(),
        etichetta(1) + comm.FirmwareFleDataStr() + comm.FirmwareFleVersStr(),
        QString(),
        etichetta(2) + QString::number(OreLavoro(blk2.MinutiLavoro2)),
        etichetta(3) + QString::number(OreLavoro(blk2.MinutiLavoro1)),
        QString(),
        QString(),
        // The distribution and the kernel's release, where the original named
        // the Windows version.
        TestoTradotto("Operating system: %1, kernel %2")
            .arg(v.NomeSistema,
                 v.Versione + QLatin1Char('.') + v.Build
                     + (v.ServicePack.isEmpty() ? QString() : QLatin1Char('-') + v.ServicePack)),
    };
    return righe.join(QStringLiteral("\r\n"));
}

bool OffriAggiornamentoFirmware(const ClsComm& c)
{
    // Offered only when the ECU and file firmware share a version number and the link is not
    // stopped; then the file's date must be newer. Year, month and day are compared in turn: file
    // 2009-07-14 against ECU 2009-06-30 gives true at the month, 7 > 6.
    if (c.FirmwareEcuVersNum() != c.FirmwareFleVersNum() || c.ComState == ComFermo)
        return false;
    if (c.FirmwareFleYearNum() != c.FirmwareEcuYearNum())
        return c.FirmwareFleYearNum() > c.FirmwareEcuYearNum();
    if (c.FirmwareFleMonthNum() != c.FirmwareEcuMonthNum())
        return c.FirmwareFleMonthNum() > c.FirmwareEcuMonthNum();
    return c.FirmwareFleDayNum() > c.FirmwareEcuDayNum();
}

bool TastoVistaEsperto(int tasto, Qt::KeyboardModifiers m)
{
    const Qt::KeyboardModifiers tutti = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // Shift, Ctrl and Alt must all be held; other modifiers are masked off, so Ctrl+Shift+X alone
    // fails.
    return tasto == Qt::Key_X && (m & tutti) == tutti;
}

bool CommutaVistaEsperto()
{
    VistaEsperto = !VistaEsperto;
    return VistaEsperto;
}

bool RilascioLogo()
{
    // Only when no switch is already requested and DatiRT.Key is 1.
    if (RichiestaCommutazione != 0 || DatiRT.Key != 1)
        return false;
    RichiestaCommutazione = 1;
    return true;
}

bool ApriOscilloscopio(bool timer1Occupato, const ClsComm* comm, QString& tagCmdView,
                       const AzioniOscilloscopio& azioni)
{
    // Refused while Timer1 is busy or the link reports a watchdog present.
    if (timer1Occupato || (comm && comm->WDogPresente))
        return false;
    tagCmdView.clear();
    if (azioni.cursorePredefinito)
        azioni.cursorePredefinito();
    if (azioni.abilitaTimer2)
        azioni.abilitaTimer2(false);
    const QStringList didascalie = azioni.didascalieCanali ? azioni.didascalieCanali() : QStringList();
    for (int k = 0; k < int(NomiCanaliView.size()); ++k)
        NomiCanaliView[size_t(k)] = k < didascalie.size() ? didascalie[k].trimmed() : QString();
    // Saved before the viewer is shown and written back after it, overriding whatever that call
    // left in them.
    const double kGm = K_gm;
    const double kLambda = K_Lambda;
    if (azioni.mostraViewer)
        azioni.mostraViewer();
    K_gm = kGm;
    K_Lambda = kLambda;
    if (azioni.abilitaTimer2)
        azioni.abilitaTimer2(true);
    return true;
}
