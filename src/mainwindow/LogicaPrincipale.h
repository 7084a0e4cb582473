#pragma once
// The main window's timer logic, kept out of the widgets: the link pump
// (Timer1), the main scheduler (Timer2) with its six countdown slots, and the
// firmware check that gates all traffic. The window calls the ticks and
// supplies the hooks of VistaPrincipale.

#include "link/LinkStateMachine.h"
#include "mainwindow/DecisioneEcu.h"
#include "mainwindow/SlaveDellExpert.h"
#include "mainwindow/VistaPrincipale.h"
#include "requests/ScritturaInChiusura.h"
#include "service/EsameEcu.h"
#include "service/TestiPropri.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <optional>

#include <QtGlobal>

class LogicaTaratura;

class LogicaPrincipale {
public:
    explicit LogicaPrincipale(VistaPrincipale& vista) : vista_(vista) {}

    // Timer1: takes the OFFLINE request, re-arms a fresh connection while
    // the link is closed or stopped, applies pending edits offline, steps the
    // link state machine once. Runs when ProssimoTickTimer1 says (see
    // link/RisveglioLink.h), not on a fixed 1 ms tick.
    void TickTimer1();
    // When TickTimer1 has work next: the link's next step, or within a
    // millisecond while an OFFLINE request waits.
    PassoLinkAtteso ProssimoTickTimer1(double ora) const;
    // Timer2 (14 ms): the link pump's step while the link is stopped (the
    // pump itself then sleeps), firmware gate, completion of a fresh
    // connection, the six slots, and the unload when the exit flag is set.
    void TickTimer2();
    // The firmware check; run by TickTimer2 while FirmwareVerificato is false.
    void VerificaFirmwareEcu();

    // Start state of the scheduler, as the window's load sets it.
    void StatoIniziale();

    // A procedure of ours holds the ECU in SLAVE: going offline and closing
    // wait until the ECU is back in RUN (the car the Expert page switched to
    // SLAVE: until RUN was given back to it or it was named as left).
    bool SlaveInCorso() const;
    // Puts back in RUN an ECU that a step-by-step procedure left in SLAVE
    // (EcuTenutaInSlave), then clears the flag, also when the link cannot
    // carry the request. With an OFFLINE request waiting, RUN goes back to the
    // car the Expert page switched to SLAVE when it is on the line, read back;
    // where it cannot, a box names that car as left in SLAVE. Sends and
    // waits: never from the link pump.
    void RilasciaSlave();

    // The close's first step: a calibration that runs or is paused is
    // stopped as its own stop does (the table and blocks saved at its start
    // written back, RUN), then the pending writes go to the ECU (see
    // requests/ScritturaInChiusura.h), all within the close's bound. True once
    // it is over; what the ECU did not get is then named in the traffic log.
    // libero: nothing runs below the caller.
    bool PassoScritturaInChiusura(bool libero, LogicaTaratura* taratura = nullptr);
    // Something for a close to write or give back (a calibration under
    // way), or a request on the wire to wait for.
    static bool ChiusuraDaAttendere();
    // What names what the close could not write or give back, and the
    // edits it held back from another ECU, in the language of the program's
    // own texts; empty when there is nothing (or the close has not written
    // yet).
    QString TestoNonScritte() const;

    // While no ECU answers, the firmware check runs on every tick and can
    // only find the file gone: it looks at the file at most this often then
    // (microseconds). An ECU that answers has it looked at on every run.
    static constexpr double PeriodoFileFirmwareSenzaEcu = 1'000'000.0;

    bool Timer1Occupato = false;
    bool Timer2Occupato = false;
    bool CaricamentoInCorso = false;
    quint8 TentativiFirmware = 0;

    // Reload values of the slot countdowns: periods of 2, 5, 18, 24, 54 and
    // 504 ticks.
    static constexpr double Ricarica[6] = {1, 4, 17, 23, 53, 503};

private:
    static bool TaraturaLeggeStato();
    void Slot0();
    void Slot1();
    void Slot2();
    void Slot3();
    void Slot4();
    void Slot5();
    void ApplicaModificheOffline();
    // The page's model line is not the connected ECU's any more.
    static void NuovaConnessioneModello();
    void PrendiModelloDellaEcu();
    // Firmware check: refuses an ECU of another product (reopens the link);
    // shows the box of a firmware file older than the ECU's; asks for and
    // runs the recovery flash of an ECU that an update left unsound.
    void RifiutaProdotto(ClsComm& comm);
    void BoxFileVecchio(ClsComm& comm);
    // Asks for a recovery flash when the ECU needs one or a record of an
    // unfinished update may be its own, and runs it. False when nothing was
    // due, or a sound ECU (one that runs its firmware normally) was left as
    // it is: the version check goes on.
    bool OffriRecupero(ClsComm& comm, const RitrattoEcu& ecu, bool sana);

    bool FileFirmwareDaGuardare(bool ecuPronta);
    // The calibration's stop at the close; keeps in testoTaratura_ what the
    // ECU did not confirm.
    void FermaTaratura(LogicaTaratura& taratura);
    // A close during the first reads of a connection: the reads that decide
    // its pending writes (the table, blocks 3, 5 and 2, each still unread and
    // with an edit pending), then the end of the first reads for those
    // writes, as the scheduler's tick does it. Before a firmware check has
    // passed on the connection, first the reads that tell who is on the line
    // (IdentitaInChiusura). Sends and waits.
    void LettureInizialiInChiusura();
    // A close after a reconnection whose firmware check has not passed yet:
    // what the check reads (the ECU's firmware identity, its mode and test
    // data), read without a question or a box. True when the ECU on the line
    // runs our firmware as the file has it (as the ECU before did, which the
    // check had passed) and the gate of the writes takes it for the car the
    // edits were made for (DecisioneEcu, without a question): its table and
    // blocks then decide, as after the check. Another ECU has every pending
    // edit dropped, named as made for the ECU before; a read that fails or
    // that the close's bound cuts off leaves them pending (named as not
    // confirmed). Sends and waits.
    bool IdentitaInChiusura(ClsComm& comm);
    // The queued configuration's turn (slot 1), with what its outcome says.
    void ServiCaricamento();
    // What the car that had the number ecu says of itself (DescriviEcu), as
    // it was last shown to be on the line.
    QString DescriviAuto(quint64 ecu) const;
    // The box of edits dropped for another ECU (ModificheScartate): what went
    // out to the car before without its answer is named apart, as perhaps
    // written into it. Takes what it names.
    QString TestoModificheScartate();
    // The close's writes that went out without the ECU's answer, named as
    // perhaps written into it; they leave nonScritte. "" when none did.
    QString TestoForseInChiusura(unsigned& nonScritte) const;
    // At the end of a connection's first reads: a car whose correction
    // table a write cut short is on the line again (the gate of the writes
    // says so, without a question): its table is written whole again from
    // the values it was cut from and read back, and that is said; or, when it
    // cannot be, that the page shows a table made of two (said once).
    void RendiInteraTabellaInParte();
    // At a connection, once its first reads told who the ECU is: a
    // calibration's record that names it offers its own settings back. True
    // when one was offered.
    bool OffriRipristinoTaratura();
    // RUN given back to the car the Expert page switched to SLAVE, when it is
    // on the line (at the close within the close's bound, after the reads that
    // tell who is on the line). "" when it took; else the words that name the
    // car as left, which are logged. Sends and waits.
    QString RidaiRunExpert(bool chiusura);
    // At a connection, once its first reads are over: a car that reports
    // SLAVE, which no procedure of ours holds there, is offered RUN (see
    // mainwindow/SlaveDellExpert.h). taraturaOfferta: a calibration's record
    // offered this car its own settings back (RUN among them).
    void OffriRunAllaConnessione(bool taraturaOfferta);

    VistaPrincipale& vista_;
    // Whether the ECU accepted on the line is the car of the values.
    DecisioneEcu decisione_;
    // The model line was edited while offline (applied to the table of the
    // program only): the line of the ECU found at the next connection
    // replaces it, and that is said.
    bool modelloModificatoOffline_ = false;
    // The queued configuration (file and when) whose cut-short try was said.
    QString caricamentoInterrotto_;
    // The ECU and records whose recovery the installer declined in this run.
    QString recuperoDeclinato_;
    ScritturaInChiusura scritturaChiusura_;
    QString testoTaratura_;
    // The car the Expert page switched to SLAVE, and what the close said of it.
    SlaveDellExpert slave_;
    QString testoSlave_;
    bool slaveChiusura_ = false; // the close tried to give it RUN back
    bool taraturaFermata_ = false; // the close ran the calibration's stop
    // When the firmware file was last looked at (microsecond clock); < 0: never.
    double fileFirmwareVistoUs_ = -1;
};

// Countdown rule of the block writes: one application per run of the slot
// that owns the countdown. Raises the read and write flags when it expires.
void ContaRitardoBlocco(double& ritardo, bool& lettura, bool& scrittura);

// Exit of a fresh connection: true when every first read has been served.
bool LettureInizialiServite();

// The names of the writes of a ScritturaPendente mask, joined, in the
// language of the program's own texts; a block with fields in campi (by
// block id, as CampiDaScrivere names them) is followed by the captions the
// windows show for them (mainwindow/DidascalieCampi.h); configurazione: the
// file a ScritturaPendente::Configurazione stands for.
QString NomiScritture(unsigned scritture, const QMap<int, QStringList>& campi = {},
                      const QString& configurazione = {});
// The writes and clears given up after the ECU refused them
// (RichiesteRinunciate), named as NomiScritture names writes, the clears by
// their fuel.
QString NomiRichiesteRifiutate(unsigned rinunciate, const QMap<int, QStringList>& campi = {});
// The fields are the Map page's sampling band and nothing else.
bool SoloBandaMappa(const QStringList& campi);

struct ScritteForseScartate;
struct ScrittureConfigurazione;
struct TabellaInParte;
// What a car took of a correction table whose write was cut short: the
// parts acknowledged, and the next one as perhaps taken.
QString PartiTabellaPrese(int prese, bool forse);
// Writes that went out without their answer (ScritturaPendente mask: the
// blocks, with their fields in campi, and the clears), each named as perhaps
// taken, and a table cut short by its parts.
QString NomiScrittureForse(unsigned scritture, const QMap<int, QStringList>& campi,
                           const std::optional<TabellaInParte>& tabella);
// What the last try of a configuration load got into its ECU: the parts
// acknowledged, the table's parts, the part perhaps taken; "" when nothing
// went out.
QString NomiScrittureConfigurazione(const ScrittureConfigurazione& s);
// The paragraphs that name writes dropped for another ECU: testo for those
// that never went out, and apart those that went out to the ECU before
// without its answer (forse, and the dropped configuration's last try), as
// perhaps written into it (descriviEcu names a car by its number).
QStringList TestiScartate(TestoProprio testo, unsigned scartate, QMap<int, QStringList> campi,
                          const QString& configurazione, const ScritteForseScartate& forse,
                          const ScrittureConfigurazione& scritteConfigurazione,
                          const std::function<QString(quint64)>& descriviEcu);
