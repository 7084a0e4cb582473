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
    // SLAVE from RUN, RUN from SLAVE: once asked, the car may have taken it
    // even when its answer does not come.
    const bool slave = Blk2.StatoEcu == 0;
    if (!slave)
        statoAuto_ = StatoAuto::RunChiesto;
    else if (statoAuto_ != StatoAuto::InSlave)
        statoAuto_ = StatoAuto::SlaveChiesto;
    SenzaRinvio senzaRinvio(*ObjComm);
    const bool fatto = InviaCambioStatoEcu(*ObjComm);
    if (fatto)
        statoAuto_ = slave ? StatoAuto::InSlave : StatoAuto::InRun;
    return fatto;
}

bool LogicaTaratura::RestituisciTabella(const TabellaCorrezione& salvata)
{
    // Each try passes the gate: after a failed one the line may have gone
    // silent and come back with another car.
    SenzaRinvio senzaRinvio(*ObjComm);
    return RestituisciTabellaCorrezione(*ObjComm, salvata, [this] { return TaraAvviata && ScritturaPermessa(); });
}

QString LogicaTaratura::TestoAltraEcu(const AutoLasciata& a) const
{
    TestoProprio dove = TestoProprio::TaraLasciataIntatta;
    switch (statoAuto_) {
    case StatoAuto::Intatta: break;
    case StatoAuto::SlaveChiesto: dove = TestoProprio::TaraLasciataForseSlave; break;
    case StatoAuto::InSlave:
        dove = tabellaAuto_ == TabellaAuto::Restituita       ? TestoProprio::TaraLasciataSlaveTabella
               : tabellaAuto_ == TabellaAuto::InRestituzione ? TestoProprio::TaraLasciataSlaveInParte
                                                             : TestoProprio::TaraLasciataSlave;
        break;
    case StatoAuto::RunChiesto: dove = TestoProprio::TaraLasciataForseRun; break;
    case StatoAuto::InRun: dove = TestoProprio::TaraLasciataRun; break;
    }
    return TestoPropri(TestoProprio::TaraAltraEcu)
        .arg(EcuPerDomanda(a.matricola, a.identita), DescriviFileCopie(a.record), TestoPropri(dove));
}

// The stop could not reach the car: the page says so, and follows that car
// at the connections to come.
void LogicaTaratura::LasciataSenzaRisposta()
{
    if (cancello_.Legato() && !record_.isEmpty())
        lasciata_ = AutoLasciata{cancello_.Matricola(), copie_.identita, record_, true};
}

void LogicaTaratura::EcuCollegata(const QByteArray& collaudo, const QString& esito)
{
    if (StatoTaratura != TaraStatoInattivo || TaraAvviata)
        return; // a run's own car is its gate's to decide
    const QString matricola = MatricolaCollaudo(collaudo);
    if (!esito.isEmpty()) {
        // What became of the settings the question offered back.
        lasciata_.reset();
        DiciSullaPagina(esito);
    } else if (!lasciata_) {
        return;
    } else if (!lasciata_->matricola.isEmpty() && matricola == lasciata_->matricola) {
        // That car is back: what the page said of it no longer holds.
        lasciata_.reset();
        TestoNonRipristinato.clear();
        Messaggio(MsgTara01);
    } else if (lasciata_->nonRispondeva && !lasciata_->matricola.isEmpty() && !collaudo.isEmpty()) {
        // Another car answers where the car the run held did not.
        lasciata_->nonRispondeva = false;
        DiciSullaPagina(TestoAltraEcu(*lasciata_));
        ScriviLogRxTx(QStringLiteral("Calibration "),
                      QString(TestoNonRipristinato).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    } else {
        return;
    }
    Mostra();
}

void LogicaTaratura::LasciaAdAltraEcu()
{
    const AutoLasciata lasciata{cancello_.Matricola(), copie_.identita, record_, false};
    cancello_.Sciogli();
    const QString testo = TestoAltraEcu(lasciata);
    lasciata_ = lasciata;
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
