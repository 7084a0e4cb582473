#pragma once
// The link object: the one object through which the program talks to the ECU.
// It holds the port choice, the link settings of "BIN/SetCom.ini", the link and
// ECU state, the send and receive buffers, the resend and reply-deadline
// counters, the microsecond deadlines of the byte-wise exchange, the firmware
// identities, the flash ranges and image, the ECU's error bytes and its
// variable-index table.
//
// Plain settings and counters are public fields under their own names; the
// members with behaviour (ErrInj, ComPort, NumWDogSend, BFlash, TableFlash)
// are accessors. Deadlines are absolute values of TempoMicrosecondi(); 0
// counts as already passed.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class PortDriver;

// Link states (ComState).
enum StatoLink : uint8_t {
    ComChiuso = 0,       // closed: close the port, then open again
    ComPronto = 1,       // idle, ready to send
    ComInvio = 2,        // sending
    ComAttesaRisposta = 3,
    ComErrore = 5,       // the current request failed for good
    ComApertura = 7,     // opening a port or searching for the ECU
    ComFermo = 8,        // stopped (offline)
};

// ECU states (EcuState).
enum StatoEcu : uint8_t { EcuRun = 0, EcuSlave = 1, EcuPrg = 2, EcuFlash = 3 };

// Longest reply wait of one attempt, whatever the settings and the stretch of
// long operations ask for: above any real erase or flash save.
constexpr double MaxAttesaRisposta_usec = 120e6;
// Resends allowed while the reply wait is stretched for a long operation.
constexpr int16_t MaxReSendAttesaLunga = 2;

// Control-block and time-out records of a COM port, as the port was last
// configured.
struct DcbPorta {
    uint32_t BaudRate = 0;
    uint8_t ByteSize = 0;
    uint8_t Parity = 0;
    uint8_t StopBits = 0;
    uint32_t fBitFields = 0;
};
struct TimeoutsPorta {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};

// Index of the USB adapter SetComm opens (0 first); the port search sets it.
extern int32_t IndiceDispositivoUsb;

class ClsComm {
public:
    ClsComm();
    ~ClsComm();
    ClsComm(const ClsComm&) = delete;
    ClsComm& operator=(const ClsComm&) = delete;

    // ------------------------------------------------------------- fields
    QString AdrFrmwarEcu;          // descriptor address in the image, hex text
    QByteArray MemoDataCollaudo;   // the whole CMD_READ_DCOL_FL reply
    TimeoutsPorta Timeouts;
    int32_t nPorta = 0;            // COM handle; 0 none, -1 after a failed open
    // The COM port (1..9) that another program held when it was last tried
    // (its lock file, or its exclusive open, kept us off); 0 none. Each try
    // of a COM port sets or clears it for that port alone.
    int16_t PortaOccupata = 0;
    // The COM port (1..9) that did not exist when it was last tried (no
    // device behind its name); 0 none. And the cable: none was found when it
    // was last tried.
    int16_t PortaMancante = 0;
    bool CavoMancante = false;
    DcbPorta Dcb;
    int32_t ComStat_fBitFields = 0;
    int32_t ComStat_cbInQue = 0;
    int32_t ComStat_cbOutQue = 0;
    int32_t ErrorCom = 0;
    QString Setport;
    bool StatoSimulazioneInBuffer = false;
    int32_t ByteWitn = 0;
    int32_t ByteLetti = 0;
    int32_t LngRxByte = 0;
    int32_t LngHand = 0;           // USB handle; 0 none
    int32_t FtStatus = 0;
    QByteArray BufferRxUsb;
    uint8_t ComState = 0;
    uint8_t EcuState = 0;
    bool RichiediIndVar = false;
    std::array<int16_t, 16> TabellaIndVar{};
    QByteArray OutBuffer;          // last request handed to SendMsg
    QByteArray InBuffer;           // reply bytes received so far
    double UltimaRicezione = 0;    // clock when bytes last joined InBuffer
    // The last receive step's port call failed (the port is gone): no reply
    // can come on it any more.
    bool RicezioneFallita = false;
    double ScadenzaWDog = 0;
    bool WDogPresente = false;
    // A reply deadline passed (or the port failed under a request) and no
    // good reply has come since: the ECU is not answering. Cleared by the
    // next good reply and by going offline.
    bool RispostaMancata = false;
    // Times the line went silent under a request (a reply deadline passed,
    // the port failed, was closed to be opened again, or did not open) or was
    // let go: while it stays the same, the ECU that answered before is the
    // one that answers now.
    uint32_t Silenzi = 0;
    // A request whose reply deadline passed is not sent again: what answers
    // after a silence may be another ECU, and some requests (the firmware
    // update's writes) must reach only the ECU they were meant for. The
    // resends of a garbled reply stay.
    bool NessunRinvioDopoSilenzio = false;
    // A request the ECU refuses (its last send answered with the error
    // status) leaves the link idle on its port: the ECU answered, so the
    // line is sound, and a reconnection would only repeat the refusal. Set
    // for the writes the scheduler gives up on after a few refusals
    // (RifiutoSenzaRiapertura).
    bool RifiutoSenzaRiapertura = false;
    // Replies of the error-memory read dispatched since the start: a window
    // tells by it that a read came after something it did.
    uint32_t LettureErrori = 0;
    // How many want the line watched (a firmware update, a question about
    // which ECU is on it; see SorveglianzaAttiva). While any does, after a
    // short quiet (PeriodoSorveglianza_ms) the link itself reads the ECU's
    // mode byte, which a running ECU and a boot loader both answer; one that
    // goes unanswered is a silence, and it is not sent again.
    int Sorveglianze = 0;
    bool SorveglianzaLinea() const { return Sorveglianze > 0; }
    double ScadenzaSendDelay = 0;
    double ScadenzaSilenzio = 0;
    bool MemoDatiCom = false;      // settings file missing at start
    QString MemoPath;
    QString Titolo;
    uint8_t UsbCom = 0;            // 1 USB cable, 0 COM port
    double AttesaByteTx_usec = 0;
    double AttesaGlobale_usec = 0;
    double AttesaGlobaleDefault_usec = 0;
    double MolAttesaGlobale = 0;
    double ComTime = 0;
    double InizioTimeCom = 0;      // seconds of the day
    QString FirmwareEcu;           // ECU firmware descriptor
    QString FirmwareFle;           // firmware file descriptor
    double Idle_usec = 0;
    double ScadenzaIdle = 0;
    int16_t NumReSend = 0;
    int16_t NumReSendState = 0;
    uint8_t FlagRicercaCom = 0;    // 255 fixed port; 0 USB; 1..9 COM1..COM9
    int32_t DCB_fBitFields = 0;
    int32_t LargFlash = 0;

    // ----------------------------------------------- members with behaviour
    // Error bytes 0..63; let above 63 does nothing, get above 63 reads 0.
    uint8_t ErrInj(int id) const;
    void SetErrInj(int id, uint8_t valore);
    void ErrInjClr();
    uint8_t ErrInjUBound() const { return 63; }

    // 0 while the USB cable is chosen, else the stored number.
    int16_t ComPort() const { return UsbCom == 1 ? 0 : comPort_; }
    void SetComPort(int16_t v) { comPort_ = v; }
    int16_t ComPortMemorizzata() const { return comPort_; }
    // "COMn" for a stored port 1..9, else "".
    QString ComPortNome() const;

    int16_t NumWDogSend() const { return numWDogSend_; }
    void SetNumWDogSend(int v) { numWDogSend_ = v < 0 ? 0 : static_cast<int16_t>(v); }

    // Flash ranges: rows 0..13, columns 0..1; any other index throws
    // std::out_of_range.
    int32_t BFlash(long row, long col) const;
    void SetBFlash(long row, long col, int32_t valore);
    // Flash image; an index outside it, or the bound before the first
    // RedimTableFlash, throws std::out_of_range.
    uint8_t TableFlash(long id) const;
    void SetTableFlash(long id, uint8_t valore);
    // Whole runs at once: bytes from id on, every byte to one value.
    void ScriviTableFlash(long id, QByteArrayView dati);
    void RiempiTableFlash(uint8_t valore);
    long TableFlashUBound() const;
    void RedimTableFlash(long nuovoUBound, bool preserva);
    bool TableFlashDimensionata() const { return flashDim_; }

    bool IsOpen() const;
    // The COM port open is no longer the port its number names (its link in
    // the installation tree now leads elsewhere): nothing it sends can reach
    // the ECU that port now names.
    bool PortaSostituita() const;
    // The COM port to name as held by another program while no ECU is
    // connected (the link closed or opening): the chosen port, or any port
    // of a running search; 0 when none.
    int16_t PortaInUsoAltrui() const;
    // On a chosen port (no search) while no ECU is connected: the COM port
    // chosen when it does not exist (0 otherwise), and whether the cable
    // chosen is not there.
    int16_t PortaSceltaMancante() const;
    bool CavoSceltoMancante() const;
    void AggiornaIndVar(const QByteArray& risposta);
    void AttesaGlobale_usec_Default() { AttesaGlobale_usec = AttesaGlobaleDefault_usec; }
    // One more, or one fewer, wants the line watched; once watched, its first
    // read falls due within the watch's period.
    void AvviaSorveglianza(bool attiva);
    // The quiet after which the link sends a request of its own: the
    // watch's period while the line is watched, else the keep-alive's.
    int PeriodoQuiete_ms() const;

    // ------------------------------------------------------- port driver
    bool SetComm();
    bool CloseComPort();
    void CleanInputCom();
    void CleanOutputCom();
    bool VerificaStatoComunicazione();
    // Descriptor of the open port that turns readable when bytes arrive; -1
    // when no port is open or the port offers none (the cable).
    int DescrittorePorta() const;

    // ------------------------------------------------- byte-wise exchange
    bool SendMsg(const QByteArray& msg);
    bool ReciveMsg();
    bool CtrlEndRecive() const;
    bool Silenzio(int periodo_mSec, bool resetta);
    bool SendDelay(int periodo_mSec);
    void LoadWDogSend();
    void UnloadWDogSend();
    bool CkWDogSend() const;
    void TimeCom_RSet();
    double TimeCom(); // days
    bool RipristinaAlignErr_EX();
    // Resends allowed for the current request: NumReSend, or at most
    // MaxReSendAttesaLunga while the reply wait is stretched.
    int16_t NumReSendEffettivo() const;

    // ------------------------------------------------------ settings file
    bool ReadSetCom(const QString& pathIni = QStringLiteral("BIN/SetCom.ini"));
    bool WriteSetCom(const QString& pathIni = QStringLiteral("BIN/SetCom.ini"));
    // What ReadSetCom does with the bytes of a settings file that exists
    // (its path, for the boxes; empty: BIN/SetCom.ini). A file that holds
    // none of the keys (empty, junk) is said and its defaults are those of a
    // missing file: the link searches for the ECU.
    void ReadSetComDaTesto(const QByteArray& testo, const QString& percorso = QString());
    // The bytes WriteSetCom writes (after filling the empty settings with
    // their defaults, as it does).
    QByteArray TestoSetCom();

    // ---------------------------------------------- firmware identity
    // (defined with the firmware reader)
    QString FirmwareEcuVersStr() const;
    int16_t FirmwareEcuVersNum() const;
    QString FirmwareEcuDataStr() const;
    QString FirmwareFleVersStr() const;
    int16_t FirmwareFleVersNum() const;
    QString FirmwareFleDataStr() const;
    QString DescProgettoFle_ZBXXX() const;
    QString DescProgettoFle_CLIENTE() const;
    QString DescProgettoFle_CODICE() const;
    QString DescProgettoEcu_ZBXXX() const;
    QString DescProgettoEcu_CLIENTE() const;
    QString DescProgettoEcu_CODICE() const;
    int16_t FirmwareEcuDayNum() const;
    int16_t FirmwareEcuMonthNum() const;
    int16_t FirmwareEcuYearNum() const;
    int16_t FirmwareFleDayNum() const;
    int16_t FirmwareFleMonthNum() const;
    int16_t FirmwareFleYearNum() const;

private:
    // The link settings before a settings file is read.
    void DefaultSetCom();
    PortDriver& porta() const;
    void logFalloCom(const char* chiamata, int errore);
    void logFalloUsb(const char* chiamata, int errore);
    // Queue status of the cable into LngRxByte and FtStatus (0 = done); a
    // failure is logged under the call's name and leaves its error code.
    void LeggiCodaUsb(PortDriver& d, const char* chiamata, int& errore);

    int16_t comPort_ = 0;
    int16_t numWDogSend_ = 0;
    std::array<uint8_t, 64> errInj_{};
    std::array<std::array<int32_t, 2>, 14> bFlash_{};
    std::vector<uint8_t> tableFlash_;
    bool flashDim_ = false;
};

// The program's one link object, created at start-up (tests make their own).
extern ClsComm* ObjComm;
