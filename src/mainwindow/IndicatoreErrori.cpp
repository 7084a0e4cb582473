/*
 * Keeps a 64-byte mask of ECU error bytes, rebuilt from Blk3 and from whether three value boxes
 * are shown. It is used to zero the masked bytes in a ClsComm and to decide whether the error
 * button is shown. CaricaErroriEcu runs the steps in order: request, ImpostaMascheraErroriEcu,
 * clearing the masked bytes, then PrimoErroreEcu and ErroreMostrabile. MascheraErroriEcu is
 * global, so the last call's mask stays in force until the next one.
 */
#include "mainwindow/IndicatoreErrori.h"

#include "core/ErroriEcu.h"
#include "core/Records.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "service/UCtrlBar.h"

#include <QPalette>
#include <QPushButton>

std::array<uint8_t, 64> MascheraErroriEcu{};

namespace {

void Maschera(int errore, bool ignora)
{
    // Each error has two bytes, errore and errore + 32, and both are set together. errore must
    // therefore be below 32 to stay inside the 64 entries.
    MascheraErroriEcu[size_t(errore)] = ignora ? 1 : 0;
    MascheraErroriEcu[size_t(errore + 32)] = ignora ? 1 : 0;
}

bool Visibile(const QWidget* finestra, const char* nome)
{
    const QWidget* w = finestra ? finestra->findChild<QWidget*>(QString::fromLatin1(nome)) : nullptr;
    // A null window or a missing name counts as hidden. isHidden looks only at the box itself, so
    // a box inside a hidden parent still counts as shown.
    return w && !w->isHidden();
}

} // namespace

void ImpostaMascheraErroriEcu(const ControlliMascheraErrori& c)
{
    Maschera(8, Blk3.EmptyGas == 0);
    Maschera(9, !c.TxtVacuumVisibile);
    Maschera(11, !c.TxtTmpGasVisibile);
    // This amounts to masking error 12 when the lambda type combo is hidden or LambdaType is 0.
    Maschera(12, (Blk3.LambdaType == 0 && c.CmbSwtchLambdaTypeVisibile) || !c.CmbSwtchLambdaTypeVisibile);
    // Errors 4 to 7 are masked in every case.
    for (int i = 4; i <= 7; ++i)
        Maschera(i, true);
}

int PrimoErroreEcu(const ClsComm& comm)
{
    for (int i = 0; i <= comm.ErrInjUBound(); ++i) {
        const uint8_t b = comm.ErrInj(i);
        // Both 0 and 255 mean no error.
        if (b != 0 && b != 255)
            return i;
    }
    return -1;
}

bool ErroreMostrabile(int i, int u)
{
    if (i < 0)
        return false;
    // With u = 9, bytes 0 to 9 and 32 to 41 are shown, while byte 20 or 45 is not.
    return i <= u || (i >= 32 && i <= u + 32);
}

bool CaricaErroriEcu(ClsComm& LocCom, const ControlliMascheraErrori& controlli)
{
    // The request goes through the global ObjComm. The masked bytes are then zeroed in LocCom, up
    // to its own ErrInjUBound.
    if (ObjComm)
        InviaAttendi(*ObjComm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_ERR, QByteArray()));
    ImpostaMascheraErroriEcu(controlli);
    for (int i = 0; i <= LocCom.ErrInjUBound(); ++i) {
        if (MascheraErroriEcu[size_t(i)] == 1)
            LocCom.SetErrInj(i, 0);
    }
    return ErroreMostrabile(PrimoErroreEcu(LocCom), int(TestiErroriEcu.size()) - 1);
}

void MostraCmdErrInj(QPushButton* CmdErrInj, bool mostra)
{
    if (!CmdErrInj)
        return;
    if (!mostra) {
        if (!CmdErrInj->isHidden())
            CmdErrInj->hide();
        return;
    }
    if (CmdErrInj->isHidden())
        CmdErrInj->show();
    if (CmdErrInj->text() != MsgErrori)
        CmdErrInj->setText(MsgErrori);
    // A style sheet, not the palette: the style would shade a palette colour
    // into a lighter gradient.
    const QString foglio = QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; }")
                               .arg(ColoreVb(ColoreCmdErrInj).name(), ColoreVb(0x000000).name(),
                                    ColoreVb(0x808080).name());
    if (CmdErrInj->styleSheet() != foglio)
        CmdErrInj->setStyleSheet(foglio);
}

ControlliMascheraErrori ControlliMascheraDa(const QWidget* finestra)
{
    ControlliMascheraErrori c;
    c.TxtVacuumVisibile = Visibile(finestra, "TxtVacuum");
    c.TxtTmpGasVisibile = Visibile(finestra, "TxtTmpGas_0");
    c.CmbSwtchLambdaTypeVisibile = Visibile(finestra, "CmbSwtchLambdaType");
    return c;
}
