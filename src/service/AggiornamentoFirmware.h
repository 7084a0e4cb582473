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
// A recovery flash (an ECU left in programming mode or erased) skips the
// reads the ECU cannot answer and writes back the copies an earlier update of
// this run read, or LNG/Default.Xar when there are none.

#include "core/CorrectionTable.h"
#include "core/Records.h"
#include "mainwindow/VistaPrincipale.h"

#include <QByteArray>
#include <QString>

#include <functional>

class ClsComm;

// Bar geometry in twips: the bar's background and the bar's full width.
inline constexpr int LarghezzaSfondoBarra = 6270;
inline constexpr int LarghezzaPienaBarra = LarghezzaSfondoBarra - 90;
inline constexpr int LarghezzaInizialeBarra = 45;
inline constexpr int ByteZonaFlash = 128;
// How long a request waits for the link to be ready again after a failure
// made it reopen its port.
inline constexpr double AttesaLinkPronto_usec = 10e6;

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

// What an update read before touching the flash, kept for the write-back.
struct CopieUpdate {
    BloccoParametri2 blk2;
    BloccoParametri3 blk3;
    BloccoParametri5 blk5;
    TabellaCorrezione tabella{};
    QByteArray datiCollaudo; // the whole CMD_READ_DCOL_FL reply
    bool valide = false;
};
// The copies of the last update of this run that read them.
CopieUpdate& CopieUltimoUpdate();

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

    // The steps (public for the tests).
    bool InizializzaUpdate();
    bool EraseAllFlash();
    QString WriteMemoryToTab(long li);
    bool ConcludiScrittura();

    // Fixed texts.
    static const QString TitoloFinestra;     // "FrmUpdate"
    static const QString TestoErroreInvio;   // "COMUNICATION ERROR, SEND MESSAGE"
    static const QString TestoNonCaricato;   // "Il Programma non è stato Caricato Correttamente !"
    static const QString TestoCosaFare;      // what to do after a communication failure

private:
    void aggiorna();
    void aspetta(double us);
    void azioneEsc();
    void aggiornamento();
    void fallimento(bool riprova);
    bool linkPronto();
    bool invia(const QByteArray& msg);
    bool leggi3(uint8_t comando);
    bool invia3(uint8_t comando, const QByteArray& dati);
    bool leggiDatiRealTime();
    bool motoreFermo() const;
    bool letture();
    bool scritturaZone(bool& abbandonato);
    bool configurazione();
    void passoBarra();
    void lampeggiaBarra(int volte);
    void mostraIdentita();

    ClsComm& comm_;
    bool recupero_ = false;
    bool occupato_ = false;
    bool toccata_ = false;
    bool completato_ = false;
};
