/*
 * Talks to the ECU over either the USB cable (UsbCom == 1) or a COM port, both reached through the
 * PortDriver that porta() picks. SetComm opens and configures that driver and records why a port
 * could not be taken (PortaOccupata, PortaMancante, CavoMancante); CloseComPort lets go of
 * whichever handle is held. SendMsg writes a request one byte at a time with fixed pauses, moving
 * ComState from ComPronto through ComInvio to ComAttesaRisposta and arming the idle and watchdog
 * deadlines. ReciveMsg then appends waiting bytes to InBuffer once the idle deadline has passed,
 * and CtrlEndRecive tells when a whole frame is in. The two drivers report FtStatus in opposite
 * senses: 0 means done on the cable but failed on the COM port.
 */
#include "link/ClsComm.h"

#include "core/ConfigFiles.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/PortDriver.h"
#include "link/RisveglioLink.h"
#include "link/SetCom.h"
#include "link/TrafficLog.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

int32_t IndiceDispositivoUsb = 0;
// Null until start-up sets it; while it is null, the firmware-version source registered below
// yields 0.
ClsComm* ObjComm = nullptr;

namespace {

// A configuration file is saved with block 5 by the firmware of the ECU the
// link object knows.
[[maybe_unused]] const bool versioneDaLink =
    (ImpostaFonteVersioneFirmware([] { return ObjComm ? ObjComm->FirmwareEcuVersNum() : 0; }), true);

// Fraction of the day elapsed: 06:00:00 gives 21600 / 86400 = 0.25. TimeCom subtracts two of these
// values.
double oraDelGiorno() // days
{
    return microClock().secondsOfDay() / 86400.0;
}

// Upper-case hex of the low 32 bits, so a negative code shows in two's complement: -1 gives
// FFFFFFFF and 255 gives FF.
QString hexNum(int64_t v)
{
    return QString::number(static_cast<uint32_t>(v), 16).toUpper();
}

} // namespace

ClsComm::ClsComm()
{
    // The connection clock and the send-delay deadline both start at now, so the first later
    // SendDelay call passes at once.
    InizioTimeCom = oraDelGiorno();
    ScadenzaSendDelay = TempoMicrosecondi();
    ComState = ComApertura;
    AdrFrmwarEcu = QStringLiteral("00FFE000");
}

ClsComm::~ClsComm() = default;

// ------------------------------------------------------------ small members

uint8_t ClsComm::ErrInj(int id) const
{
    // Out-of-range ids, negative ones included, read 0 rather than throwing, unlike BFlash and
    // TableFlash.
    return id >= 0 && id <= 63 ? errInj_[static_cast<size_t>(id)] : 0;
}

void ClsComm::SetErrInj(int id, uint8_t valore)
{
    if (id >= 0 && id <= 63)
        errInj_[static_cast<size_t>(id)] = valore;
}

void ClsComm::ErrInjClr()
{
    errInj_.fill(0);
}

QString ClsComm::ComPortNome() const
{
    // Only 1..9 have a name; 0 or 10 yields an empty string.
    return comPort_ >= 1 && comPort_ <= 9 ? QStringLiteral("COM%1").arg(comPort_) : QString();
}

int32_t ClsComm::BFlash(long row, long col) const
{
    if (row < 0 || row > 13 || col < 0 || col > 1)
        throw std::out_of_range("BFlash");
    return bFlash_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void ClsComm::SetBFlash(long row, long col, int32_t valore)
{
    if (row < 0 || row > 13 || col < 0 || col > 1)
        throw std::out_of_range("BFlash");
    bFlash_[static_cast<size_t>(row)][static_cast<size_t>(col)] = valore;
}

uint8_t ClsComm::TableFlash(long id) const
{
    // Throws both before the first RedimTableFlash and for an index past the end. The index is
    // checked against the current size, so the check follows each resize.
    if (!flashDim_ || id < 0 || static_cast<size_t>(id) >= tableFlash_.size())
        throw std::out_of_range("TableFlash");
    return tableFlash_[static_cast<size_t>(id)];
}

void ClsComm::SetTableFlash(long id, uint8_t valore)
{
    if (!flashDim_ || id < 0 || static_cast<size_t>(id) >= tableFlash_.size())
        throw std::out_of_range("TableFlash");
    tableFlash_[static_cast<size_t>(id)] = valore;
}

void ClsComm::ScriviTableFlash(long id, QByteArrayView dati)
{
    // The whole run must fit. With a 16-byte image and id 10, 6 bytes fit (10 + 6 = 16); 7 bytes
    // throw, and then nothing is copied.
    if (!flashDim_ || id < 0 || static_cast<size_t>(id) + static_cast<size_t>(dati.size()) > tableFlash_.size())
        throw std::out_of_range("TableFlash");
    std::copy(dati.begin(), dati.end(), tableFlash_.begin() + id);
}

void ClsComm::RiempiTableFlash(uint8_t valore)
{
    if (!flashDim_)
        throw std::out_of_range("TableFlash");
    std::fill(tableFlash_.begin(), tableFlash_.end(), valore);
}

long ClsComm::TableFlashUBound() const
{
    if (!flashDim_)
        throw std::out_of_range("TableFlash");
    return static_cast<long>(tableFlash_.size()) - 1;
}

void ClsComm::RedimTableFlash(long nuovoUBound, bool preserva)
{
    // A negative bound is ignored and leaves both the image and flashDim_ unchanged.
    if (nuovoUBound < 0)
        return;
    // Without preserva every byte becomes 0. With it, the old bytes up to the new size stay, and
    // any added bytes are 0.
    if (!preserva)
        tableFlash_.assign(static_cast<size_t>(nuovoUBound) + 1, 0);
    else
        tableFlash_.resize(static_cast<size_t>(nuovoUBound) + 1, 0);
    flashDim_ = true;
}

bool ClsComm::IsOpen() const
{
    // Only the handle of the chosen kind counts: a held COM handle does not make the link open
    // while the cable is chosen.
    return UsbCom == 1 ? LngHand != 0 : nPorta != 0;
}

void ClsComm::AggiornaIndVar(const QByteArray& risposta)
{
    const QByteArray dati = GetDatiMsg(risposta);
    // Payload bytes 0..15 become entries 0..255. A shorter payload fills the rest with -1: 3 data
    // bytes leave entries 3..15 at -1.
    for (int i = 0; i < 16; ++i)
        TabellaIndVar[static_cast<size_t>(i)] = dati.size() > i ? static_cast<uint8_t>(dati.at(i)) : -1;
}

// ------------------------------------------------------------- port driver

bool ClsComm::PortaSostituita() const
{
    return UsbCom != 1 && porta().altroDispositivo();
}

int16_t ClsComm::PortaInUsoAltrui() const
{
    if (PortaOccupata == 0 || (ComState != ComChiuso && ComState != ComApertura))
        return 0;
    // During a search (FlagRicercaCom not 255) any busy port is named. On a fixed choice only the
    // chosen COM port is named, so a mark left on another port stays hidden.
    return FlagRicercaCom != 255 || (UsbCom != 1 && comPort_ == PortaOccupata) ? PortaOccupata : 0;
}

namespace {

// The errno values that mean no device stands behind the name, as opposed to EBUSY (held
// elsewhere) or other failures.
bool NonEsiste(int errore) { return errore == ENOENT || errore == ENODEV || errore == ENXIO; }

} // namespace

int16_t ClsComm::PortaSceltaMancante() const
{
    if (FlagRicercaCom != 255 || UsbCom == 1 || (ComState != ComChiuso && ComState != ComApertura))
        return 0;
    return PortaMancante == comPort_ ? PortaMancante : 0;
}

bool ClsComm::CavoSceltoMancante() const
{
    return FlagRicercaCom == 255 && UsbCom == 1 && CavoMancante && (ComState == ComChiuso || ComState == ComApertura);
}

PortDriver& ClsComm::porta() const
{
    // The driver is picked afresh from UsbCom on each call, so every member that goes through
    // porta() follows the current choice.
    return UsbCom == 1 ? usbDriver() : comDriver();
}

bool ClsComm::SetComm()
{
    if (UsbCom == 1) {
        PortDriver& d = usbDriver();
        // Narrowed to int16_t before it is passed as the driver's int index.
        const int indice = static_cast<int16_t>(IndiceDispositivoUsb);
        if (!d.open(indice)) {
            // A failed open that leaves the driver status at 0 is turned into 2, so FtStatus never
            // reads as done on the cable.
            FtStatus = d.status() ? d.status() : 2; // device not found
            CavoMancante = NonEsiste(d.lastError());
            return false;
        }
        CavoMancante = false;
        LngHand = d.handle();
        ImpostazioniPorta s;
        // The cable gets fixed 50 ms read and write totals, with no interval part and no per-byte
        // part.
        s.readIntervalMs = 0;
        s.readTotalMs = 50;
        s.writePerByteMs = 0;
        s.writeConstMs = 50;
        if (!d.configure(s)) {
            // The device stays open; the next CloseComPort lets it go.
            FtStatus = d.status() ? d.status() : 4;
            return false;
        }
        FtStatus = 0;
        return true;
    }

    PortDriver& d = comDriver();
    // Only ports 1..9 are tried; any other number fails without calling open. The range tests on
    // the next lines keep such a failure from marking the port through an older lastError.
    const bool aperta = comPort_ >= 1 && comPort_ <= 9 && d.open(comPort_);
    // Each try updates the busy and missing marks for this port only. EBUSY marks the port busy,
    // and any other outcome clears a mark naming this port; marks naming other ports stay.
    if (!aperta && comPort_ >= 1 && comPort_ <= 9 && d.lastError() == EBUSY)
        PortaOccupata = comPort_;
    else if (PortaOccupata == comPort_)
        PortaOccupata = 0;
    if (!aperta && comPort_ >= 1 && comPort_ <= 9 && NonEsiste(d.lastError()))
        PortaMancante = comPort_;
    else if (PortaMancante == comPort_)
        PortaMancante = 0;
    if (!aperta) {
        // -1 tells CloseComPort that nothing is held, so it resets to 0 without calling close.
        nPorta = -1;
        FileHandleVerificaChiusura();
        return false;
    }
    nPorta = d.handle();
    SalvaHandleIni(nPorta); // a failure is reported there; the port stays open

    // The settings are stored in Timeouts and Dcb before being passed on, so those keep what the
    // port was last configured with. {5, 0, 0, 5, 50} gives a 5 ms read interval, a read total of
    // 0, and writes of 5 ms per byte plus 50 ms.
    Timeouts = {5, 0, 0, 5, 50};
    Dcb.BaudRate = 38400;
    Dcb.Parity = 0;
    Dcb.ByteSize = 8;
    Dcb.StopBits = 0;
    // Dcb keeps its old bit fields when DCB_fBitFields is 0, but the driver is handed
    // DCB_fBitFields as it stands.
    if (DCB_fBitFields != 0)
        Dcb.fBitFields = static_cast<uint32_t>(DCB_fBitFields);
    ImpostazioniPorta s;
    s.baud = static_cast<int32_t>(Dcb.BaudRate);
    s.dataBits = Dcb.ByteSize;
    s.parity = Dcb.Parity;
    s.stopBits = Dcb.StopBits;
    s.fBitFields = static_cast<uint32_t>(DCB_fBitFields);
    s.readIntervalMs = Timeouts.ReadIntervalTimeout;
    s.readTotalMs = Timeouts.ReadTotalTimeoutConstant;
    s.writePerByteMs = Timeouts.WriteTotalTimeoutMultiplier;
    s.writeConstMs = Timeouts.WriteTotalTimeoutConstant;
    if (!d.configure(s)) {
        // A port we cannot configure is no open port.
        d.close();
        // Set to 0, not -1, because the port was already closed here.
        nPorta = 0;
        CancellaHandleIni();
        return false;
    }
    return true;
}

bool ClsComm::CloseComPort()
{
    // No read notification may watch a descriptor that is going away.
    RisveglioLink::PortaInChiusura();
    // Whichever port is held is let go (normally only the chosen one).
    if (LngHand != 0) {
        usbDriver().close();
        LngHand = 0;
    }
    if (nPorta < 0) {
        nPorta = 0; // a failed open holds nothing
    } else if (nPorta != 0) {
        // Up to three close attempts. If all three fail, nPorta and the saved handle stay, so a
        // later call tries again; the method returns true either way.
        for (int tentativo = 0; tentativo < 3; ++tentativo) {
            if (comDriver().close()) {
                nPorta = 0;
                CancellaHandleIni();
                break;
            }
        }
    }
    return true;
}

void ClsComm::CleanInputCom()
{
    PortDriver& d = porta();
    // The cable purges its input outright. The COM port instead reads out what is queued, which
    // also refreshes ErrorCom and the queue counts.
    if (UsbCom == 1) {
        d.purgeInput();
        d.purgeOutput();
        return;
    }
    int32_t n = 0;
    // COM convention: 1 means the queue query succeeded.
    FtStatus = d.queued(n) ? 1 : 0;
    ErrorCom = d.errorFlags();
    ComStat_cbInQue = n;
    LngRxByte = n;
    if (LngRxByte > 0) {
        QByteArray scarto;
        // The bytes read are discarded; only their count stays in ByteLetti.
        d.read(scarto, LngRxByte);
        ByteLetti = static_cast<int32_t>(scarto.size());
    }
}

void ClsComm::CleanOutputCom()
{
    // Both ports drop what still waits to be transmitted.
    porta().purgeOutput();
}

bool ClsComm::VerificaStatoComunicazione()
{
    int32_t n = 0;
    const bool ok = porta().queued(n);
    // On the cable, only a successful query updates LngRxByte. On a COM port, the count and error
    // flags are taken even when the query fails.
    if (UsbCom == 1) {
        if (ok)
            LngRxByte = n;
        return ok;
    }
    ComStat_cbInQue = n;
    ErrorCom = porta().errorFlags();
    return ok;
}

int ClsComm::DescrittorePorta() const
{
    return IsOpen() ? porta().descrittoreLettura() : -1;
}

// ------------------------------------------------------ byte-wise exchange

void ClsComm::logFalloCom(const char* chiamata, int errore)
{
    // Only the receive-side query logs a one-space value next to its name; every other call logs
    // an empty value.
    const bool ricezione = QByteArray(chiamata) == "ClearCommError Recive";
    ScriviLogRxTx(QString::fromLatin1(chiamata), ricezione ? QStringLiteral(" ") : QString());
    ScriviLogRxTx(QStringLiteral("lpErrors "), hexNum(ErrorCom));
    ScriviLogRxTx(QStringLiteral("GetLastError "), hexNum(errore));
    ScriviLogRxTx(QStringLiteral("LastDllError "), hexNum(errore));
}

void ClsComm::logFalloUsb(const char* chiamata, int errore)
{
    ScriviLogRxTx(QString::fromLatin1(chiamata), QString());
    ScriviLogRxTx(QStringLiteral("FtStatus_Val "), hexNum(FtStatus));
    ScriviLogRxTx(QStringLiteral("LastDllError "), hexNum(errore));
}

namespace {
int32_t statoFallito(const PortDriver& d)
{
    // A failure that leaves the driver status at 0 is reported as 4, so it never reads as done.
    return d.status() != 0 ? d.status() : 4; // an I/O error
}
} // namespace

bool ClsComm::SendMsg(const QByteArray& msg)
{
    // A request still awaiting its reply (this send comes from a handler run
    // inside its wait) is served first. The wait sleeps in the event loop,
    // where the link pump is armed for that reply and woken by it: passes
    // that never sleep there leave the pump on its old deadline, and the
    // reply unread for seconds.
    if (ComState != ComPronto && !AttesaFinoA([this] { return ComState == ComPronto; }, 500000.0))
        return false;
    // From the first byte to the last, the pauses run no event: a handler
    // run in between (a timer tick that sends and waits for the link, a long
    // repaint) would hold the rest of the frame back, and the ECU drops a
    // request whose bytes come too far apart. What falls due meanwhile runs
    // once the frame is out, while the request waits for its reply.
    ComState = ComInvio;
    OutBuffer = msg;
    // esito: 0 means the whole frame went out; 1 means bytes arrived mid-send, so the frame was
    // dropped and the input drained; 2 means a write failed.
    int esito = 0;
    int errore = 0;
    // The pause before draining unexpected bytes is the reply wait capped at
    // MaxAttesaRisposta_usec: a 200 s global wait gives 120 s.
    const double attesaAbort = std::min(AttesaGlobale_usec, MaxAttesaRisposta_usec);
    PortDriver& d = porta();
    const int n = static_cast<int>(OutBuffer.size());

    if (UsbCom == 1) {
        for (int i = 1; i <= n; ++i) {
            LeggiCodaUsb(d, "FT_GetQueueStatus Send", errore);
            // On the cable the incoming check is skipped before the last byte (i < n). On the COM
            // path below, the check runs before every byte.
            if (i < n && FtStatus == 0 && LngRxByte > 0) {
                AttesaMicrosecondi(attesaAbort);
                CleanInputCom();
                esito = 1;
                break;
            }
            if (d.writeByte(static_cast<uint8_t>(OutBuffer.at(i - 1)))) {
                FtStatus = 0;
                ByteWitn = 1;
            } else {
                FtStatus = statoFallito(d);
                ByteWitn = 0;
                errore = d.lastError();
                logFalloUsb("FT_Write Send", errore);
            }
            // The pause also follows a failed write, before the loop stops.
            PausaSenzaEventi(AttesaByteTx_usec);
            if (FtStatus != 0) {
                esito = 2;
                break;
            }
        }
    } else {
        for (int i = 0; i < n; ++i) {
            int32_t coda = 0;
            FtStatus = d.queued(coda) ? 1 : 0;
            ErrorCom = d.errorFlags();
            ComStat_cbInQue = coda;
            if (FtStatus == 0) {
                errore = d.lastError();
                logFalloCom("ClearCommError Send", errore);
            }
            LngRxByte = ComStat_cbInQue;
            if (FtStatus != 0 && LngRxByte > 0) {
                AttesaMicrosecondi(attesaAbort);
                CleanInputCom();
                esito = 1;
                break;
            }
            if (d.writeByte(static_cast<uint8_t>(OutBuffer.at(i)))) {
                FtStatus = 1;
                ByteWitn = 1;
            } else {
                FtStatus = 0;
                ByteWitn = 0;
                errore = d.lastError();
                logFalloCom("WriteFile Send", errore);
            }
            PausaSenzaEventi(AttesaByteTx_usec);
            if (FtStatus == 0) {
                esito = 2;
                break;
            }
        }
    }

    // Logged as T when sent, D when dropped for incoming bytes, and H when a write failed, with
    // the error code and the frame in hex.
    if (esito == 0)
        ScriviLogRxTxFrame(QStringLiteral("T "), OutBuffer);
    else if (esito == 1)
        ScriviLogRxTxFrame(QStringLiteral("D "), OutBuffer);
    else
        ScriviLogRxTx(QStringLiteral("H "), QString::number(errore) + StringaToHex(OutBuffer));

    // ReciveMsg reads nothing before this deadline: Idle_usec 20000 keeps the port unread for 20
    // ms after the last byte.
    ScadenzaIdle = TempoMicrosecondi() + Idle_usec;
    LoadWDogSend();
    // Whatever the outcome, the link now awaits a reply and true is returned. False comes only
    // from the wait for ComPronto running out.
    ComState = ComAttesaRisposta;
    return true;
}

void ClsComm::LeggiCodaUsb(PortDriver& d, const char* chiamata, int& errore)
{
    int32_t coda = 0;
    if (d.queued(coda)) {
        FtStatus = 0;
        LngRxByte = coda;
    } else {
        FtStatus = statoFallito(d);
        errore = d.lastError();
        logFalloUsb(chiamata, errore);
    }
}

bool ClsComm::ReciveMsg()
{
    // Returns false only while the idle deadline is still ahead; after that it returns true,
    // whether or not bytes came.
    if (TempoMicrosecondi() < ScadenzaIdle)
        return false;
    PortDriver& d = porta();
    int errore = 0;
    if (UsbCom == 1) {
        LeggiCodaUsb(d, "FT_GetQueueStatus Recive", errore);
        if (FtStatus == 0 && LngRxByte > 0) {
            ByteLetti = 0;
            BufferRxUsb.clear();
            if (d.read(BufferRxUsb, LngRxByte)) {
                FtStatus = 0;
            } else {
                FtStatus = statoFallito(d);
                errore = d.lastError();
                logFalloUsb("FT_Read Recive", errore);
            }
            ByteLetti = static_cast<int32_t>(BufferRxUsb.size());
            InBuffer.append(BufferRxUsb.left(ByteLetti));
            UltimaRicezione = TempoMicrosecondi();
            // The log line shows InBuffer as gathered so far, not just the new bytes.
            ScriviLogRxTxFrame(QStringLiteral("R "), InBuffer);
        }
        // Maps the cable's status to the COM sense (nonzero done, 0 failed): 0 becomes -1 and a
        // failure code becomes 0. RicezioneFallita below then reads both paths alike.
        FtStatus = FtStatus == 0 ? -1 : 0;
    } else {
        int32_t coda = 0;
        FtStatus = d.queued(coda) ? 1 : 0;
        ErrorCom = d.errorFlags();
        ComStat_cbInQue = coda;
        LngRxByte = coda;
        if (FtStatus == 0) {
            errore = d.lastError();
            logFalloCom("ClearCommError Recive", errore);
        }
        if (FtStatus != 0 && LngRxByte > 0) {
            QByteArray letti;
            if (d.read(letti, LngRxByte)) {
                FtStatus = 1;
            } else {
                FtStatus = 0;
                errore = d.lastError();
                logFalloCom("ReadFile Recive", errore);
            }
            ByteLetti = static_cast<int32_t>(letti.size());
            InBuffer.append(letti);
            UltimaRicezione = TempoMicrosecondi();
            ScriviLogRxTxFrame(QStringLiteral("R "), InBuffer);
        }
    }
    RicezioneFallita = FtStatus == 0;
    if (RicezioneFallita)
        ScriviLogRxTx(QStringLiteral("H "), QString::number(errore) + QLatin1Char(' ') + StringaToHex(InBuffer));
    return true;
}

bool ClsComm::CtrlEndRecive() const
{
    // A reply is complete when its header and address match and the buffer holds GetLenMsg + 2
    // bytes: a length of 6 needs 8 bytes. The size > 2 test keeps a 1- or 2-byte buffer from
    // passing.
    return GetByte1Msg(InBuffer) == HeaderRisposta && GetByte2Msg(InBuffer) == IndirizzoPc && InBuffer.size() > 2
        && InBuffer.size() >= GetLenMsg(InBuffer) + 2;
}

bool ClsComm::Silenzio(int periodo_mSec, bool resetta)
{
    const double ora = TempoMicrosecondi();
    // Returns true once the silence deadline has passed, and with resetta sets the next one: 250
    // ms gives now + 250000 µs. Without resetta the deadline stays passed, so later calls return
    // true too.
    if (ora <= ScadenzaSilenzio)
        return false;
    if (resetta)
        ScadenzaSilenzio = ora + 1000.0 * periodo_mSec;
    return true;
}

void ClsComm::AvviaSorveglianza(bool attiva)
{
    if (!attiva) {
        // Never goes below 0, so an extra stop leaves the count at 0.
        Sorveglianze = std::max(0, Sorveglianze - 1);
        return;
    }
    // Only the first watcher moves the silence deadline, and only earlier: a deadline that is
    // already sooner stays.
    if (Sorveglianze++ == 0)
        ScadenzaSilenzio = std::min(ScadenzaSilenzio, TempoMicrosecondi() + 1000.0 * PeriodoSorveglianza_ms);
}

int ClsComm::PeriodoQuiete_ms() const { return SorveglianzaLinea() ? PeriodoSorveglianza_ms : PeriodoKeepAlive_ms; }

bool ClsComm::SendDelay(int periodo_mSec)
{
    const double ora = TempoMicrosecondi();
    if (ora <= ScadenzaSendDelay)
        return false;
    // Passes at most once per period: with 100 ms, a call 40 ms after a pass returns false and a
    // call 120 ms after it passes again.
    ScadenzaSendDelay = ora + 1000.0 * periodo_mSec;
    return true;
}

void ClsComm::LoadWDogSend()
{
    // Armed for the capped reply wait plus the idle gap. CkWDogSend is true until then;
    // UnloadWDogSend ends it at once.
    ScadenzaWDog = TempoMicrosecondi() + std::min(AttesaGlobale_usec, MaxAttesaRisposta_usec) + Idle_usec;
}

void ClsComm::UnloadWDogSend()
{
    ScadenzaWDog = TempoMicrosecondi();
}

bool ClsComm::CkWDogSend() const
{
    return TempoMicrosecondi() < ScadenzaWDog;
}

int16_t ClsComm::NumReSendEffettivo() const
{
    // Capped only when the global wait is stretched above a positive default: NumReSend 5 with a
    // stretched wait gives 2.
    if (AttesaGlobale_usec > AttesaGlobaleDefault_usec && AttesaGlobaleDefault_usec > 0)
        return std::min(NumReSend, MaxReSendAttesaLunga);
    return NumReSend;
}

void ClsComm::TimeCom_RSet()
{
    InizioTimeCom = oraDelGiorno();
}

double ClsComm::TimeCom()
{
    // While the link is closed the clock keeps restarting, so TimeCom reads 0.
    if (!IsOpen())
        InizioTimeCom = oraDelGiorno();
    const double durata = oraDelGiorno() - InizioTimeCom;
    // Both ends are times of day: a connection that went past midnight.
    return durata < 0 ? durata + 1.0 : durata;
}

bool ClsComm::RipristinaAlignErr_EX()
{
    // Sends 31 copies of one frame, a byte every 50 ms, and stops at the first byte that comes
    // back. The port is drained before and after, and the watchdog is rearmed; the result tells
    // whether anything answered.
    AttesaMicrosecondi(50000.0);
    const QByteArray frame = CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_GET_ECO, QByteArray(1, '\x03'));
    const QByteArray raffica = frame.repeated(31);
    InBuffer.clear();
    OutBuffer.clear();
    CleanInputCom();
    CleanOutputCom();
    ScriviLogRxTxFrame(QStringLiteral("T "), raffica);
    PortDriver& d = porta();
    bool risposta = false;
    for (char c : raffica) {
        ByteWitn = d.writeByte(static_cast<uint8_t>(c)) ? 1 : 0;
        AttesaMicrosecondi(50000.0);
        int32_t coda = 0;
        // A failed queue query returns false at once, without draining the port or rearming the
        // watchdog.
        if (!d.queued(coda))
            return false;
        if (UsbCom == 1)
            LngRxByte = coda;
        if (coda > 0) {
            risposta = true;
            break;
        }
    }
    CleanInputCom();
    CleanOutputCom();
    LoadWDogSend();
    return risposta;
}
