/*
 * Runs an engine calibration as a state machine driven by a periodic tick, Timer3_Timer, which
 * reads the ECU's live data and block 2 and then calls the handler for StatoTaratura. The handlers
 * go through a set order of phases: warm-up, petrol reference averages at low and high rpm, cycles
 * on gas that correct LineaMod.Offset, then the recipe and the limit check. Each phase keeps its
 * countdown in Contatore, across ticks. Handlers write the page's state into Schermo and call
 * Mostra. The Start and Cancel clicks, the release hook and the close only move StatoTaratura and
 * the abort flag. The car on the line is bound through cancello_ from the start until the idle
 * state lets it go.
 */
#include "mapmodel/LogicaTaratura.h"

#include "core/Calibration.h"
#include "core/Codecs.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "core/TypeTables.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/TrafficLog.h"
#include "mapmodel/CopieTaratura.h"
#include "mapmodel/EditorModello.h"
#include "mapmodel/GraficoModello.h"
#include "mapmodel/PagineGrafici.h"
#include "mapmodel/TaraturaAvvio.h"
#include "mapmodel/TaraturaInterno.h"
#include "mapmodel/TaraturaRicetta.h"
#include "mapmodel/TaraturaVerifica.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "service/TestiPropri.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"
#include "util/Numeri.h"

#include <QStringList>

#include <cmath>

using namespace TaraturaInterno;

namespace {

// Blank line between the parts of a page message, used by Unisci and by the texts added to
// LblCalMsg.
const QString DueRighe = QStringLiteral("\r\n\r\n");

// RUN after a run, tried on this many idle ticks before the page gives up.
constexpr int MaxTentativiRun = 8;

// Fixed values of the cycles: samples of the first and second cycle, wait
// after the first.
constexpr int CampioniMax[2] = {4, 6};
constexpr int AttesaPrimoMax = 8;
// TaraMin cycles take 6 samples in the first cycle and 4 in the second, with a pause of 4 ticks
// after the first. Later cycles use Pi(17) samples and pauses of Pi(18).
constexpr int CampioniMin[2] = {6, 4};
constexpr int AttesaPrimoMin = 4;

// Samples of cycle number ciclo: the first two take their fixed numbers,
// every later one the parameter's.
int CampioniCiclo(const int (&primi)[2], int ciclo, int poi) { return ciclo < 2 ? primi[ciclo] : poi; }

// Parameter n as a double; no range check is made here. Pi reads the same parameter through
// ParametriTaratura.Intero.
double P(int n) { return ParametriTaratura.Valore[size_t(n)]; }
int Pi(int n) { return ParametriTaratura.Intero(n); }

// Joins the parts with a blank line between them. For example, {A, B} gives "A\r\n\r\nB"; a single
// part gets no separator.
QString Unisci(std::initializer_list<QString> parti)
{
    QStringList l;
    for (const QString& p : parti)
        l << p;
    return l.join(DueRighe);
}

} // namespace

// Copies the blocks so the run's copies hold values before any run starts. The three hooks capture
// this, so the destructor must clear them.
LogicaTaratura::LogicaTaratura(VistaTaratura& vista) : vista_(vista)
{
    Blk2Taratura = Blk2;
    Blk3Taratura = Blk3;
    Blk5Taratura = Blk5;
    RipristinoPrimaDelRilascio = [this] { Rilascia(); };
    ScritturaTabellaPermessa = [this] { return ScritturaPermessa(); };
    ConnessioneConclusaTaratura = [this](const QByteArray& collaudo, const QString& esito) {
        EcuCollegata(collaudo, esito);
    };
}

// Clears the hooks so that no outside caller reaches a destroyed object.
LogicaTaratura::~LogicaTaratura()
{
    RipristinoPrimaDelRilascio = nullptr;
    ScritturaTabellaPermessa = nullptr;
    ConnessioneConclusaTaratura = nullptr;
}

// ------------------------------------------------------------------ the tick

void LogicaTaratura::Timer3_Timer()
{
    // Once the exit is asked for, the close runs the stop itself, within
    // its bound: a tick under way ends as soon as it can.
    if (Timer3Occupato || RichiestaUscita)
        return;
    // While this flag is set, a second tick that arrives during a handler's waits returns at the
    // guard above. Rilascia also checks it.
    Timer3Occupato = true;
    tickInCorso_ = true;

    // These reads refresh DatiRT and Blk2, which the dispatch below tests. While the view is
    // loading or the link is stopped they are skipped, and the last values are used.
    if (!vista_.CaricamentoInCorso() && !LinkFermo()) {
        RichiediStatoEcu(CMD_READ_MEM1);
        RichiediStatoEcu(CMD_READ_MEM2);
    }
    // An exit was asked for during the reads: the busy flags are released and no state runs.
    if (RichiestaUscita) {
        Timer3Occupato = tickInCorso_ = false;
        return;
    }
    // After a silence, who is on the line before anything runs: another car
    // ends the run here.
    if (ObjComm && cancello_.Legato() && !cancello_.Continua(*ObjComm)) {
        // The binding is checked again after ScritturaPermessa. If it has been dropped, the tick
        // ends without running any state.
        ScritturaPermessa();
        if (!cancello_.Legato()) {
            Timer3Occupato = tickInCorso_ = false;
            return;
        }
    }

    // Dispatch. An aborted run always runs its state. While a countdown is running, or there is no
    // key, or the engine is below 10 rpm, only the idle and end states run; the others go to the
    // engine wait. For example, MediaMin at 5 rpm goes to TaraAttesaMotore. With Blk2.StatoEcu 1
    // every state runs; otherwise only idle, start and end run.
    const int s = StatoTaratura;
    if (TaraAnnullata) {
        Esegui(s);
    } else if (ContatoreAttesa > 0 || DatiRT.Key == 0 || DatiRT.Giri < 10) {
        if (s == TaraStatoInattivo)
            TaraInattivo();
        else if (s == TaraStatoFine)
            Esegui(s);
        else
            TaraAttesaMotore();
    } else if (Blk2.StatoEcu == 1) {
        // StatoEcu 1 is the ECU state that TaraInizio sets through CambiaStatoEcu and that
        // TaraInattivo gives back.
        Esegui(s);
    } else {
        if (s == TaraStatoInattivo)
            TaraInattivo();
        else if (s == TaraStatoInizio || s == TaraStatoFine)
            Esegui(s);
        else
            TaraAttesaMotore();
    }
    // The page is refreshed once after every dispatched tick.
    Mostra();
    Timer3Occupato = tickInCorso_ = false;
}

// Maps each state number to its handler. An unknown number moves the run to the end state, which
// runs on the next tick.
void LogicaTaratura::Esegui(int stato)
{
    switch (stato) {
    case TaraStatoInattivo: TaraInattivo(); break;
    case TaraStatoPausa: TaraPausa(); break;
    case TaraStatoInizio: TaraInizio(); break;
    case TaraStatoRiscaldamento: TaraPasso00(); break;
    case TaraStatoAttesaMin: TaraPasso01Attesa(); break;
    case TaraStatoMediaMin: TaraPasso01Media(); break;
    case TaraStatoAttesaRpmMax: TaraPasso02AttesaRpm(); break;
    case TaraStatoMediaMax: TaraPasso02Media(); break;
    case TaraStatoCicloMax: TaraMaxCiclo(); break;
    case TaraStatoPausaMax: TaraPasso02Attesa(); break;
    case TaraStatoAttesaRpmMin: TaraPasso03AttesaRpm(); break;
    case TaraStatoCicloMin: TaraMinCiclo(); break;
    case TaraStatoPausaMin: TaraPasso03Attesa(); break;
    case TaraStatoFineMessaggio: TaraFineMessaggio(); break;
    case TaraStatoEsito: TaraEsitoMessaggio(); break;
    case TaraStatoFine: TaraFine(); break;
    default: StatoTaratura = TaraStatoFine; break;
    }
}

// Live data or block 2 with a reply time of 1 s, up to 3 attempts; the
// replies refresh DatiRT and Blk2, a failure leaves the last values.
void LogicaTaratura::RichiediStatoEcu(quint8 comando)
{
    // With no link, nothing is sent and DatiRT and Blk2 keep their values.
    if (!ObjComm)
        return;
    // The reply timeout is raised only for these attempts and put back to the default afterwards.
    // The first reply that succeeds ends the loop, and an exit request stops the retries.
    ObjComm->AttesaGlobale_usec = 1e6;
    for (int i = 0; i < 3 && !RichiestaUscita; ++i)
        if (InviaRichiesta(*ObjComm, CreaMsg(HeaderRichiesta, IndirizzoEcu, comando, QByteArray())))
            break;
    ObjComm->AttesaGlobale_usec_Default();
}

// Block-2 reads (at most 4, 0.25 s apart) until the ECU reports the state.
bool LogicaTaratura::LeggiBlocco2FinoA(quint8 statoEcu)
{
    // Each read is followed by its 0.25 s wait, so a failure takes four reads and about 1 s.
    for (int i = 0; i < 4; ++i) {
        if (ObjComm)
            InviaRichiesta(*ObjComm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM2, QByteArray()));
        if (Blk2.StatoEcu == statoEcu)
            return true;
        AttesaMicrosecondi(250000.0);
    }
    return false;
}

// The fuel request: a block-2 write of the current copy with only the
// requested fuel changed, from a to-write record of its own (the user's
// pending block-2 edits stay where they are). Blk2 takes the request only
// once the ECU acknowledged it; the fuel in use is known from the next read.
bool LogicaTaratura::RichiestaAlimentazione(quint8 alimentazione)
{
    if (!ObjComm)
        return false;
    // A record that starts with no edits, so the encoded block carries only the fuel request on
    // top of Blk2.
    BloccoParametri2 w = DaScrivereVuoto2();
    w.RichiestaAlim = alimentazione;
    // An encoding failure sends nothing and returns false.
    const auto c = CodificaBlocco2(Blk2, w);
    if (!c)
        return false;
    if (!ScriviNellaEcu(CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_WRT_MEM2, c->Dati)))
        return false;
    // Only the field that was sent is copied into Blk2. StatoAlim changes only when block 2 is
    // read again.
    Blk2.RichiestaAlim = c->Inviato.RichiestaAlim;
    return true;
}

// ------------------------------------------------------------------ buttons

void LogicaTaratura::CmdCalStart_Click()
{
    // The button stays off while the click runs, including the 4 s accept wait. It is enabled
    // again at the end, except when the gas request fails.
    Schermo.StartAbilitato = false;
    Mostra();
    // From idle the click starts a run, from pause it resumes, at the end prompt it accepts, and
    // at the outcome it moves on to the end prompt. In other states it does nothing.
    switch (StatoTaratura) {
    case TaraStatoInattivo: {
        // Nothing starts on a model the ECU does not hold: its table is
        // read and shown first, after every connection.
        if (ModelloInAttesa())
            break;
        // A parameter that would make a section divide by zero keeps the
        // run from starting.
        if (const int n = ParametroTaraturaNonValido(ParametriTaratura)) {
            MostraMessaggio(MessaggioParametroTaratura(ParametriTaratura, n), TitoloApplicazione,
                            MsgIcon::Warning);
            if (ObjComm)
                ObjComm->LoadWDogSend();
            break;
        }
        // Settings a calibration left kept for this ECU are said, and
        // offered, before a run replaces them.
        recordSuperati_.clear();
        // When the offer is turned down, the run does not start and stays idle.
        if (!OffriRecordAllAvvio())
            break;
        // The resets below make a new run begin clean of the state left by an earlier one.
        StatoTaratura = TaraStatoInizio;
        // A hold an abort cut short must not hold the new run.
        ContatoreAttesa = 0;
        TestoNonRipristinato.clear();
        riavuta_ = false;
        statoAuto_ = StatoAuto::Intatta;
        tabellaAuto_ = TabellaAuto::DellaTaratura;
        lasciata_.reset();
        erroreInizioMostrato_ = false;
        fallimentiFine_ = fallimentiRun_ = 0;
        // The tick is started here. The idle state stops it again.
        vista_.AttivaTimer(true);
        TaraAnnullata = 0;
        break;
    }
    case TaraStatoPausa:
        // Goes back to the state that Cancel saved, e.g. TaraStatoCicloMax.
        StatoTaratura = StatoTaraSalvato;
        break;
    case TaraStatoFineMessaggio:
        // Accept: the car goes on gas with the new model.
        Messaggio(MsgTara32);
        Schermo.Clessidra = true;
        Mostra();
        // When the ECU refuses the gas request, the hourglass goes and the run stays at the end
        // prompt.
        if (!RichiestaAlimentazione(AlimGas)) {
            Schermo.Clessidra = false;
            Mostra();
            return; // the next tick of state 20 enables the button again
        }
        // The ticks of the end prompt that run meanwhile keep the gas text
        // and leave the button off.
        accettazioneInCorso_ = true;
        // While this wait runs, ticks of the end prompt see accettazioneInCorso_ and keep the gas
        // text.
        AttesaMicrosecondi(4000000.0);
        accettazioneInCorso_ = false;
        Schermo.Clessidra = false;
        TaraAvviata = false;
        // The installer keeps the new model: the saved copies, and those of
        // earlier calibrations of this car, are no longer the ECU's to get
        // back. Only while the car the run holds is still on the line: one
        // that went meanwhile (the run ended for another) keeps them all.
        if (cancello_.Legato() && ScritturaPermessa() && cancello_.Legato())
            ChiudiRecordSuperati();
        StatoTaratura = TaraStatoInattivo;
        break;
    case TaraStatoEsito:
        StatoTaratura = TaraStatoFineMessaggio;
        break;
    default:
        break;
    }
    Schermo.StartAbilitato = true;
    Mostra();
}

void LogicaTaratura::CmdCalCancel_Click()
{
    // Cancel from pause, outcome or end aborts to the end state. From any other state it pauses
    // and saves the state. For example, Cancel in CicloMax pauses, Start resumes CicloMax, and a
    // second Cancel ends the run.
    const int s = StatoTaratura;
    if (s == TaraStatoInattivo)
        return; // nothing runs (the button is disabled in this state)
    if (s == TaraStatoPausa || s == TaraStatoEsito || s == TaraStatoFine) {
        StatoTaratura = TaraStatoFine;
        TaraAnnullata = 1;
    } else {
        StatoTaraSalvato = s;
        StatoTaratura = TaraStatoPausa;
    }
}

// Called through RipristinoPrimaDelRilascio. With no run it does nothing. When no tick is under
// way, it runs the end state at once under the busy flag.
void LogicaTaratura::Rilascia()
{
    if (!TaraAvviata && StatoTaratura == TaraStatoInattivo)
        return;
    if (!Timer3Occupato) {
        Timer3Occupato = true;
        StatoTaratura = TaraStatoFine;
        TaraAnnullata = 1;
        TaraFine();
        Mostra();
        Timer3Occupato = false;
    }
    // TaraAvviata still set means TaraFine did not finish the restore. Petrol is asked for only
    // when the ECU's last reply did not fail, and the run is left aborted at the end state for the
    // next tick.
    if (TaraAvviata) {
        // The restore could not run or did not complete: at least petrol
        // before the RUN that follows (not into an ECU that does not answer).
        if (ObjComm && !ObjComm->RispostaMancata)
            RichiestaAlimentazione(AlimBenzina);
        StatoTaratura = TaraStatoFine;
        TaraAnnullata = 1;
    }
}

// At the close the run is dropped without any restore. The stop is logged, the flags are cleared
// and the car is unbound.
void LogicaTaratura::LasciaAllaChiusura()
{
    if (!TaraAvviata && StatoTaratura == TaraStatoInattivo)
        return;
    ScriviLogRxTx(QStringLiteral("Calibration "), QStringLiteral("stop not run at the close"));
    TaraAvviata = false;
    EcuTenutaInSlave = false;
    fallimentiFine_ = 0;
    StatoTaratura = TaraStatoInattivo;
    cancello_.Sciogli();
}

// ------------------------------------------------------------------ frame states

void LogicaTaratura::TaraInattivo()
{
    // The message uses the first that applies: the text of an ECU that was not given back, then
    // the text for a car got back, then the plain idle prompt.
    Passo(nullptr);
    if (!TestoNonRipristinato.isEmpty())
        Messaggio(TestoNonRipristinato);
    else if (riavuta_)
        Messaggio(TestoPropri(TestoProprio::TaraRiavuta) + DueRighe + MsgTara01);
    else
        Messaggio(MsgTara01);
    Pulsanti(false, true);
    if (Schermo.LarghezzaPasso != vista_.LarghezzaBarraPasso())
        Schermo.LarghezzaPasso = vista_.LarghezzaBarraPasso();
    // The ECU is still in state 1 over a working link, so the state change is tried. When it was
    // held by this run and fails, the tick retries. With MaxTentativiRun 8, failures 1 to 7 return
    // here and the 8th falls through to the warning. fallimentiRun_ is reset only by Start.
    if (Blk2.StatoEcu == 1 && ObjComm && !LinkFermo()) {
        if (CambiaStatoEcu()) {
            EcuTenutaInSlave = false;
        } else if (EcuTenutaInSlave && ++fallimentiRun_ < MaxTentativiRun) {
            // Ours to give back: tried again on the next tick.
            RiempiBarraPasso();
            return;
        }
    } else if (Blk2.StatoEcu != 1) {
        EcuTenutaInSlave = false;
    }
    // Also reached when the ECU is held but there was no link to try, so the warning is kept in
    // TestoNonRipristinato for later idle ticks.
    if (EcuTenutaInSlave) {
        TestoNonRipristinato = TestoPropri(TestoProprio::TaraNonInRun);
        Messaggio(TestoNonRipristinato);
        EcuTenutaInSlave = false;
    }
    RiempiBarraPasso();
    // Idle stops its own tick; Start turns it on again.
    vista_.AttivaTimer(false);
    // The car is free once no table write of the run is left for it.
    if (RitardoScritturaTabCorr == 0)
        cancello_.Sciogli();
}

// Both buttons are on: Start resumes the saved state, Cancel ends the run.
void LogicaTaratura::TaraPausa()
{
    Pulsanti(true, true);
    Passo(nullptr);
    Messaggio(Unisci({MsgTara12, MsgTara21, MsgTara20}));
    AggiornaBarraPasso();
}

void LogicaTaratura::TaraInizio()
{
    Passo("00");
    Messaggio(MsgTara03);
    Pulsanti(true, false);
    if (!TaraAvviata) {
        // Bound to the car on the line before anything of it is saved or
        // written; a silent line is tried again on the next tick.
        if (ObjComm) {
            QString perche;
            // A silent line returns with the state still at the start, so the next tick tries the
            // binding again. Another car sends the run back to idle with the reason shown.
            const AccessoTaratura a = cancello_.Lega(*ObjComm, &perche);
            if (a == AccessoTaratura::Muta)
                return;
            if (a == AccessoTaratura::AltraEcu) {
                StatoTaratura = TaraStatoInattivo;
                DiciSullaPagina(perche);
                return;
            }
        }
        // When the copies cannot be saved, the car is unbound. The state stays at the start, so
        // the next tick binds and saves again.
        if (!SalvaCopieInizio()) {
            cancello_.Sciogli();
            return;
        }
        // Set once, so later ticks of this state skip the binding and the saves. The block copies
        // are the ECU's values at the start of the run.
        TaraAvviata = true;
        Blk2Taratura = Blk2;
        Blk3Taratura = Blk3;
        Blk5Taratura = Blk5;
    }
    const int tipo = vista_.IndiceTipoIniettore();
    if (tipo >= 0 && tipo < TabTipoInj.size()) {
        Valore5Tara = TabTipoInj[tipo].Valore5;
        Valore4Tara = TabTipoInj[tipo].Valore4;
    } else if (!erroreInizioMostrato_) {
        // No injector type: the two values keep their old contents.
        erroreInizioMostrato_ = true;
        MostraMessaggio(TestoPropri(TestoProprio::TaraInizioErr), TitoloApplicazione, MsgIcon::Warning);
        if (ObjComm)
            ObjComm->LoadWDogSend();
    }
    // Entries 0 to 190 of the ECU table and the model line are kept as they were before the run.
    for (int i = 0; i <= 190; ++i)
        TabCorrezioneSalvata[size_t(i)] = TabCorrezioneEcu[size_t(i)];
    LineaModSalvata = LineaMod;
    // An ECU already in state 1 moves the run on to warm-up. After a successful change from 0,
    // only the local Blk2 is set, and the next tick's block-2 read decides.
    if (Blk2.StatoEcu == 1) {
        EcuTenutaInSlave = true;
        statoAuto_ = StatoAuto::InSlave;
        StatoTaratura = TaraStatoRiscaldamento;
    } else if (ObjComm && Blk2.StatoEcu == 0 && CambiaStatoEcu()) {
        Blk2.StatoEcu = 1;
        EcuTenutaInSlave = true;
    }
    AggiornaBarraPasso();
    Mostra();
    // A 1 s pause ends every pass through this state.
    AttesaMicrosecondi(1000000.0);
}

void LogicaTaratura::TaraFineMessaggio()
{
    Passo(nullptr);
    // During the accept's wait the gas text stays and Start stays off.
    if (accettazioneInCorso_) {
        Pulsanti(true, false);
        Messaggio(MsgTara32);
    } else {
        Pulsanti(true, true);
        Messaggio(Unisci({MsgTara16, MsgTara17}));
    }
    AggiornaBarraPasso();
}

void LogicaTaratura::TaraEsitoMessaggio()
{
    Passo(nullptr);
    QString testo;
    // An outcome with no text of its own shows only MsgTara20.
    switch (Esito) {
    case EsitoOffsetAlzato: testo = Unisci({MsgTara12, MsgTara22, MsgTara23}); break;
    case EsitoOffsetAbbassato: testo = Unisci({MsgTara12, MsgTara22, MsgTara24}); break;
    case EsitoAlfaAlzato: testo = Unisci({MsgTara12, MsgTara22, MsgTara25}); break;
    case EsitoAlfaAbbassato: testo = Unisci({MsgTara12, MsgTara22, MsgTara26}); break;
    case EsitoSottoCurva: testo = Unisci({MsgTara27, MsgTara29}); break;
    case EsitoSopraCurva: testo = Unisci({MsgTara27, MsgTara30}); break;
    default: break;
    }
    testo = testo.isEmpty() ? MsgTara20 : testo + DueRighe + MsgTara20;
    Messaggio(testo);
    Pulsanti(true, true);
    AggiornaBarraPasso();
}

// The message names the cause in this order: no key, ECU in state 1, otherwise MsgTara31.
void LogicaTaratura::TaraAttesaMotore()
{
    Schermo.MsgCentrato = true;
    if (DatiRT.Key == 0)
        Messaggio(MsgTara18);
    else if (Blk2.StatoEcu == 1)
        Messaggio(MsgTara19);
    else
        Messaggio(MsgTara31);
    // A stall during warm-up ends the run at once, with no countdown.
    if (StatoTaratura == TaraStatoRiscaldamento) {
        StatoTaratura = TaraStatoFine;
        return;
    }
    // The first call sets 9. Ticks 9 to 2 count down, and the tick at 1 ends the run: about 10
    // ticks. While the count is above 0, Timer3_Timer keeps the run in this wait even after the
    // engine is back, so a started countdown always ends the run unless Start resets it.
    if (ContatoreAttesa == 0) {
        ContatoreAttesa = 9;
    } else if (ContatoreAttesa == 1) {
        StatoTaratura = TaraStatoFine;
        ContatoreAttesa = 0;
    } else {
        --ContatoreAttesa;
    }
}

// ------------------------------------------------------------------ phases

double LogicaTaratura::CampioneRiferimento() const
{
    // Mean of the first four petrol history entries, used for the reference averages; 0 without a
    // history.
    if (!StoricoBnz)
        return 0;
    const auto& s = *StoricoBnz;
    return (s[0] + s[1] + s[2] + s[3]) / 4.0;
}

// The newest history entry, one sample per tick of a gas cycle.
double LogicaTaratura::CampioneCiclo() const { return StoricoBnz ? (*StoricoBnz)[0] : 0.0; }

// Warm-up. Each tick waits for the vapour temperature to go above P(1), blinking its box. Once it
// does, the default model line is drawn, a table write is set, petrol is asked for and the
// references are zeroed. If the petrol request fails, the state stays and the whole step runs
// again next tick.
void LogicaTaratura::TaraPasso00()
{
    Pulsanti(true, false);
    Passo("00");
    if (!(DatiRT.TempVap > P(1))) {
        Schermo.LblCalMsg = MsgTara05 + Crlf + QStringLiteral(" ") + FormattaNumero(DatiRT.TempVap, 0, 2)
                            + QStringLiteral(" < ") + QString::number(Pi(1));
        Lampeggia(Schermo.TxtTmpVap);
        AggiornaBarraPasso();
        return;
    }
    Messaggio(MsgTara04);
    DisponiMatriceModDefault(LineaMod);
    vista_.PlottaLineaRifMod();
    vista_.PlottaMatricePuntiMod(false);
    vista_.AggiornaStatoPuntoMod();
    vista_.DeselezionaPuntiMod();
    RitardoScritturaTabCorr = 2.0;
    Mostra();
    for (int i = 0; i < 10; ++i) {
        waiter().processOnce();
        AttesaMicrosecondi(20000.0);
    }
    if (Blk2.StatoAlim != AlimBenzina && !RichiestaAlimentazione(AlimBenzina))
        return;
    AttesaMicrosecondi(500000.0);
    LineaMod.Offset = 0;
    TInjMisurato = CorrezioneTara = TInjRifMax = TInjRifMin = 0;
    StatoTaratura = TaraStatoAttesaMin;
    Contatore = Pi(2);
    CalmaTmpVap();
    AggiornaBarraPasso();
}

void LogicaTaratura::TaraPasso01Attesa()
{
    Fase("01", MsgTara06, MsgTara07 + QString::number(Contatore / 4));
    // The first tick always counts down, even when Pi(2) is 0. For example, with Pi(2) 8 the
    // counter goes 8 to 0 over 8 ticks and the 9th tick moves on. The remaining time shown is
    // Contatore / 4, in integer steps.
    if (Contatore == Pi(2) || Contatore >= 1) {
        --Contatore;
    } else {
        StatoTaratura = TaraStatoMediaMin;
        Contatore = Pi(3);
    }
    AggiornaBarraPasso();
}

// The first tick (Contatore == n) zeroes the sums, the next n - 1 ticks add rpm and the reference
// sample, and the tick at 0 divides. For example, n 5 adds 4 samples and divides by 4, so n must
// be above 1.
bool LogicaTaratura::MediaRiferimento(int n, double& giri, double& tInj)
{
    if (Contatore == n) {
        giri = 0;
        tInj = 0;
        --Contatore;
        AzzeraBarraPasso();
        return false;
    }
    if (Contatore > 0) {
        giri += DatiRT.Giri;
        tInj += CampioneRiferimento();
        --Contatore;
        AvanzaBarraPasso(30);
        return false;
    }
    giri /= (n - 1);
    tInj /= (n - 1);
    return true;
}

void LogicaTaratura::TaraPasso01Media()
{
    Fase("01", MsgTara06, MsgTara08);
    if (MediaRiferimento(Pi(3), RpmRifMin, TInjRifMin)) {
        StatoTaratura = TaraStatoAttesaRpmMax;
        Contatore = Pi(4);
        RiempiBarraPasso();
    }
}

void LogicaTaratura::TaraPasso02AttesaRpm()
{
    Fase("02", MsgTara09, MsgTara07);
    // The rpm threshold. For example, P(10) 3000 and P(11) 0.1 give 2700: a tick counts down only
    // while Giri is above 2700. Otherwise it blinks the rpm box and adds the reading to the
    // message.
    const double t = (1.0 - P(11)) * P(10);
    if (Contatore == Pi(4)) {
        TInjRifMax = 0;
        --Contatore;
    } else if (Contatore > 0) {
        if (t >= DatiRT.Giri) {
            Schermo.LblCalMsg += DueRighe + FormattaNumero(DatiRT.Giri, 0, 4) + QStringLiteral(" < ")
                                 + FormattaNumero(t, 0, 4);
            Lampeggia(Schermo.TxtRpm);
        } else {
            --Contatore;
            CalmaRpm();
        }
    } else {
        StatoTaratura = TaraStatoMediaMax;
        Contatore = Pi(5);
        CalmaRpm();
    }
    AggiornaBarraPasso();
}

void LogicaTaratura::TaraPasso02Media()
{
    Fase("02", MsgTara09, MsgTara08);
    // The high-rpm reference goes to RpmRifMax and TInjRifMax, and the first gas cycle takes
    // CampioniMax[0] samples.
    if (MediaRiferimento(Pi(5), RpmRifMax, TInjRifMax)) {
        StatoTaratura = TaraStatoCicloMax;
        Ciclo = 0;
        CicliSenzaCorrezione = 0;
        Contatore = CampioniMax[0];
        AvanzaBarraPasso(30);
    }
}

// The offset moves by the correction and is held inside [P(33), P(24)]; the upper bound is applied
// last. For example, 1.0 + 0.5 with P(24) 1.2 gives 1.2. A table write is set only when the stored
// float changed.
void LogicaTaratura::CorreggiOffset()
{
    const float vecchio = LineaMod.Offset;
    double o = double(LineaMod.Offset) + CorrezioneTara;
    if (o < P(33))
        o = P(33);
    if (o > P(24))
        o = P(24);
    LineaMod.Offset = static_cast<float>(o);
    LimitaOffsetMod(LineaMod);
    VincolaPuntiMod(LineaMod);
    vista_.PlottaMatricePuntiMod(false);
    vista_.AggiornaStatoPuntoMod();
    vista_.PlottaLineaRifMod();
    if (LineaMod.Offset != vecchio)
        RitardoScritturaTabCorr = 2.0;
}

void LogicaTaratura::AggiungiCampioneCiclo()
{
    TInjMisurato += CampioneCiclo();
    RpmMisurato += DatiRT.Giri;
}

// Not yet on gas: gas is asked for and the cycle waits; the countdown does not move. On gas, the
// tick at n zeroes the sums, ticks n-1 to 1 add one sample each, and 0 returns true. The caller
// adds the last sample, so n samples are divided by n; for n 4 that is 3 samples here plus 1.
bool LogicaTaratura::CampionaCiclo(int n)
{
    if (Blk2.StatoAlim != AlimGas) {
        if (RichiestaAlimentazione(AlimGas))
            AvanzaBarraPasso(30);
        return false;
    }
    if (Contatore >= n) {
        TInjMisurato = 0;
        RpmMisurato = 0;
        ultimiCampioniPresi_ = false;
    } else if (Contatore >= 1) {
        AggiungiCampioneCiclo();
    } else {
        return true;
    }
    --Contatore;
    AvanzaBarraPasso(30);
    return false;
}

void LogicaTaratura::TaraMaxCiclo()
{
    Fase("02", MsgTara09, MsgTara10);
    const int N = CampioniCiclo(CampioniMax, Ciclo, Pi(6));
    if (!CampionaCiclo(N))
        return;
    // The last sample once, however many ticks the switch back to petrol
    // takes.
    if (!ultimiCampioniPresi_) {
        AggiungiCampioneCiclo();
        ultimiCampioniPresi_ = true;
    }
    if (!RichiestaAlimentazione(AlimBenzina))
        return;
    ultimiCampioniPresi_ = false;
    TInjMisurato /= N;
    RpmMisurato /= N;
    CorrezioneTara = CalcolaTaratura1(TInjMisurato, TInjRifMax, RpmMisurato, RpmRifMax);
    ++Ciclo;
    ScriviDatiTaratura(QStringLiteral("TaraMax Ciclo ") + QString::number(Ciclo) + QStringLiteral(" "),
                       TInjRifMax, TInjMisurato, CorrezioneTara, LineaMod.Offset, DatiRT.TempVap,
                       DatiRT.PressVap);
    if (CorrezioneTara == 0)
        ++CicliSenzaCorrezione;
    else
        CorreggiOffset();
    // The high phase ends when the count of zero-correction cycles reaches Pi(8), or the cycles
    // reach Pi(9). The low phase then waits Pi(16) ticks for rpm.
    if (CicliSenzaCorrezione >= Pi(8) || Ciclo >= Pi(9)) {
        StatoTaratura = TaraStatoAttesaRpmMin;
        Contatore = Pi(16);
    } else {
        StatoTaratura = TaraStatoPausaMax;
        // The pause after the first cycle is AttesaPrimoMax ticks; after later cycles it is Pi(7).
        Contatore = Ciclo == 1 ? AttesaPrimoMax : Pi(7);
    }
    AvanzaBarraPasso(30);
}

// Counts the pause down, then enters the cycle state with Contatore set to the sample count. The
// cycle's first tick, at that count, then zeroes the sums.
void LogicaTaratura::PausaCiclo(int statoCiclo, int campioni)
{
    if (Contatore > 0) {
        --Contatore;
    } else {
        StatoTaratura = statoCiclo;
        Contatore = campioni;
    }
    AvanzaBarraPasso(30);
}

void LogicaTaratura::TaraPasso02Attesa()
{
    Fase("02", MsgTara09, MsgTara07);
    // A cycle on gas ends by asking for petrol, and the pause counts only once the reading shows
    // petrol.
    if (Blk2.StatoAlim != AlimBenzina) {
        RichiestaAlimentazione(AlimBenzina);
        AvanzaBarraPasso(30);
        return;
    }
    // Ciclo has already been incremented, so after cycle 1 the next cycle takes CampioniMax[1],
    // which is 6.
    PausaCiclo(TaraStatoCicloMax, CampioniCiclo(CampioniMax, Ciclo, Pi(6)));
}

void LogicaTaratura::TaraPasso03AttesaRpm()
{
    Fase("03", MsgTara06, MsgTara07 + QString::number(Contatore / 4));
    // The threshold follows the measured low reference. For example, RpmRifMin 800 and P(15) 0.05
    // give 760. The box blinks at or below it, and the reading is added to the message only below
    // it.
    const double t = (1.0 - P(15)) * RpmRifMin;
    if (Blk2.StatoAlim != AlimBenzina && !RichiestaAlimentazione(AlimBenzina))
        return;
    if (Contatore == Pi(16)) {
        --Contatore;
        return;
    }
    if (Contatore < 1) {
        StatoTaratura = TaraStatoCicloMin;
        Contatore = CampioniMin[0];
        Ciclo = 0;
        CicliSenzaCorrezione = 0;
        CalmaRpm();
        AzzeraBarraPasso();
        return;
    }
    if (t >= DatiRT.Giri) {
        Lampeggia(Schermo.TxtRpm);
        if (t > DatiRT.Giri)
            Schermo.LblCalMsg += DueRighe + FormattaNumero(DatiRT.Giri, 0, 4) + QStringLiteral(" < ")
                                 + FormattaNumero(t, 0, 4);
    } else {
        --Contatore;
        CalmaRpm();
    }
    AggiornaBarraPasso();
}

void LogicaTaratura::TaraMinCiclo()
{
    Fase("03", MsgTara06, MsgTara10);
    const int N = CampioniCiclo(CampioniMin, Ciclo, Pi(17));
    if (!CampionaCiclo(N))
        return;
    // There is no fuel switch here, so the last sample is added directly.
    AggiungiCampioneCiclo();
    TInjMisurato /= N;
    RpmMisurato /= N;
    Esito = 0;
    CorrezioneTara = CalcolaTaratura2(TInjMisurato, TInjRifMin, RpmMisurato, RpmRifMin);
    ++Ciclo;
    ScriviDatiTaratura(QStringLiteral("TaraMin Ciclo ") + QString::number(Ciclo) + QStringLiteral(" "),
                       TInjRifMin, TInjMisurato, CorrezioneTara, LineaMod.Offset, DatiRT.TempVap,
                       DatiRT.PressVap);
    // A zero correction in the first cycle does not count, and any correction resets the count, so
    // only consecutive zero cycles from the second cycle on count toward Pi(19). Pi(22) caps the
    // cycles.
    if (CorrezioneTara == 0) {
        ++CicliSenzaCorrezione;
        if (Ciclo < 2)
            CicliSenzaCorrezione = 0;
    } else {
        CicliSenzaCorrezione = 0;
        CorreggiOffset();
    }
    if (CicliSenzaCorrezione >= Pi(19) || Ciclo >= Pi(22)) {
        FineTaraMin();
    } else {
        StatoTaratura = TaraStatoPausaMin;
        Contatore = Ciclo == 1 ? AttesaPrimoMin : Pi(18);
    }
    AvanzaBarraPasso(30);
}

void LogicaTaratura::TaraPasso03Attesa()
{
    Fase("03", MsgTara06, MsgTara07);
    PausaCiclo(TaraStatoCicloMin, CampioniCiclo(CampioniMin, Ciclo, Pi(17)));
}

// The end of TaraMin: the second point from the running-speed reference, the
// injector type's recipe, the final check.
void LogicaTaratura::FineTaraMin()
{
    OffsetFineMin = LineaMod.Offset;
    const double passi = ArrotondaPari(TInjRifMin * 125.0 / 100.0 / double(PassoTempoBnz));
    LineaMod.X[1] = static_cast<float>(passi * double(PassoTempoBnz));
    LineaMod.DeltaX[1] = 0;
    LineaMod.XBase[1] = LineaMod.X[1];
    ApplicaRicettaLineaMod();

    LimitiTaratura limiti;
    limiti.AlfaMax = P(31);
    limiti.AlfaMin = P(32);
    limiti.OffsetMax = P(24);
    limiti.OffsetMin = P(33);
    limiti.Valore4 = Valore4Tara;
    limiti.Valore5 = Valore5Tara;
    limiti.TInjRifMin = TInjRifMin;
    TabellaCorrezione lavoro{};
    bool cambiata = false;
    // A nonzero outcome leads to its explanation; zero leads to the end prompt.
    Esito = VerificaLimitiMod(TabCorrezione, lavoro, LineaMod, limiti, &cambiata);
    if (cambiata) {
        // The ECU is to hold what the line now says.
        vista_.PlottaMatricePuntiMod(false);
        vista_.AggiornaStatoPuntoMod();
        vista_.PlottaLineaRifMod();
        RitardoScritturaTabCorr = 2.0;
    }
    StatoTaratura = Esito != 0 ? TaraStatoEsito : TaraStatoFineMessaggio;
}

// When the injector type is out of range, an empty recipe text is read.
void LogicaTaratura::ApplicaRicettaLineaMod()
{
    const int tipo = vista_.IndiceTipoIniettore();
    const QString testo = tipo >= 0 && tipo < TabTipoInj.size() ? TabTipoInj[tipo].Ricetta : QString();
    ApplicaRicetta(LeggiRicetta(testo), LineaMod, [](TipoLineaMod& l) { VincolaPuntiMod(l); });
    vista_.PlottaMatricePuntiMod(false);
    vista_.AggiornaStatoPuntoMod();
    vista_.PlottaLineaRifMod();
    RitardoScritturaTabCorr = 2.0;
}

// ------------------------------------------------------------------ display

void LogicaTaratura::Pulsanti(bool cancel, bool start)
{
    Schermo.CancelAbilitato = cancel;
    Schermo.StartAbilitato = start;
}

void LogicaTaratura::Passo(const char* numero)
{
    // A null step number clears the step label.
    Schermo.LblCalStep = numero ? Crlf + MsgTara02 + QString::fromLatin1(numero) : QString();
}

void LogicaTaratura::Messaggio(const QString& testo) { Schermo.LblCalMsg = testo; }

void LogicaTaratura::Fase(const char* numero, const QString& fase, const QString& testo)
{
    Pulsanti(true, false);
    Passo(numero);
    Messaggio(fase + DueRighe + testo);
}

// Each call swaps the box between yellow on black and black on yellow, so the box blinks once per
// tick. A box not yet set starts yellow.
void LogicaTaratura::Lampeggia(ColoriBoxTaratura& box)
{
    const bool giallo = box.impostato && box.sfondo == ColoreGialloBox;
    box.impostato = true;
    box.sfondo = giallo ? ColoreNeroBox : ColoreGialloBox;
    box.testo = giallo ? ColoreGialloBox : ColoreNeroBox;
}

// The steady colours: the rpm box with a yellow back and black text, and the vapour box the other
// way round.
void LogicaTaratura::CalmaRpm() { Schermo.TxtRpm = {true, ColoreGialloBox, ColoreNeroBox}; }

void LogicaTaratura::CalmaTmpVap() { Schermo.TxtTmpVap = {true, ColoreNeroBox, ColoreGialloBox}; }

// Full width, with the opacity toggled on each call, so the bar blinks in wait states.
void LogicaTaratura::AggiornaBarraPasso()
{
    Schermo.LarghezzaPasso = vista_.LarghezzaBarraPasso();
    Schermo.PassoOpaco = !Schermo.PassoOpaco;
}

void LogicaTaratura::AzzeraBarraPasso()
{
    Schermo.LarghezzaPasso = 15;
    Schermo.PassoOpaco = true;
}

// Grows by passo, capped at full width. For example, with full 300, 285 + 30 gives 300.
void LogicaTaratura::AvanzaBarraPasso(double passo)
{
    const double piena = vista_.LarghezzaBarraPasso();
    Schermo.LarghezzaPasso = Schermo.LarghezzaPasso + passo > piena ? piena : Schermo.LarghezzaPasso + passo;
    Schermo.PassoOpaco = true;
}

// Grows by 60 per step, repainting and handling events each step, until it is within 30 of full,
// then snaps to full. For example, with full 200 it goes 15, 75, 135, 195, then 200.
void LogicaTaratura::RiempiBarraPasso()
{
    const double piena = vista_.LarghezzaBarraPasso();
    Schermo.PassoOpaco = true;
    for (;;) {
        waiter().processOnce();
        if (Schermo.LarghezzaPasso + 30 > piena) {
            Schermo.LarghezzaPasso = piena;
            break;
        }
        Schermo.LarghezzaPasso += 60;
        Mostra();
    }
    Mostra();
}

// Tells the view to repaint from Schermo.
void LogicaTaratura::Mostra() { vista_.SchermoCambiato(); }
