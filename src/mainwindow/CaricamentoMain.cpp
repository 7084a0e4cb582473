/*
 * Sets the ECU records' display defaults and the type tables for the main window's load, builds
 * the traffic log's header line, restarts the log with it, and maps the link settings to the
 * device menu items. CaricaRecordETabelle clears the pending writes and resets the gas level table
 * first. It then writes the defaults, and only after that rebuilds the level, injector and lambda
 * tables.
 */
#include "mainwindow/CaricamentoMain.h"
#include "service/TestiPropri.h"

#include "core/Records.h"
#include "core/StatoProgramma.h"
#include "core/TypeTables.h"
#include "link/TrafficLog.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"
#include "util/Paths.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

void ImpostaDefaultRecord()
{
    // Only the DatiRT fields named here are reset; any other field keeps what it holds.
    DatiRT.Giri = 0;
    DatiRT.PressVap = DatiRT.Vacuum = DatiRT.Lambda = 0;
    DatiRT.Key = DatiRT.EV1 = DatiRT.EV2 = 0;
    DatiRT.LivelloSens = 0;
    DatiRT.TempVap = DatiRT.TempGas = 0;
    DatiRT.Supply = DatiRT.LivelloGas = 0;

    // Blk2 is value-initialized whole, while Blk3 and Blk5 get only the fields named below.
    Blk2 = BloccoParametri2{};

    Blk3.Bobine = 4;
    Blk3.Cilindri = 4;
    Blk3.SwtchTemp = 50;
    Blk3.SwtchRpm = 0;
    Blk3.TpyInj = 0;
    Blk3.TypFuel = 0;
    Blk3.InjTempo1 = 3000;
    Blk3.InjTempo2 = 28;
    Blk3.InjTempo3 = 24;
    Blk3.ModoInj.fill(1);
    Blk3.OffsetGasInj.fill(0);
    Blk3.TpyGLS = 0;
    Blk3.ByteRiservato = 0;
    // Only element 6 of SoglieLivello is set; the other thresholds keep their values.
    Blk3.SoglieLivello[6] = 0;
    Blk3.PressVolRef = 420;
    Blk3.SwtchDelay = 10;
    Blk3.TempVolRef = 60;
    Blk3.SwtchForce = 300;
    Blk3.LambdaType = 0;
    Blk3.SwtchBar = 500;
    Blk3.SwtchDelayPress = 0.1;
    Blk3.SafetyCar = 1;
    Blk3.EmptyGas = 1;
    Blk3.MaxPower = 0;
    Blk3.MaxPowerSoh = 5000;
    Blk3.TypSensTemp = 0;
    Blk3.TypSensMap = 0;
    Blk3.BadBit = 0;

    Blk5.notOsservaRpm = Blk5.versoComm = Blk5.SingleChComm = 0;
    Blk5.soh_Tfra_Comm = Blk5.Soh_Ton_Comm = Blk5.ValuePreInj = 0;
    Blk5.SwtchSeq = 0;
    Blk5.DefTimeSovra = 20;
    Blk5.TemperUnderPreInj = 5;
    Blk5.GiriMappaturaMax = 2700;
    Blk5.GiriMappaturaMin = 2200;
}

void CaricaRecordETabelle()
{
    AzzeraRichiesteScrittura();
    ImpostaTabLevelGasTypeIniziale();
    Blk3.TpyGLS = 0;
    ImpostaDefaultRecord();
    IniziaLevelGasType();
    IniziaTipoInj();
    IniziaTipoLambda(MsgOpzione0);
}

QString RigaIntestazioneLog()
{
    // Microseconds to the nearest millisecond, printed without decimals: 1234567.6 µs gives
    // 1234.5676, which prints as "1235".
    const double ms = std::nearbyint(TempoMicrosecondi() / 1000.0);
    return QString::number(ms, 'f', 0) + QStringLiteral(" O ") + QString::fromLatin1(TestoRelease)
           + QStringLiteral(" ") + TitoloApplicazione + QStringLiteral(" ")
           + QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

bool RiavviaLogTraffico()
{
    // On failure no header is written and the message names the log's full path under the root
    // folder; the caller goes on without a log.
    if (!ApriLogRxTx()) {
        MostraMessaggio(TestoPropri(TestoProprio::LogNonApribile).arg(PercorsoRoot(QStringLiteral("BIN/RxTx.TXT"))),
                        TitoloApplicazione, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    ScriviRigaLogRxTx(RigaIntestazioneLog());
    return true;
}

QString TestoVoceDispositivo(int j)
{
    // Item 0 is USB and every other index is its COM number: 3 gives " COM3".
    if (j == 0)
        return QStringLiteral(" USB");
    // Every port by its name, as COM1 is named.
    return QStringLiteral(" COM") + QString::number(j);
}

int VoceDispositivoScelta(int usbCom, int comPort)
{
    // usbCom 1 selects the USB item whatever comPort holds. Otherwise comPort 3 gives item 3, and
    // 12 or -1 gives -1, so no item is checked.
    if (usbCom == 1)
        return 0;
    if (comPort >= 0 && comPort <= 9)
        return comPort;
    return -1;
}
