// The calibration's writes into the car it holds, each through its gate, and
// its end when another car came on the line.

#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "mapmodel/CopieTaratura.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "service/CopieAggiornamento.h"
#include "service/TestiPropri.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

bool LogicaTaratura::ScritturaPermessa()
{
    if (!ObjComm)
        return false;
    if (!cancello_.Legato() || cancello_.Continua(*ObjComm))
        return true;
    const QString car = TestoPropri(TestoProprio::TaraAutoInizio)
                            .arg(EcuPerDomanda(cancello_.Matricola(), copie_.identita), NomeFileCopie(record_));
    switch (cancello_.Verifica(*ObjComm, !RichiestaUscita, car)) {
    case AccessoTaratura::Passa:
        return true;
    case AccessoTaratura::Muta:
        return false;
    case AccessoTaratura::AltraEcu:
        LasciaAdAltraEcu();
        return false;
    }
    return false;
}

// A write whose reply does not come is not sent again: what answers after
// the silence may be another car, which only the gate may let through.
bool LogicaTaratura::ScriviNellaEcu(const QByteArray& msg)
{
    if (!ScritturaPermessa())
        return false;
    SenzaRinvio senzaRinvio(*ObjComm);
    return InviaRichiesta(*ObjComm, msg);
}

bool LogicaTaratura::CambiaStatoEcu()
{
    if (!ScritturaPermessa())
        return false;
    SenzaRinvio senzaRinvio(*ObjComm);
    return InviaCambioStatoEcu(*ObjComm);
}

bool LogicaTaratura::RestituisciTabella(const TabellaCorrezione& salvata)
{
    // Each try passes the gate: after a failed one the line may have gone
    // silent and come back with another car.
    SenzaRinvio senzaRinvio(*ObjComm);
    return RestituisciTabellaCorrezione(*ObjComm, salvata, [this] { return TaraAvviata && ScritturaPermessa(); });
}

void LogicaTaratura::LasciaAdAltraEcu()
{
    const QString car = EcuPerDomanda(cancello_.Matricola(), copie_.identita);
    cancello_.Sciogli();
    const QString testo = TestoPropri(TestoProprio::TaraAltraEcu).arg(car, DescriviFileCopie(record_));
    ScriviLogRxTx(QStringLiteral("Calibration "), QString(testo).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    // Nothing of the run is for the ECU on the line: the table write it armed
    // goes nowhere, and the record stays on disk for the car it belongs to.
    RitardoScritturaTabCorr = 0;
    record_.clear();
    TaraAvviata = false;
    EcuTenutaInSlave = false;
    TaraAnnullata = 0;
    ContatoreAttesa = 0;
    fallimentiFine_ = fallimentiRun_ = 0;
    StatoTaratura = TaraStatoInattivo;
    TestoNonRipristinato = testo;
    Passo(nullptr);
    Messaggio(testo);
    Pulsanti(false, true);
    vista_.AttivaTimer(false);
    Mostra();
    // A close names it with what it could not write.
    if (!RichiestaUscita) {
        MostraMessaggio(testo, TitoloApplicazione, MsgIcon::Warning);
        ObjComm->LoadWDogSend();
    }
}
