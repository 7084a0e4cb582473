#pragma once
// The automatic calibration of the model line on the running engine, without
// a window: the 250 ms tick (status reads, gate, dispatch by StatoTaratura),
// the two buttons, start copies, pause, hold, stop with its restore, end
// prompt, result message and step bar, and the measuring phases (warm-up,
// references at running and at target speed, TaraMax and TaraMin cycles,
// offset correction, second point, recipe, final check).
//
// The calibration holds the ECU in SLAVE and switches fuels on a running
// engine. While it holds SLAVE it keeps EcuTenutaInSlave set, and it installs
// RipristinoPrimaDelRilascio, so that going offline or closing the program
// first runs its stop (blocks and model put back, petrol, RUN).
//
// What the start copies of a run replace in the ECU is on disk before the
// ECU is touched (mapmodel/CopieTaratura.h): a run whose copies cannot be
// saved does not start. The stop writes the table back from those copies,
// owning the ECU's table until it is read back (the line's rendering does not
// follow it); the record is closed once the ECU acknowledged the stop and
// what it reads back matches them, or once the installer accepted the result
// (with the records of earlier calibrations of the same car). What stays
// kept is said on the page.
//
// What the page shows lives in SchermoTaratura; the window paints it when
// VistaTaratura::SchermoCambiato is called. Sends go through the link object
// ObjComm, waits through the injected clock.

#include "core/CorrectionTable.h"
#include "core/ModelLine.h"
#include "core/Records.h"
#include "mapmodel/CancelloTaratura.h"
#include "service/CopieAggiornamento.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

enum class TestoProprio;

#include <array>
#include <functional>
#include <optional>

// States of StatoTaratura.
enum StatoTara : int {
    TaraStatoInattivo = 0,
    TaraStatoPausa = 1,
    TaraStatoInizio = 2,
    TaraStatoRiscaldamento = 3,
    TaraStatoAttesaMin = 6,
    TaraStatoMediaMin = 7,
    TaraStatoAttesaRpmMax = 8,
    TaraStatoMediaMax = 9,
    TaraStatoCicloMax = 10,
    TaraStatoPausaMax = 11,
    TaraStatoAttesaRpmMin = 12,
    TaraStatoCicloMin = 13,
    TaraStatoPausaMin = 14,
    TaraStatoFineMessaggio = 20,
    TaraStatoEsito = 21,
    TaraStatoFine = 23,
};

// Colours of a live-values box, 0xBBGGRR; untouched until the calibration
// blinks or calms it.
struct ColoriBoxTaratura {
    bool impostato = false;
    quint32 sfondo = 0;
    quint32 testo = 0;
    bool operator==(const ColoriBoxTaratura&) const = default;
};

// What the Calibration page and the two blinking boxes show. Widths in twips.
struct SchermoTaratura {
    QString LblCalStep;
    QString LblCalMsg; // line breaks are "\r\n"
    bool MsgCentrato = false;
    bool StartAbilitato = true;
    bool CancelAbilitato = false;
    double LarghezzaPasso = 0; // the step bar's fill
    bool PassoOpaco = true;
    bool Clessidra = false;
    ColoriBoxTaratura TxtRpm, TxtTmpVap;
    bool operator==(const SchermoTaratura&) const = default;
};

// What the calibration asks of the window; every hook does nothing by default.
class VistaTaratura {
public:
    virtual ~VistaTaratura() = default;
    virtual void SchermoCambiato() {}
    virtual void AttivaTimer(bool /*attivo*/) {}
    // The step bar's full width, twips.
    virtual int LarghezzaBarraPasso() { return 0; }
    // The Modeling page's chart and boxes.
    virtual void PlottaMatricePuntiMod(bool /*cinema*/) {}
    virtual void PlottaLineaRifMod() {}
    virtual void AggiornaStatoPuntoMod() {}
    virtual void DeselezionaPuntiMod() {}
    // A configuration file is being loaded: the status reads are skipped.
    virtual bool CaricamentoInCorso() { return false; }
    // Row of TabTipoInj chosen on the configuration page; -1 when none.
    virtual int IndiceTipoIniettore() { return -1; }
};

constexpr quint32 ColoreGialloBox = 0x00FFFF;
constexpr quint32 ColoreNeroBox = 0x000000;
constexpr double TickTaraturaUs = 250000.0; // Timer3

class LogicaTaratura {
public:
    explicit LogicaTaratura(VistaTaratura& vista);
    ~LogicaTaratura();
    LogicaTaratura(const LogicaTaratura&) = delete;
    LogicaTaratura& operator=(const LogicaTaratura&) = delete;

    // Timer3: status reads, gate, dispatch. A tick that arrives while one
    // runs does nothing.
    void Timer3_Timer();
    void CmdCalStart_Click();
    void CmdCalCancel_Click();

    // Runs the stop of a run in progress at once (going offline, closing):
    // the copies written back (the table too, at once) and petrol requested,
    // then RUN. Inside a
    // running tick only petrol is requested and the stop is left to the
    // next tick. Nothing when no run is on.
    void Rilascia();

    // The close's bound ran out before the stop could run: nothing more is
    // sent; the run ends here and its record stays for the next connection.
    void LasciaAllaChiusura();

    // The settings file of this run's standing record ("" when none).
    const QString& RecordAperto() const { return record_; }

    // The end of a connection's first reads: the test data of the ECU on the
    // line, and what the question that offered it a calibration's kept
    // settings came to ("" when none was asked). The idle page then says what
    // holds of the car the last run was left without: that outcome; nothing
    // more once that car is back; that the ECU on the line is another car
    // where it said the car did not answer.
    void EcuCollegata(const QByteArray& collaudo, const QString& esito);

    // May the run write the ECU on the line now? True when no run holds a
    // car, or the ECU on the line is the car the run started on (see
    // CancelloTaratura); after a break to another car the run ends here
    // without writing anything (LasciaAdAltraEcu). Sends and waits only
    // after a silence of the line.
    bool ScritturaPermessa();

    // The petrol-time history (element 0 the newest) the phases sample: the
    // mean over the cylinders, kept by the main window's refresh.
    const std::array<double, 17>* StoricoBnz = nullptr;

    SchermoTaratura Schermo;

    // Run state (module-level in the calibration's design; kept here).
    int StatoTaraSalvato = 0;
    quint8 TaraAnnullata = 0;
    int Contatore = 0;        // the current state's countdown
    int ContatoreAttesa = 0;  // the hold's grace countdown
    int Ciclo = 0;            // cycles done in the current phase
    int CicliSenzaCorrezione = 0;
    quint8 Esito = 0;         // result of the final check
    bool TaraAvviata = false; // the start copies are taken
    BloccoParametri2 Blk2Taratura;
    BloccoParametri3 Blk3Taratura;
    BloccoParametri5 Blk5Taratura;
    TipoLineaMod LineaModSalvata;
    double Valore4Tara = 0, Valore5Tara = 0;
    double RpmRifMin = 0, RpmRifMax = 0, TInjRifMax = 0;
    double TInjMisurato = 0, RpmMisurato = 0, CorrezioneTara = 0;
    bool Timer3Occupato = false;
    // A tick of Timer3 runs (not a stop run by Rilascia).
    bool TickInCorso() const { return tickInCorso_; }

    // Shown in place of the idle text after a stop the link could not carry.
    QString TestoNonRipristinato;

private:
    // The states.
    void TaraInattivo();
    void TaraPausa();
    void TaraInizio();
    void TaraFineMessaggio();
    void TaraEsitoMessaggio();
    void TaraFine();
    void TaraAttesaMotore();
    void TaraPasso00();
    void TaraPasso01Attesa();
    // One tick of a reference's average over n ticks: the first clears the
    // sums, the next n - 1 add a sample each, the last divides; true then.
    bool MediaRiferimento(int n, double& giri, double& tInj);
    void TaraPasso01Media();
    void TaraPasso02AttesaRpm();
    void TaraPasso02Media();
    // One tick of a cycle's measure over n ticks on gas: the first clears the
    // sums, the next n - 1 add a sample each, and each of these moves the
    // bar; true on the last, which the cycle closes. While the ECU is not on
    // gas, gas is asked for instead (the bar moves once the request went out).
    bool CampionaCiclo(int n);
    void AggiungiCampioneCiclo();
    void TaraMaxCiclo();
    // The pause between two cycles: a tick less on each tick, then the next
    // cycle (state statoCiclo) with its number of samples.
    void PausaCiclo(int statoCiclo, int campioni);
    void TaraPasso02Attesa();
    void TaraPasso03AttesaRpm();
    void TaraMinCiclo();
    void TaraPasso03Attesa();
    void Esegui(int stato);

    // The phases' pieces.
    void CorreggiOffset();
    void FineTaraMin();
    void ApplicaRicettaLineaMod();
    double CampioneRiferimento() const;
    double CampioneCiclo() const;
    bool RichiestaAlimentazione(quint8 alimentazione);
    void RichiediStatoEcu(quint8 comando);
    bool LeggiBlocco2FinoA(quint8 statoEcu);
    void AbbandonaFine(TestoProprio mancanti);
    void RipristinaLinea();

    // Display.
    void Pulsanti(bool cancel, bool start);
    void Passo(const char* numero);
    void Messaggio(const QString& testo);
    // A measuring step's screen: Cancel only, the step's number, the phase's
    // line and the step's text.
    void Fase(const char* numero, const QString& fase, const QString& testo);
    void Lampeggia(ColoriBoxTaratura& box);
    void CalmaRpm();
    void CalmaTmpVap();
    void AggiornaBarraPasso();
    void AzzeraBarraPasso();
    void AvanzaBarraPasso(double passo);
    void RiempiBarraPasso();
    void Mostra();

    VistaTaratura& vista_;
    bool ultimiCampioniPresi_ = false;
    bool erroreInizioMostrato_ = false;
    int fallimentiFine_ = 0;
    int fallimentiRun_ = 0;
    // The accept's wait: the ticks of the end prompt keep its text.
    bool accettazioneInCorso_ = false;
    // What the run replaces in the ECU, as saved at its start, and the
    // settings file of its record while it stands.
    CopieUpdate copie_;
    bool tickInCorso_ = false;
    QString record_;
    // Records of this car offered at the start and declined: the accept
    // closes them with its own.
    QStringList recordSuperati_;
    // The last stop gave the ECU its saved settings back and read them back:
    // the idle page says so.
    bool riavuta_ = false;
    bool SalvaCopieInizio();
    // After a stop the ECU acknowledged (tabella: its table given back and
    // read back equal): the blocks read back against the saved copies; the
    // record is closed when they match, else the page says it stays.
    void ChiudiRecordSeRiavuto(bool blocco5, bool tabella);
    // The accept: closes the run's record and those it supersedes; one that
    // stands still is said on the page and in a box.
    void ChiudiRecordSuperati();
    // A standing record that may be this ECU's is said and offered before a
    // run starts: Yes gives it back (the run does not start), No starts the
    // run and has its accept close that record, Cancel does nothing. True
    // when the run may start.
    bool OffriRecordAllAvvio();
    void DiciSullaPagina(const QString& testo);

    // Where the car the run holds stands, as far as it acknowledged: what
    // the page says of it once another car is on the line.
    enum class StatoAuto { Intatta, SlaveChiesto, InSlave, RunChiesto, InRun };
    StatoAuto statoAuto_ = StatoAuto::Intatta;
    // Its table: the run's, being given back by the stop, or given back and
    // read back.
    enum class TabellaAuto { DellaTaratura, InRestituzione, Restituita };
    TabellaAuto tabellaAuto_ = TabellaAuto::DellaTaratura;
    // The car a run was left without (another car came, or the stop could
    // not reach it), while the idle page speaks of it.
    struct AutoLasciata {
        QString matricola, identita, record;
        bool nonRispondeva = false; // the page says it did not answer
    };
    std::optional<AutoLasciata> lasciata_;
    void LasciataSenzaRisposta();
    // The page's word on another car on the line, and where the car the run
    // held was left.
    QString TestoAltraEcu(const AutoLasciata& a) const;

    // The car the run is bound to, and the run's writes through it: each
    // passes ScritturaPermessa first and is not sent again after a silence.
    CancelloTaratura cancello_;
    bool ScriviNellaEcu(const QByteArray& msg);
    bool CambiaStatoEcu();
    // The stop's table: the saved copy given back (RestituisciTabellaCorrezione),
    // each try through the gate.
    bool RestituisciTabella(const TabellaCorrezione& salvata);
    // Another car came on the line: the run ends, its record stays, and the
    // page (or the close) says where the car it started on was left.
    void LasciaAdAltraEcu();
};
