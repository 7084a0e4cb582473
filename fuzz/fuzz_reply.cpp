// Bytes on the line: the link holds a port whose far end answers every
// request frame with the next chunk of the input, while the program sends its
// requests with InviaAttendi. This runs the byte-wise receive, the reply check
// (checksum, echo, status, resends, time-outs), the closing and opening of the
// port after a failed request (handle file, keep-alive), the traffic log and
// the dispatcher on whatever arrives.
//
// Input: one flag byte, then chunks. Flag bit 0: expert view (error boxes);
// bits 1..7 pick the first request (a frame, or a procedure that reads
// several replies: correction table, ECU identity, sampled points). A chunk is a header byte h and h & 0x7F
// bytes. With bit 7 of h set the bytes become a reply to the frame just
// written (status, then data) with a correct length and checksum; otherwise
// they go on the line as they are.
//
// Each input starts with a fresh link object on a port that is open and idle,
// as after an opening whose keep-alive was answered. The opening itself runs
// whenever a request fails for good: the link then closes the port, pauses,
// opens it again and sends the keep-alive. Once that keep-alive is answered
// the link is where the input started, so an input ends at its first
// reopening of the port (after the keep-alive's exchange): chunks beyond it
// would replay what another input does from its start, at the cost of two
// handle-file writes and the log lines of each round. After that reopening
// the port is gone, so that the remaining requests of a procedure that sends
// several fail as on a vanished port (the failed opening reads the handle
// file) instead of replaying the reopening. The traffic log is restarted every
// 256 inputs rather than at each one (it only has to stay small).

#include "FuzzSupport.h"

#include "core/CorrectionTable.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/FakePortDriver.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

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
        for (double passo = prossimoPasso(); passo < fine; passo = prossimoPasso()) {
            clock->now = passo;
            processOnce();
        }
        clock->now = std::max(clock->now, fine);
    }
    // The pause between two bytes of a frame: time passes, no step runs.
    void sleepMicros(double us) override { clock->now += us > 0 ? us : 0; }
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
    std::optional<ClsComm> comm; // one per input
    Pompa pompa;
    QByteArray setCom;  // the shipped link settings, read once
    QByteArray scritto; // the frame being written by the link
    QByteArray risposta;
    std::vector<QByteArrayView> blocchi; // the input's chunks, header byte first
    size_t prossimoBlocco = 0;
    int risposteDate = 0; // chunks the far end has put on the line
    Banco()
    {
        porte.com.onWrite = [this](uint8_t b) { scrive(b); };
        // After the first reopening in an input the port is gone: the
        // remaining requests of a procedure fail as on a vanished port
        // instead of replaying the reopening.
        porte.com.onOpen = [this](int) { porte.com.presenti = {0}; };
        pompa.porta = &porte.com;
        pompa.clock = &fuzz::environment().clock;
        setWaiter(&pompa);
        QFile f(PercorsoRoot(QStringLiteral("BIN/SetCom.ini")));
        if (f.open(QIODevice::ReadOnly))
            setCom = f.readAll();
    }
    bool restanoBlocchi() const { return prossimoBlocco < blocchi.size(); }
    // A whole request frame written: the far end answers with the next chunk.
    void scrive(uint8_t b)
    {
        scritto.append(char(b));
        if (scritto.size() < 3 || scritto.size() < uint8_t(scritto[2]) + 2)
            return;
        const uint8_t cmd = GetCmdMsg(scritto);
        scritto.resize(0);
        if (!restanoBlocchi())
            return;
        const QByteArrayView blocco = blocchi[prossimoBlocco++];
        risposta.resize(0);
        if (!blocco.isEmpty() && (uint8_t(blocco[0]) & 0x80)) {
            const QByteArrayView corpo = blocco.sliced(1);
            const QByteArrayView dati = corpo.isEmpty() ? corpo : corpo.sliced(1);
            risposta.append("\x42\x01", 2);
            risposta.append(char(dati.size() + 4));
            risposta.append(char(cmd));
            risposta.append(corpo.isEmpty() ? char(0) : corpo[0]);
            risposta.append(dati);
            risposta.append(char(CalcCheckSum(risposta)));
        } else if (!blocco.isEmpty()) {
            risposta.append(blocco.sliced(1));
        }
        porte.com.peerSend(risposta, 200);
        ++risposteDate;
    }
    // A fresh link object with short waits (time-outs come quickly) on COM1,
    // open and idle. Only the far end's bytes still on their way are dropped
    // from the port.
    ClsComm& nuovoLink()
    {
        ClsComm& c = comm.emplace();
        pompa.comm = &c;
        c.ReadSetComDaTesto(setCom);
        c.UsbCom = 0;
        c.SetComPort(1);
        c.FlagRicercaCom = 255;
        c.MemoDatiCom = false;
        c.NumReSend = 2;
        c.Idle_usec = 2000;
        c.AttesaGlobaleDefault_usec = 20000;
        c.AttesaGlobale_usec = 20000;
        if (porte.com.isOpen())
            porte.com.close();
        const auto apre = std::move(porte.com.onOpen);
        porte.com.open(1);
        porte.com.onOpen = std::move(apre);
        c.nPorta = porte.com.handle();
        c.ComState = ComPronto;
        c.Silenzio(PeriodoKeepAlive_ms, true);
        return c;
    }
    // Back to the state before the run, the port left as the link left it:
    // the link object gone, buffers emptied (the room of ours kept). A run
    // then frees all it allocates, and libFuzzer, which runs an input a
    // second time and looks for leaks whenever a run's mallocs and frees
    // differ in number, runs each input once.
    void riposa()
    {
        comm.reset();
        pompa.comm = nullptr;
        SvuotaCodaRisposte();
        blocchi.clear();
        prossimoBlocco = 0;
        scritto.resize(0);
        risposta.resize(0);
        porte.com.written.resize(0);
        porte.com.writeTimes.clear();
        porte.com.presenti.clear();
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
    // The input's bytes in place: the chunks are views into them.
    const QByteArray in = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (qsizetype i = 1; i < in.size();) {
        const qsizetype n = std::min<qsizetype>((uint8_t(in[i]) & 0x7F) + 1, in.size() - i);
        b.blocchi.push_back(QByteArrayView(in).sliced(i, n));
        i += n;
    }

    AzzeraStatoGestioneComunicazione();
    static unsigned ingressi = 0;
    if (ingressi++ % 256 == 0)
        ApriLogRxTx();
    ClsComm& comm = b.nuovoLink();
    VistaEsperto = in[0] & 1;

    // Requests while the far end has answers left, within a bounded time and
    // up to the first reopening of the port.
    int prossima = uint8_t(in[0]) >> 1;
    const double fine = TempoMicrosecondi() + 5e6;
    const int aperturePrima = b.porte.com.openCalls;
    while (b.restanoBlocchi() && TempoMicrosecondi() < fine && b.porte.com.openCalls == aperturePrima) {
        if (comm.ComState == ComPronto) {
            const int n = prossima++ % 20;
            const int prima = b.risposteDate;
            bool riuscita = false;
            switch (n) {
            case 16: riuscita = LeggiTabellaCorrezione(comm); break;  // four chunks through the queue
            case 17: riuscita = LeggiIdentitaEcu(comm); break;        // identity, or two memory reads
            case 18: riuscita = RichiediPuntiBnz(comm); break;
            case 19: riuscita = RichiediPuntiGas(comm); break;
            default:
                riuscita = InviaAttendi(comm, richiesta(n));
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
    switch (comm.ComState) {
    case ComChiuso: case ComPronto: case ComInvio: case ComAttesaRisposta: case ComErrore: case ComApertura:
        break;
    default:
        std::abort(); // the link never stops by itself
    }
    b.riposa();
    VistaEsperto = false;
    return 0;
}
