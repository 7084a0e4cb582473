// The signal viewer's figures, each beside its target:
//   (a) the full redraw of 8 channels at 20 s a division over a recording of
//       1,000,000 samples (26 ms apart) with the slider at the start, the
//       middle and the end, beside the same redraw over 1,000 samples;
//   (b) the memory of that buffer beside 1,000,000 x sizeof(DatiRealTime);
//   (c) the live segment with 10 and with 2,400 samples in the buffer;
//   (d) the live poll rate against the simulated ECU paced at 38400 baud,
//       beside the wire-limited rate;
//   (e) the CPU of the program's thread while the viewer records live.
//
//   build/bench/viewer_bench [seconds of live recording] [figures]
//
// seconds: 10 by default; figures: the letters of the figures to run, all
// by default ("de" runs the live recording alone, to repeat it in a loop).

#include "core/Records.h"
#include "core/ScaleSettings.h"
#include "ecusim/EcuSimPty.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/RisveglioLink.h"
#include "link/TrafficLog.h"
#include "util/Clock.h"
#include "util/Paths.h"
#include "viewer/FrmView.h"
#include "viewer/TracceView.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <functional>
#include <thread>
#include <vector>

namespace {

double oraMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double misura(int volte, const std::function<void()>& f)
{
    std::vector<double> t;
    for (int i = 0; i < volte; ++i) {
        const double t0 = oraMs();
        f();
        t.push_back(oraMs() - t0);
    }
    return mediana(t);
}

long picoMemoriaKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& r : f.readAll().split('\n'))
        if (r.startsWith("VmHWM:"))
            return r.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A recording with every channel moving, 26 ms a sample unless told.
void riempi(CampioniView& b, size_t n, double passoMs = 26.0)
{
    b.BufferCampioni.assign(n, DatiRealTime{});
    for (size_t i = 0; i < n; ++i) {
        DatiRealTime& d = b.BufferCampioni[i];
        const double f = double(i % 977) / 977.0;
        d.TimeMs = 1000.0 + passoMs * double(i);
        for (size_t c = 0; c < 8; ++c) {
            d.TempiInj1[c] = 3 + 2 * f;
            d.TempiInjBnz[c] = 4 + 6 * f;
            d.TempiInjGasAgg[c] = 1 + f;
        }
        d.Giri = int32_t(800 + 3000 * f);
        d.Vacuum = 300 + 500 * f;
        d.PressVap = 1000 + 800 * f;
        d.Lambda = 0.1 + 0.8 * f;
        d.TempGas = int16_t(20 + 40 * f);
        d.TempVap = int16_t(30 + 50 * f);
    }
}

void figuraRedraw()
{
    const double sec = 20.0;
    const double schermo = 6080.0 * sec;
    CanaliView canali;
    ImmagineTracce img;
    auto misuraSu = [&](size_t n, double passoMs, double frazione) {
        CampioniView b;
        riempi(b, n, passoMs);
        const double span = b.BufferCampioni.back().TimeMs - b.BufferCampioni.front().TimeMs;
        const double pos = std::max(0.0, (span - schermo) * frazione);
        return misura(31, [&] { DrawLinee(b, pos, canali, sec, img); });
    };
    // The long recording's length is the only thing its redraw must not
    // pay for: beside it, a recording at the same pace just one screen long
    // (the same screen, 4,700 samples on it). For reference, 1,000 samples
    // at that pace fill only a fifth of the screen (26 of 121.6 s), and
    // 1,000 samples spread over the whole screen (126 ms apart) give the
    // same columns to paint with a fifth of the samples. The redraw reads
    // every sample it draws (their values and the cursor's tables), so its
    // cost follows the samples on the screen: beside 1,000 of them, 4,700
    // cost more whatever the picture's columns cost.
    std::printf("(a) full redraw, 8 channels, 20 s/div, image of the trace area (median of 31)\n");
    const size_t unoSchermo = size_t(schermo / 26.0) + 2;
    const double schermoPieno = misuraSu(unoSchermo, 26.0, 0.0);
    const double quinto = misuraSu(1'000, 26.0, 0.0);
    const double largo = misuraSu(1'000, 126.0, 0.0);
    std::printf("    one screen long (%zu samples, 26 ms apart) %.3f ms; 1,000 samples 26 ms apart (a fifth of the"
                " screen) %.3f ms; 1,000 samples 126 ms apart (the whole screen) %.3f ms\n",
                unoSchermo, schermoPieno, quinto, largo);
    const char* nomi[3] = {"start", "middle", "end"};
    const double frazioni[3] = {0.0, 0.5, 1.0};
    for (int i = 0; i < 3; ++i) {
        const double grande = misuraSu(1'000'000, 26.0, frazioni[i]);
        std::printf("    slider at the %-6s: 1,000,000 samples %.3f ms (target <= 16 ms): ratio %.2f to one screen"
                    " long (target within 1.20); %.2f to the fifth, %.2f to the spread 1,000\n",
                    nomi[i], grande, grande / schermoPieno, grande / quinto, grande / largo);
    }
    std::printf("    the target is the ratio to one screen long: beside 1,000 samples the redraw reads 4,700 on the"
                " same screen, and it reads every sample it draws\n");
}

void figuraMemoria()
{
    const long prima = picoMemoriaKb();
    {
        CampioniView b;
        riempi(b, 1'000'000);
        const long dopo = picoMemoriaKb();
        const double atteso = 1e6 * double(sizeof(DatiRealTime)) / 1024.0;
        std::printf("(b) buffer of 1,000,000 samples: peak memory +%ld KiB beside 1,000,000 x %zu bytes = %.0f KiB:"
                    " overhead %.1f%% (target <= 25%%)\n",
                    dopo - prima, sizeof(DatiRealTime), atteso, 100.0 * (double(dopo - prima) - atteso) / atteso);
    }
}

void figuraSegmentoLive()
{
    CanaliView canali;
    ImmagineTracce img;
    CampioniView b;
    b.AvviaLive();
    for (int i = 0; i <= UltimoIndiceLive; ++i)
        b.BufferCampioni[size_t(i)].TimeMs = 1000.0 + 26.0 * i;
    auto costo = [&](int32_t n) {
        return misura(20001, [&] {
            int32_t m = n;
            DisegnaUltimoCampione(b, m, canali, 20.0, img); // 2,400 samples stay on the screen
        });
    };
    const double dieci = costo(10);
    const double pieno = costo(UltimoIndiceLive - 1);
    std::printf("(c) live segment: %.4f ms with 10 samples, %.4f ms with 2,400 (targets <= 0.2 ms each, equal"
                " within 10%%: ratio %.2f)\n",
                dieci, pieno, pieno / dieci);
}

// Times the program's thread went to sleep and was woken (voluntary
// context switches): on a virtual machine each costs more than the work
// done between two.
long risvegliThread()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

double cpuThreadSecondi()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void figuraLive(int secondi)
{
    QTemporaryDir radice;
    PathRoot = radice.path();
    const QString dati = QStringLiteral(VT_DATA_DIR);
    for (const char* d : {"BIN", "LNG", "SAMPLES"})
        QDir(radice.path()).mkpath(QString::fromLatin1(d));
    QFile::copy(dati + QStringLiteral("/LNG/OsciConfig.ini"), radice.filePath(QStringLiteral("LNG/OsciConfig.ini")));
    EcuSimPty ecu;
    if (!ecu.avvia(QDir(radice.path()).filePath(QStringLiteral("BIN/COM1")))) {
        std::printf("(d) (e) no simulated ECU on a pseudo-terminal\n");
        return;
    }
    ecu.conSim([](EcuSim& s) {
        s.baud = 38400;
        return 0;
    });
    ImpostaDefaultConfigScale();
    ClsComm comm;
    comm.ReadSetCom();
    comm.UsbCom = 0;
    comm.SetComPort(1);
    comm.FlagRicercaCom = 255;
    comm.MemoDatiCom = false;
    // No idle wait before reading the reply: the rate is then the wire's and
    // the program's own. Without "[Idle_usec]" in the link settings file the
    // link keeps 100 ms of quiet after every request and reads nothing
    // before it, so that each poll takes at least 100 ms whatever the wire.
    comm.Idle_usec = 0;
    ObjComm = &comm;
    ApriLogRxTx();
    // The main window's link pump, as it runs while the viewer is open: it
    // wakes on the port's bytes and the link's deadlines.
    QTimer pompa;
    pompa.setInterval(1);
    RisveglioLink sveglia(
        &pompa, [&] { return &comm; }, [&](double ora) { return ProssimoPassoLink(comm, ora); },
        [&] { GestioneComunicazione(comm); });
    pompa.start();
    for (int i = 0; i < 3000 && comm.ComState != ComPronto; ++i)
        AttesaMicrosecondi(1000);
    if (comm.ComState != ComPronto) {
        std::printf("(d) (e) the simulated ECU did not answer\n");
        return;
    }
    {
        FrmView w(nullptr);
        w.show();
        // The steady recording: from the third request after the opening on.
        // A request whose bytes come more than 50 ms apart is dropped by the
        // simulated ECU and costs the link's 4 s reply wait: the figures
        // below say how often that happened and how long the opening took.
        auto richiesteOra = [&] { return ecu.conSim([](EcuSim& s) { return s.richieste(CMD_READ_MEM1); }); };
        const int aperta = richiesteOra();
        const double limite = oraMs() + 10000;
        while (richiesteOra() < aperta + 3 && oraMs() < limite)
            AttesaMicrosecondi(10000);
        const double apertura = oraMs() - (limite - 10000);
        const int interrottePrima = ecu.conSim([](EcuSim& s) { return s.richiesteInterrotte(); });
        // The longest stretch without a new request, watched from a thread
        // of its own (the program's thread, whose CPU is measured, is left
        // alone).
        std::atomic<bool> osserva{true};
        std::atomic<double> buco{0};
        std::thread osservatore([&] {
            int n = richiesteOra();
            double ultima = oraMs();
            while (osserva) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const int m = richiesteOra();
                const double t = oraMs();
                if (m != n) {
                    n = m;
                    ultima = t;
                }
                buco = std::max(buco.load(), t - ultima);
            }
        });
        const int prima = richiesteOra();
        const double cpu0 = cpuThreadSecondi();
        const long sonni0 = risvegliThread();
        const double t0 = oraMs();
        QEventLoop loop;
        QTimer::singleShot(secondi * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double reale = (oraMs() - t0) / 1000.0;
        const double cpu = cpuThreadSecondi() - cpu0;
        const long sonni = risvegliThread() - sonni0;
        const int richieste = richiesteOra() - prima;
        osserva = false;
        osservatore.join();
        const int interrotte = ecu.conSim([](EcuSim& s) { return s.richiesteInterrotte(); }) - interrottePrima;
        const double filo = 5 * (10.0 / 38400 + comm.AttesaByteTx_usec / 1e6) + 91 * 10.0 / 38400;
        const double rate = richieste / reale;
        std::printf("(d) live poll: %.1f samples/s beside the wire-limited %.1f/s (%.1f ms a sample): %.0f%%"
                    " (target >= 90%%)\n",
                    rate, 1.0 / filo, filo * 1000.0, 100.0 * rate * filo);
        std::printf("    longest stretch without a request %.0f ms; requests cut short by a pause between their bytes"
                    " %d; the opening took %.0f ms to its third request\n",
                    buco.load(), interrotte, apertura);
        std::printf("(e) CPU of the program's thread while recording live: %.1f%% of one core (target <= 3%%);"
                    " %.1f wake-ups a sample\n",
                    100.0 * cpu / reale, richieste > 0 ? double(sonni) / richieste : 0.0);
        w.acquisizione->Abilita(false);
    }
    pompa.stop();
    ObjComm = nullptr;
    ChiudiLogRxTx();
    comm.CloseComPort();
    ecu.ferma();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int secondi = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const QByteArray figure = argc > 2 ? QByteArray(argv[2]) : QByteArray("abcde");
    if (figure.contains('b'))
        figuraMemoria();
    if (figure.contains('a'))
        figuraRedraw();
    if (figure.contains('c'))
        figuraSegmentoLive();
    if (figure.contains('d') || figure.contains('e'))
        figuraLive(secondi);
    return 0;
}
