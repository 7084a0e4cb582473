// Bytes on the line: the link opens a port whose far end answers every
// request frame with the next chunk of the input, while the program sends its
// requests with InviaAttendi. This runs the byte-wise receive, the reply check
// (checksum, echo, status, resends, time-outs), the traffic log and the
// dispatcher on whatever arrives.
//
// Input: one flag byte, then chunks. Flag bit 0: expert view (error boxes);
// bits 1..7 pick the first request (a frame, or a procedure that reads
// several replies: correction table, ECU identity, sampled points). A chunk is a header byte h and h & 0x7F
// bytes. With bit 7 of h set the bytes become a reply to the frame just
// written (status, then data) with a correct length and checksum; otherwise
// they go on the line as they are.
//
// A request that fails for good makes the link close the port, pause and
// open it again. The second such reopening takes the very path of the first
// (close, pause, open, keep-alive, with every buffer emptied), so an input
// ends at its third opening of the port: chunks beyond it would only replay
// that path, at the cost of two handle-file writes and the log lines of each
// round.

#include "FuzzSupport.h"

#include "core/CorrectionTable.h"
#include "core/Scheduler.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/Firmware.h"
#include "link/FakePortDriver.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"

#include <algorithm>
#include <array>
#include <functional>

namespace {

// The requests the program sends (data as the senders build them).
QByteArray richiesta(int n)
{
    struct R { uint8_t cmd; const char* datiHex; };
    static const std::array<R, 16> tutte{{
        {CMD_READ_MEM1, ""},      {CMD_READ_MEM2, ""},      {CMD_READ_MEM3, ""},
        {CMD_READ_MEM5, ""},      {CMD_READ_ERR, ""},       {CMD_READ_FIRMWARE, ""},
        {CMD_READ_SMPL_BNZ, ""},  {CMD_READ_SMPL_GAS1, ""}, {CMD_READ_TBL_COR, "00"},
        {CMD_READ_MEM_ZONE, "00FFE00006"},                   {CMD_READ_MEM_ZONE, "0000013A01"},
        {CMD_GET_ADR_VAR, ""},    {CMD_READ_DCOL_FL, ""},   {CMD_WRT_MEM2, "0000000000000000000000000000"},
        {CMD_CANC_ERR, ""},       {CMD_WRT_FLASH_END, ""},
    }};
    const R& r = tutte[size_t(n) % tutte.size()];
    return CreaMsg(HeaderRichiesta, IndirizzoEcu, r.cmd, QByteArray::fromHex(r.datiHex));
}

// Steps the link at every wait and then whenever it has work: its clock jumps
// to the link's next deadline (ProssimoPassoLink) or to the next reply byte
// when bytes are work, never sooner than a millisecond after the last step,
// as the program's pump wakes (RisveglioLink). A wait sleeps whole, and a wait
// inside a step (the pause after closing, the pause after each sent byte of a
// keep-alive or a resend) passes at once: the pump arms nothing while a step
// runs, so nothing can happen before it ends.
class Pompa final : public Waiter {
public:
    ClsComm* comm = nullptr;
    FakePortDriver* porta = nullptr;
    fuzz::VirtualClock* clock = nullptr;
    void processOnce() override
    {
        if (inPasso_)
            return;
        inPasso_ = true;
        GestioneComunicazione(*comm);
        inPasso_ = false;
    }
    void waitMicros(double us) override
    {
        const double fine = clock->now + (us > 0 ? us : 0);
        if (inPasso_) {
            clock->now = std::max(clock->now, fine);
            return;
        }
        processOnce();
        while (clock->now < fine) {
            clock->now = std::min(prossimoPasso(), fine);
            processOnce();
        }
    }
    bool waitFor(const std::function<bool()>& fatto, double us) override
    {
        const double fine = clock->now + (us > 0 ? us : 0);
        processOnce();
        for (;;) {
            if (fatto())
                return true;
            if (clock->now >= fine)
                return false;
            clock->now = inPasso_ ? fine : std::min(prossimoPasso(), fine);
            processOnce();
        }
    }

private:
    double prossimoPasso() const
    {
        const PassoLinkAtteso p = ProssimoPassoLink(*comm, clock->now);
        const double prossimo = p.suiByte ? std::min(p.quando, porta->nextReadableAt()) : p.quando;
        return std::max(prossimo, clock->now + 1000.0);
    }
    bool inPasso_ = false;
};

struct Banco {
    FakePorts porte;
    ClsComm comm;
    Pompa pompa;
    QByteArray scritto; // the frame being written by the link
    QList<QByteArray> blocchi;
    int risposteDate = 0; // chunks the far end has put on the line
    Banco()
    {
        porte.com.onWrite = [this](uint8_t b) { scrive(b); };
        pompa.comm = &comm;
        pompa.porta = &porte.com;
        pompa.clock = &fuzz::environment().clock;
        setWaiter(&pompa);
    }
    // A whole request frame written: the far end answers with the next chunk.
    void scrive(uint8_t b)
    {
        scritto.append(char(b));
        if (scritto.size() < 3 || scritto.size() < uint8_t(scritto[2]) + 2)
            return;
        const QByteArray frame = scritto;
        scritto.clear();
        if (blocchi.isEmpty())
            return;
        QByteArray blocco = blocchi.takeFirst();
        if (!blocco.isEmpty() && (uint8_t(blocco[0]) & 0x80)) {
            const QByteArray corpo = blocco.mid(1);
            const QByteArray dati = corpo.mid(1);
            QByteArray r = QByteArray("\x42\x01", 2) + char(dati.size() + 4) + char(GetCmdMsg(frame))
                           + char(corpo.isEmpty() ? 0 : corpo[0]) + dati;
            r.append(char(CalcCheckSum(r)));
            blocco = r;
        } else {
            blocco = blocco.mid(1);
        }
        porte.com.peerSend(blocco, 200);
        ++risposteDate;
    }
    // Back to the state before the first run: port closed, every buffer
    // released. A run then frees all it allocates, and libFuzzer, which runs
    // an input a second time and looks for leaks whenever a run's mallocs and
    // frees differ in number, runs each input once.
    void riposa()
    {
        if (comm.IsOpen())
            comm.CloseComPort();
        SvuotaCodaRisposte();
        blocchi = {};
        scritto = {};
        comm.InBuffer = {};
        comm.OutBuffer = {};
        comm.BufferRxUsb = {};
        porte.com.written = {};
        std::vector<double>().swap(porte.com.writeTimes);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::environment();
    static Banco* banco = new Banco;
    if (size < 1 || size > 4096)
        return 0;
    Banco& b = *banco;
    const QByteArray in = fuzz::bytes(data, size);
    for (qsizetype i = 1; i < in.size();) {
        const int n = uint8_t(in[i]) & 0x7F;
        b.blocchi.append(in.mid(i, n + 1));
        i += n + 1;
    }

    // A fresh link on COM1 with short waits, so that time-outs come quickly.
    AzzeraStatoGestioneComunicazione();
    ApriLogRxTx();
    b.scritto.clear();
    b.comm.ReadSetCom();
    b.comm.UsbCom = 0;
    b.comm.SetComPort(1);
    b.comm.FlagRicercaCom = 255;
    b.comm.MemoDatiCom = false;
    b.comm.NumReSend = 2;
    b.comm.Idle_usec = 2000;
    b.comm.AttesaGlobaleDefault_usec = 20000;
    b.comm.AttesaGlobale_usec = 20000;
    b.comm.ComState = ComApertura;
    VistaEsperto = in[0] & 1;

    // Requests while the far end has answers left, within a bounded time and
    // up to the third opening of the port.
    int prossima = uint8_t(in[0]) >> 1;
    const double fine = TempoMicrosecondi() + 5e6;
    const int aperturePrima = b.porte.com.openCalls;
    while (!b.blocchi.isEmpty() && TempoMicrosecondi() < fine && b.porte.com.openCalls - aperturePrima < 3) {
        if (b.comm.ComState == ComPronto) {
            const int n = prossima++ % 20;
            const int prima = b.risposteDate;
            bool riuscita = false;
            switch (n) {
            case 16: riuscita = LeggiTabellaCorrezione(b.comm); break;  // four chunks through the queue
            case 17: riuscita = LeggiIdentitaEcu(b.comm); break;        // identity, or two memory reads
            case 18: riuscita = RichiediPuntiBnz(b.comm); break;
            case 19: riuscita = RichiediPuntiGas(b.comm); break;
            default:
                riuscita = InviaAttendi(b.comm, richiesta(n));
                EstraiCodaRisposte();
            }
            // Success means the replies came: never without anything on the line.
            if (riuscita && b.risposteDate == prima)
                std::abort();
        } else {
            AttesaMicrosecondi(1000);
        }
    }
    AttesaMicrosecondi(50000);
    switch (b.comm.ComState) {
    case ComChiuso: case ComPronto: case ComInvio: case ComAttesaRisposta: case ComErrore: case ComApertura:
        break;
    default:
        std::abort(); // the link never stops by itself
    }
    b.riposa();
    ChiudiLogRxTx();
    VistaEsperto = false;
    return 0;
}
