#pragma once
// The steps of a firmware update, without the window: the two presses of
// Next (engine check, then the whole update), Esc, the reads that keep the
// ECU's own configuration, the switch to programming mode, the erase, the
// 128-byte zone writes, the write end, the identity check, the write-back of
// the configuration and the save. The window (FrmUpdate) shows Stato and
// turns its buttons into Avanti() and Esc().
//
// Nothing reaches the ECU before the firmware file passed its checks again
// against BIN/Flash.ini and a fresh live-data read showed the key off and the
// engine stopped. Only a verified update (every zone written, the write end
// and the save answered, the ECU's new identity equal to the file's) sets
// FirmwareVerificato and ends Completato.
//
// Before anything is erased, the copies read from the ECU are saved to disk
// with a record of the update in progress (service/CopieAggiornamento.h) and
// read back; a failed save stops the update before the ECU is touched. After
// the write end every written zone is read back and compared with the image
// (only an ECU that answers the memory read with its error status is taken to
// refuse it: the update then ends, said to be not verified); only then is the
// identity checked (version, date, product code) and the record removed once
// the configuration is written back, saved and read back equal to the
// settings file (blocks, table and test data). What is written back is the settings
// file's content, held apart from anything read from the ECU meanwhile; a
// silence during the write-back starts it again from its first write, once
// the gate has passed.
//
// Who is on the line is decided by one gate (service/CancelloEcu.h), passed
// right before the erase, before every zone, before the write end and before
// every write-back, each try of each request included (resends after a
// refusal or a reopened port too): the line unbroken since this ECU was shown
// to be the one, or its serial equal to the settings', or the installer's
// answer to a question that names the settings and everything the ECU on the
// line says of itself, read just before (No is its default, and an answer is
// void when the line went silent while it was open or the ECU no longer says
// the same). The line is watched while the window is open: the link reads
// the ECU's mode whenever it has been quiet for a moment, through every wait
// and while any question is open, so that a moved cable shows as a silence.
// Writes the gate guards are never sent again after a silence; a silence
// during the flash starts it again from the erase, after the gate. From the
// erase until the write end an ECU that runs its firmware is another ECU;
// after the write end only an ECU that names this firmware gets settings.
// Another ECU gets nothing: the window ends with AltraEcu and the record of
// the first ECU stays. While the window is open the link stays on its port:
// it searches no other.
//
// Before any erase of an ECU that runs its firmware, unless the settings in
// hand were read from it on the unbroken line (a recovery's settings carrying
// its serial are what it held once, not what it holds now), what it holds is
// saved with a record of its own, which stays offered at the next starts
// until the installer closes it or a recovery of that car uses it. After the
// write end, what a car asked about holds is saved the same way. Either is
// kept with no record, offered by nothing, when it is the state an update's
// erase and write-back left in a car (this window's, or an earlier one's
// that was cut short: the settings in hand or a standing record's, partly
// written back over an erased table). A recovery writes back the copies it
// was given (settings the installer chose), or LNG/Default.Xar when it was
// given none. A verified update or recovery closes the record of the
// settings it wrote back and every older record of the car they belong to
// (by the serial they carry, older by the date they were saved; settings
// that name no car, or that are an update's leftover, settle nothing else):
// one car, one standing record of its settings.

#include "core/CorrectionTable.h"
#include "service/CopieAggiornamento.h"
#include "service/EsitoAggiornamento.h"
#include "service/TestiPropri.h"
#include "link/LinkStateMachine.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class ClsComm;

// Bar geometry in twips: the bar's background and the bar's full width.
inline constexpr int LarghezzaSfondoBarra = 6270;
inline constexpr int LarghezzaPienaBarra = LarghezzaSfondoBarra - 90;
inline constexpr int LarghezzaInizialeBarra = 45;
inline constexpr int ByteZonaFlash = 128;

// What the window shows; the logic changes it and calls cambiato.
struct StatoAggiornamento {
    QString messaggio;          // LblMsg
    QString relEcu, relFle;     // LblRelEcu_Val, LblRelFle_Val
    bool nextVisibile = true;
    bool nextAbilitato = true;
    bool escVisibile = true;
    bool barraVisibile = false; // LblBackBar and ShpBarUpDate
    bool barraAccesa = true;    // ShpBarUpDate while the bar blinks
    QString barraTesto;         // LblBackBar's caption: the running step
    int barraLarghezza = LarghezzaInizialeBarra; // twips
    bool clessidra = false;
    bool attesaLunga = false;   // a long reply wait runs: the window keeps the bar moving
};

// The 16 data bytes of CMD_WRIT_DCOL from a saved CMD_READ_DCOL_FL reply:
// 22 zero bytes put in front, the last 22 kept, of these bytes 6 to 21.
QByteArray DatiScritturaCollaudo(const QByteArray& risposta);

// The 137-byte CMD_WRT_FLASH_ZONE frame of the zone at address li; bytes
// beyond the image are 0xFF.
QByteArray FrameZonaFlash(const ClsComm& comm, long li);

// Zone addresses of the image, ascending: every 128 bytes from the first
// range's start while the offset is not beyond LargFlash.
QList<long> ZoneFlash(const ClsComm& comm);

// Checks the firmware file against BIN/Flash.ini for writing: sound, with S2
// records, every range starting and ending on the 128-byte zones counted from
// the first range. On success the link object's image is the file's. "" when
// fit, else what is wrong.
QString VerificaFirmwarePerScrittura(ClsComm& comm, bool* senzaS2 = nullptr);

class AggiornamentoFirmware {
public:
    AggiornamentoFirmware(ClsComm& comm, bool recupero = false);
    ~AggiornamentoFirmware();
    AggiornamentoFirmware(const AggiornamentoFirmware&) = delete;
    AggiornamentoFirmware& operator=(const AggiornamentoFirmware&) = delete;

    // The window's buttons.
    void Avanti(); // Next
    void Esc();

    StatoAggiornamento Stato;
    std::function<void()> cambiato; // Stato changed
    std::function<void()> chiudi;   // the window is to close

    // 0 start, 1 ready, 4 finished, 5 Esc pressed once.
    int PassoUpdate = 0;
    // A request sequence runs: Esc and every close wait.
    bool Occupato() const { return occupato_; }
    bool Recupero() const { return recupero_; }
    EsitoAggiornamento Esito() const;

    // A recovery writes back the settings of piano.copie (the factory ones
    // when "") and closes piano.record once verified.
    void ImpostaPiano(const PianoRecupero& piano);
    // What this update read (or was given), and its settings file ("" when
    // none was saved).
    const CopieUpdate& Copie() const { return copie_; }
    QString PercorsoCopie() const { return percorsoCopie_; }
    // The settings file whose record a verified update closes ("" none).
    QString Record() const { return record_; }
    // The settings the ECU on the line gave up before it was erased ("" none).
    QString CopieProprie() const { return copieProprie_; }
    // The settings files of ECUs that gave up what they held after the write
    // end, on the installer's Yes, before settings were written into them.
    QStringList CopieProprieRipristino() const;
    // Of those, the files that hold the state this window's own erase and
    // write-back had left in the ECU: kept, with no record (nothing offers
    // them as a car's settings).
    QStringList StatiLasciati() const;
    // What the program's own words after a window that did not complete add
    // to the settings file of the car this update is for (PercorsoCopie):
    // what each other file it saved holds, and a serial the ECU just written
    // no longer tells.
    QString NotaUscita() const;
    // The ECU refused the read-back: the update relied on its acknowledgements.
    bool RiletturaRifiutata() const { return riletturaRifiutata_; }

    // The steps (public for the tests).
    bool InizializzaUpdate();
    bool EraseAllFlash();
    QString WriteMemoryToTab(long li);
    bool ConcludiScrittura();
    // Reads every written zone back; false when one differs from the image,
    // cannot be read, or some are refused while others are read.
    bool Rilettura();

    // Fixed texts.
    static const QString TitoloFinestra;     // "FrmUpdate"
    static const QString TestoErroreInvio;   // "COMUNICATION ERROR, SEND MESSAGE"
    static const QString TestoNonCaricato;   // "Il Programma non è stato Caricato Correttamente !"

private:
    enum class EsitoZone { Scritte, Abbandonate, Fallite, DaCapo };
    enum class EsitoRipristino { Scritto, Fallito, DaCapo };

    void aggiorna();
    void aspetta(double us);
    void azioneEsc();
    void aggiornamento();
    // Back to the start after a failure: riprova offers Next again; motivo
    // says what failed ("" for the communication failure).
    void fallimento(bool riprova, const QString& motivo = {});
    // The gate (service/CancelloEcu.h) before a write: waits for the link,
    // then false when it did not pass, and then the window says why.
    // semprePrima: the ECU is looked at even on an unbroken line.
    bool cancello(MomentoCancello momento, bool semprePrima = false);
    // Where the flash stands: before the erase, from the erase to the write
    // end, or after it.
    MomentoCancello momento() const;
    // The line unbroken since the proof, as the link stands now.
    bool continuita() const;
    // The gate before an erase, then the settings of an ECU that runs saved
    // unless those in hand are what it holds now; true with the line still
    // unbroken.
    bool primaDellaCancellazione(bool semprePrima);
    // The settings in hand are what the ECU holds now: read from it (or
    // what it holds saved) on the unbroken line.
    bool proprieInMano() const;
    // The installer's answer about the ECU on the line: true for Yes.
    bool domandaCancello(const RitrattoEcu& ora, MomentoCancello momento);
    // A write on the unbroken line changed the ECU's state as it says: the
    // proof now expects that state, and no longer what its flash said.
    void cambiaStatoProva(RitrattoEcu::Modo modo);
    QString descriviInMano() const;
    void altraEcu(const QString& testo);
    bool linkPronto();
    bool invia(const QByteArray& msg);
    // A write the gate guards: passed through it when the line went silent
    // since the ECU was shown to be the one, and never sent again after a
    // silence.
    bool scrivi(const QByteArray& msg);
    bool scrivi3(uint8_t comando, const QByteArray& dati);
    bool leggi3(uint8_t comando);
    bool leggiDatiRealTime();
    bool motoreFermo() const;
    // The ECU's own settings, read from it.
    bool leggiCopie(CopieUpdate& copie);
    bool letture();
    bool salvaCopieProprie();
    // What an ECU holds is the state an update or recovery left in a car it
    // erased and had not finished writing back (of the settings in hand, or
    // of those of a standing record): it is no car's settings.
    bool statoLasciatoDaUnAggiornamento(const CopieUpdate& proprie) const;
    // Where the settings the ECU on the line held before its erase were
    // saved, and when.
    QString testoCopieProprie() const;
    // How the write-back's passes ended: the last one too by a break (the
    // ECU on the line is another, or not confirmed), the last one's ECU on
    // the line after a failure, or the last one completed.
    enum class FinePassi { Interrotta, SullaLinea, Completata };
    // What each ECU on the line during the write-back took of the settings,
    // and where what it held was saved; of the last pass, unless it too ended
    // by a break, only where what the ECU on the line held was saved.
    QString testoPassi(FinePassi fine) const;
    // The ECU these settings are for took some of them before a break, and
    // the ECU that took them whole was confirmed by the installer's Yes only:
    // the record of these settings stays, and this text (of a file) says why.
    // None when the record may close.
    std::optional<TestoProprio> recordRestaPerche() const;
    // The record of the settings in hand, named as what stays: "" without one.
    QString testoRecordResta() const;
    // The standing records older than the settings in hand of the car they
    // belong to (by their serial, older by the date they were saved), but
    // theirs; none when those settings name no car or are the state an
    // update left in a car.
    QStringList recordPiuVecchi() const;
    // After a verified write-back: closes the records of recordSuperati_;
    // when one of them cannot be closed, clears chiudere (those records stay
    // too). What is to be said of it ("" nothing).
    QString chiudiRecordSuperati(QStringList& chiudere);
    // The serial the ECU just written tells since it stored the test data
    // otherwise, against the one written ("" when it tells that one).
    QString testoCollaudoTornato() const;
    // The settings could not be saved: said in a box, the window and the
    // log, and nothing reaches the ECU.
    void copieNonSalvate(const QString& errore);
    bool flash();
    EsitoZone scritturaZone();
    // The write-back: the settings file's content (or the factory
    // settings), written, saved and read back; from its first write again
    // after a silence.
    bool configurazione();
    bool impostazioniDaScrivere(CopieUpdate& copie);
    EsitoRipristino scriviImpostazioni(const CopieUpdate& copie, const TabellaCorrezione& tabella);
    // What the ECU holds, read back, against these settings (blocks, table
    // and test data): "" equal, else what differs; none when it could not be
    // read.
    std::optional<QString> confrontaImpostazioni(const CopieUpdate& copie);
    // The bar up to a zone's address within the flash ranges.
    void barraFinoA(long zona);
    void passoBarra();
    void lampeggiaBarra(int volte);
    void mostraIdentita();
    // The ECU the gate looked at: its release in the window.
    void mostraEcu(const RitrattoEcu& r);
    void fermato(const QString& testo);
    bool salvaCopie();

    ClsComm& comm_;
    bool recupero_ = false;
    bool occupato_ = false;
    bool toccata_ = false;
    bool completato_ = false;
    bool altra_ = false;
    bool riletturaRifiutata_ = false;
    // A step stopped with the window already saying why (the gate refused).
    bool detto_ = false;
    QString difettoRilettura_;
    CopieUpdate copie_;
    QString percorsoCopie_;
    QString record_;
    // The serial of the settings or record in hand; none when nothing names one.
    std::optional<QString> matricolaInMano_;
    QString copieProprie_;       // settings the ECU on the line gave up before its erase (their record stays)
    bool copieProprieLasciate_ = false; // those were the state an update had left: kept with no record
    // One pass of the write-back: the line's silence count while it wrote
    // (one ECU on the line), and what that ECU acknowledged.
    struct PassoRipristino {
        uint32_t silenzi = 0;
        QStringList prese;      // the writes acknowledged whole
        int partiTabella = 0;   // the correction table's parts acknowledged, in order
        QString inVolo;         // a write sent and not acknowledged: it may have been taken
        bool tutto = false;     // every write acknowledged, the save into its flash included
    };
    QList<PassoRipristino> passi_;
    // What a pass's ECU took, as the texts list it: the writes acknowledged,
    // the table's parts when not all, and the write in flight.
    static QStringList prese(const PassoRipristino& p);
    // After the write end: what an ECU held when the installer's Yes let it
    // be written, with the line's silence count then; and the silence counts
    // at which the installer's Yes let an ECU be written.
    struct CopiaRipristino {
        uint32_t silenzi = 0;
        QString percorso;
        bool statoLasciato = false; // the state this window's erase and write-back left: no record
        // As texts name it: the state left by its path alone (its test data
        // and date say nothing of a car), the others as DescriviFileCopie.
        QString nome() const;
    };
    QList<CopiaRipristino> proprieRipristino_;
    QList<uint32_t> siRipristino_;
    // What the ECU on the line at this silence count held (none: not saved).
    const CopiaRipristino* proprieA(uint32_t silenzi) const;
    // The serial the ECU just written tells after it stored the test data
    // otherwise (none: it tells the one written).
    std::optional<QString> matricolaTornata_;
    QStringList recordPropri_;   // records of the settings this window read and wrote back (closed once verified)
    QStringList recordSuperati_; // the car's older records as the write-back began (closed once verified)
    // The line's silence count when what the ECU on it holds was last known
    // to be safe: read as the settings in hand, or saved to its own file
    // (none: not by this window).
    std::optional<uint32_t> silenziProprie_;
    // The erase was sent and the write end not yet: only the erased ECU, in
    // its boot loader, may be written.
    bool flashAperta_ = false;
    // The write end was acknowledged: the ECU must name this firmware.
    bool scritturaConclusa_ = false;
    bool copieIlleggibili_ = false; // the recovery's settings file cannot be read
    // How the ECU on the line was last shown to be the one (none: not yet,
    // or no longer).
    std::optional<ProvaEcu> prova_;
    // The port search as the window found it: the link stays on its port
    // while the window is open.
    uint8_t ricercaPrima_ = 255;
    // The line is watched while the window is open.
    SorveglianzaAttiva sorveglianza_;
};
