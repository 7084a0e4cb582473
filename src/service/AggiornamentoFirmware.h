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
// the configuration is written back and saved.
//
// Who is connected is established again right before the erase and right
// before the write-back, on every try: the ECU's mode and test data are read,
// and settings go only to the ECU whose serial is the one they were saved
// from. An ECU that cannot tell its serial passes only on the same unbroken
// line since it was shown to be that ECU (its settings read, its serial seen,
// or the installer's answer), or when the installer confirms it; before the
// erase its identity is read too, and an ECU that names another product is
// never flashed. Another ECU gets nothing: the window ends with AltraEcu and
// the record of the first ECU stays.
//
// A recovery flash (an ECU left in programming mode or erased) skips the
// reads the ECU cannot answer and writes back the copies it was given (the
// ECU's own saved settings), or LNG/Default.Xar when it was given none; it
// closes the record it was given once verified.

#include "service/CopieAggiornamento.h"
#include "service/EsitoAggiornamento.h"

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
    // The ECU refused the read-back: the update relied on its acknowledgements.
    bool RiletturaRifiutata() const { return riletturaRifiutata_; }

    // The steps (public for the tests).
    bool InizializzaUpdate();
    bool EraseAllFlash();
    QString WriteMemoryToTab(long li);
    bool ConcludiScrittura();
    // Reads every written zone back; false when one differs from the image
    // or the ECU stopped answering.
    bool Rilettura();

    // Fixed texts.
    static const QString TitoloFinestra;     // "FrmUpdate"
    static const QString TestoErroreInvio;   // "COMUNICATION ERROR, SEND MESSAGE"
    static const QString TestoNonCaricato;   // "Il Programma non è stato Caricato Correttamente !"

private:
    void aggiorna();
    void aspetta(double us);
    void azioneEsc();
    void aggiornamento();
    // Back to the start after a failure: riprova offers Next again; motivo
    // says what failed ("" for the communication failure).
    void fallimento(bool riprova, const QString& motivo = {});
    enum class Connessa { Stessa, Altra, Fermato };
    // Who is on the line, right before the erase (prima: with its product)
    // or the write-back.
    Connessa chiConnessa(bool primaDellaCancellazione);
    // The serial the settings to write back belong to: the copies', else the
    // record's ("" when they cannot tell one); none when nothing names one.
    std::optional<QString> matricolaBersaglio() const;
    void accerta();
    bool continuita() const;
    void altraEcu(const QString& testo);
    bool linkPronto();
    bool invia(const QByteArray& msg);
    bool leggi3(uint8_t comando);
    bool invia3(uint8_t comando, const QByteArray& dati);
    bool leggiDatiRealTime();
    bool motoreFermo() const;
    bool letture();
    bool scritturaZone(bool& abbandonato);
    bool configurazione();
    // The bar up to a zone's address within the flash ranges.
    void barraFinoA(long zona);
    void passoBarra();
    void lampeggiaBarra(int volte);
    void mostraIdentita();
    void fermato(const QString& testo);
    bool salvaCopie();
    bool identitaComeFile() const;

    ClsComm& comm_;
    bool recupero_ = false;
    bool occupato_ = false;
    bool toccata_ = false;
    bool completato_ = false;
    bool altra_ = false;
    bool riletturaRifiutata_ = false;
    QString difettoRilettura_;
    CopieUpdate copie_;
    QString percorsoCopie_;
    QString record_;
    bool copieIlleggibili_ = false; // the recovery's settings file cannot be read
    // The ECU on the line was shown to be the one of the settings, and the
    // line's silence count then.
    bool accertata_ = false;
    uint32_t silenziAccertata_ = 0;
};
