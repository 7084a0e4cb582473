// The link on a pseudo-terminal against the simulated ECU paced at 38400 baud:
// the time of one live-data request beside the wire time of its bytes, and
// the CPU time the link's thread spends per minute of polling.

#include "ecusim/EcuSimPty.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "util/Clock.h"
#include "util/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

constexpr double Baud = 38400;
constexpr int RichiestaByte = 5;       // 41 02 03 0C 4C
constexpr int RispostaByte = 85 + 6;   // header, address, length, command, status, data, checksum

double cpuThreadSecondi()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The link connected to the simulated ECU on BIN/COM1 of a private tree.
struct Banco {
    QTemporaryDir radice;
    EcuSimPty ecu;
    ClsComm comm;
    QTimer pompa;
    bool pronto = false;

    Banco()
    {
        PathRoot = radice.path();
        QDir(radice.path()).mkpath(QStringLiteral("BIN"));
        if (!ecu.avvia(QDir(radice.path()).filePath(QStringLiteral("BIN/COM1"))))
            return;
        ecu.conSim([](EcuSim& s) { s.baud = int(Baud); });
        comm.ReadSetCom();
        comm.UsbCom = 0;
        comm.SetComPort(1);
        comm.FlagRicercaCom = 255;
        comm.MemoDatiCom = false;
        pompa.setInterval(1);
        QObject::connect(&pompa, &QTimer::timeout, [this] { GestioneComunicazione(comm); });
        pompa.start();
        for (int i = 0; i < 3000 && comm.ComState != ComPronto; ++i)
            AttesaMicrosecondi(1000);
        pronto = comm.ComState == ComPronto;
    }
    ~Banco()
    {
        pompa.stop();
        comm.CloseComPort();
        ecu.ferma();
    }
};

QCoreApplication& app()
{
    static int argc = 1;
    static char nome[] = "link_bench";
    static char* argv[] = {nome, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

void BM_RichiestaDatiRealTime(benchmark::State& state)
{
    app();
    Banco b;
    if (!b.pronto) {
        state.SkipWithError("no link to the simulated ECU");
        return;
    }
    const QByteArray msg = CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM1, {});
    int fallite = 0;
    for (auto _ : state)
        fallite += !InviaAttendi(b.comm, msg);
    const double filo = (RichiestaByte + RispostaByte) * 10.0 / Baud;
    state.counters["wire_ms"] = filo * 1000.0;
    state.counters["byte_pause_ms"] = RichiestaByte * b.comm.AttesaByteTx_usec / 1000.0;
    state.counters["idle_ms"] = b.comm.Idle_usec / 1000.0;
    state.counters["failed"] = fallite;
}
BENCHMARK(BM_RichiestaDatiRealTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Live data every 70 ms (every 5th tick of the 14 ms scheduler) for a few
// seconds; the link thread's CPU time extrapolated to one minute.
void BM_CpuPerMinutoDiPolling(benchmark::State& state)
{
    app();
    Banco b;
    if (!b.pronto) {
        state.SkipWithError("no link to the simulated ECU");
        return;
    }
    const QByteArray msg = CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM1, {});
    const double durata_s = double(state.range(0));
    for (auto _ : state) {
        const double cpu0 = cpuThreadSecondi();
        const double t0 = TempoMicrosecondi();
        int richieste = 0;
        while (TempoMicrosecondi() - t0 < durata_s * 1e6) {
            const double prossima = TempoMicrosecondi() + 70'000;
            InviaAttendi(b.comm, msg);
            ++richieste;
            const double resto = prossima - TempoMicrosecondi();
            if (resto > 0)
                AttesaMicrosecondi(resto);
        }
        const double reale = (TempoMicrosecondi() - t0) / 1e6;
        const double cpu = cpuThreadSecondi() - cpu0;
        state.counters["cpu_s_per_min"] = cpu / reale * 60.0;
        state.counters["cpu_percent"] = cpu / reale * 100.0;
        state.counters["requests_per_s"] = richieste / reale;
    }
}
BENCHMARK(BM_CpuPerMinutoDiPolling)->Arg(5)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
