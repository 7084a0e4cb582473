// The viewer's recording files, each figure beside `wc -l` on the same file
// measured in the same run (the ratio is the target, so a loaded machine
// slows both sides alike):
//   (a) a 100 MB traffic log (the lines of a short live run of the viewer
//       against the simulated ECU, repeated with rising times) opened in the
//       viewer and stepped through window by window, loading only (no
//       drawing): target >= 0.3 x the `wc -l` throughput;
//   (b) the peak memory of (a) above the idle viewer: the log is held one
//       window at a time, target < 100 MB whatever its size;
//   (c) a 100 MB text sample file loaded whole: target >= 0.15 x;
//   (d) the log saved as "*.vfl" (the copy and its cleaning) to a new name:
//       target >= 0.3 x; and the same save replacing an existing file, which
//       waits for the copy to reach the disk before its rename.
// Each figure is the best of a few runs, the files in the page cache.
//
//   build/bench/viewer_files_bench [MB]   (100 by default)

#include "core/ScaleSettings.h"
#include "ecusim/EcuSimPty.h"
#include "link/ClsComm.h"
#include "link/LinkStateMachine.h"
#include "link/TrafficLog.h"
#include "util/Clock.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"
#include "viewer/FrmView.h"
#include "viewer/RegistrazioniView.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <ctime>
#include <vector>

namespace {

double oraS()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Wall time and CPU time (this process and the children it waited for).
struct Tempo {
    double reale = 1e300;
    double cpu = 1e300;
};

double cpuS()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    rusage figli{};
    getrusage(RUSAGE_CHILDREN, &figli);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9 + double(figli.ru_utime.tv_sec + figli.ru_stime.tv_sec) +
           double(figli.ru_utime.tv_usec + figli.ru_stime.tv_usec) / 1e6;
}

// Best (shortest) of n runs, each time on its own.
Tempo migliore(int n, const std::function<void()>& f)
{
    Tempo m;
    for (int i = 0; i < n; ++i) {
        const double t0 = oraS(), c0 = cpuS();
        f();
        m.reale = std::min(m.reale, oraS() - t0);
        m.cpu = std::min(m.cpu, cpuS() - c0);
    }
    return m;
}

long memoriaKb(const char* chiave)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& r : f.readAll().split('\n'))
        if (r.startsWith(chiave))
            return r.mid(int(qstrlen(chiave))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts the peak (VmHWM) again from the current resident size.
bool azzeraPicco()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

Tempo secondiWc(const QString& file)
{
    return migliore(5, [&] {
        QProcess p;
        p.start(QStringLiteral("wc"), {QStringLiteral("-l"), file});
        p.waitForFinished(-1);
    });
}

// The traffic log of a short live run of the viewer against the simulated
// ECU on a pseudo-terminal (its header and its live-data polls).
QByteArray registraRun(const QString& radice, double secondi)
{
    EcuSimPty ecu;
    if (!ecu.avvia(QDir(radice).filePath(QStringLiteral("BIN/COM1"))))
        return {};
    ImpostaDefaultConfigScale();
    ClsComm comm;
    comm.ReadSetCom();
    comm.UsbCom = 0;
    comm.SetComPort(1);
    comm.FlagRicercaCom = 255;
    comm.MemoDatiCom = false;
    comm.Idle_usec = 0;
    ObjComm = &comm;
    ApriLogRxTx();
    QTimer pompa;
    pompa.setTimerType(Qt::PreciseTimer);
    pompa.setInterval(1);
    QObject::connect(&pompa, &QTimer::timeout, [&] { GestioneComunicazione(comm); });
    pompa.start();
    for (int i = 0; i < 3000 && comm.ComState != ComPronto; ++i)
        AttesaMicrosecondi(1000);
    if (comm.ComState == ComPronto) {
        FrmView w(nullptr);
        w.show();
        QEventLoop loop;
        QTimer::singleShot(int(secondi * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        w.acquisizione->Abilita(false);
    }
    pompa.stop();
    ObjComm = nullptr;
    ChiudiLogRxTx();
    comm.CloseComPort();
    ecu.ferma();
    QFile f(QDir(radice).filePath(QStringLiteral("BIN/RxTx.TXT")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Time (ms) at the start of a quoted log line, -1 when it has none.
qint64 tempoRiga(QByteArrayView r, qsizetype* fine)
{
    if (r.size() < 3 || r[0] != '"')
        return -1;
    qsizetype i = 1;
    qint64 v = 0;
    while (i < r.size() && r[i] >= '0' && r[i] <= '9')
        v = v * 10 + (r[i++] - '0');
    if (i == 1 || i >= r.size() || r[i] != ' ')
        return -1;
    *fine = i;
    return v;
}

// The run's header once, then its traffic again and again with rising times
// until the file holds `byte` bytes.
bool scriviLog(const QString& percorso, const QByteArray& run, qint64 byte)
{
    const QList<QByteArray> righe = run.split('\n');
    qsizetype primaT = -1;
    for (qsizetype i = 0; i < righe.size() && primaT < 0; ++i)
        if (righe[i].contains(" T 41"))
            primaT = i > 0 && !righe[i - 1].contains(' ') ? i - 1 : i;
    if (primaT < 0)
        return false;
    qint64 t0 = -1, t1 = -1;
    for (qsizetype i = primaT; i < righe.size(); ++i) {
        qsizetype f = 0;
        const qint64 t = tempoRiga(righe[i], &f);
        if (t >= 0) {
            t0 = t0 < 0 ? t : t0;
            t1 = t;
        }
    }
    const qint64 passo = t1 - t0 + 20;
    QFile out(percorso);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray blocco;
    for (qsizetype i = 0; i < primaT; ++i)
        blocco += righe[i] + '\n';
    qint64 scritti = 0;
    for (qint64 giro = 0; scritti < byte; ++giro) {
        for (qsizetype i = primaT; i < righe.size(); ++i) {
            if (righe[i].isEmpty())
                continue;
            qsizetype f = 0;
            const qint64 t = tempoRiga(righe[i], &f);
            if (t >= 0)
                blocco += '"' + QByteArray::number(t + giro * passo) + righe[i].mid(f) + '\n';
            else
                blocco += righe[i] + '\n';
        }
        if (blocco.size() > (1 << 20)) {
            scritti += out.write(blocco);
            blocco.clear();
        }
    }
    out.write(blocco);
    return true;
}

// A text sample file: a heading, then a time step and a sample line in turn.
bool scriviTesto(const QString& percorso, qint64 byte)
{
    QFile out(percorso);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray blocco = "Inj1 | Bnz | Inj3 | GasAgg | Rpm | PressVap | Vacuum | Lambda | Sens | TempVap | TempGas | Supply\r\n";
    qint64 scritti = 0;
    for (qint64 i = 0; scritti < byte; ++i) {
        const int f = int(i % 997);
        blocco += "> " + QByteArray::number(20 + i % 13) + "\r\n";
        blocco += QByteArray::number(2500 + f) + " | " + QByteArray::number(3100 + 2 * f) + " | " +
                  QByteArray::number(i % 7) + " | " + QByteArray::number(400 + f / 3) + " | " +
                  QByteArray::number(800 + 3 * f) + " | " + QByteArray::number(1200 + f) + " | " +
                  QByteArray::number(300 + f / 2) + " | " + QByteArray::number(100 + f % 800) + " | " +
                  QByteArray::number(f % 256) + " | " + QByteArray::number(40 + f % 50) + " | " +
                  QByteArray::number(25 + f % 30) + " | " +
                  NumeroSistemaToString(12.0 + double(f % 40) / 10.0).toLatin1() + "\r\n";
        if (blocco.size() > (1 << 20)) {
            scritti += out.write(blocco);
            blocco.clear();
        }
    }
    out.write(blocco);
    return true;
}

// The figure beside wc -l, on the wall clock and on the CPU clock (the
// machine's other load slows the wall clock of both sides, not always alike).
// A figure without a target (obiettivo 0) is shown for comparison only.
void stampa(const char* cosa, qint64 byte, Tempo t, Tempo wc, double obiettivo)
{
    const double mb = double(byte) / 1e6;
    const double ratio = wc.reale / t.reale, ratioCpu = wc.cpu / t.cpu;
    if (obiettivo <= 0) {
        std::printf("%s: %.0f MB/s beside wc -l %.0f MB/s: ratio %.2f (no target); CPU time: %.0f MB/s beside"
                    " %.0f MB/s: ratio %.2f\n",
                    cosa, mb / t.reale, mb / wc.reale, ratio, mb / t.cpu, mb / wc.cpu, ratioCpu);
        return;
    }
    std::printf("%s: %.0f MB/s beside wc -l %.0f MB/s: ratio %.2f (target >= %.2f) %s;"
                " CPU time: %.0f MB/s beside %.0f MB/s: ratio %.2f %s\n",
                cosa, mb / t.reale, mb / wc.reale, ratio, obiettivo, ratio >= obiettivo ? "ok" : "MISSED",
                mb / t.cpu, mb / wc.cpu, ratioCpu, ratioCpu >= obiettivo ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 byte = (argc > 1 ? std::max(1, std::atoi(argv[1])) : 100) * qint64(1000000);

    QTemporaryDir radice;
    PathRoot = radice.path();
    for (const char* d : {"BIN", "LNG", "SAMPLES"})
        QDir(radice.path()).mkpath(QString::fromLatin1(d));
    QFile::copy(QStringLiteral(VT_DATA_DIR "/LNG/OsciConfig.ini"),
                radice.filePath(QStringLiteral("LNG/OsciConfig.ini")));
    const QByteArray run = registraRun(radice.path(), 2.0);
    const QString log = radice.filePath(QStringLiteral("SAMPLES/run.vfl"));
    const QString testo = radice.filePath(QStringLiteral("SAMPLES/campioni.txt"));
    if (!scriviLog(log, run, byte)) {
        std::printf("no live-data run against the simulated ECU: nothing measured\n");
        return 1;
    }
    const QByteArray solo = qgetenv("VT_BENCH_SOLO"); // a, c or d: that figure alone (for a profiler)
    if (solo != "a" && solo != "d" && !scriviTesto(testo, byte)) {
        std::printf("cannot write %s\n", qPrintable(testo));
        return 1;
    }
    const qint64 byteLog = QFileInfo(log).size(), byteTesto = QFileInfo(testo).size();
    const QString piccolo = radice.filePath(QStringLiteral("SAMPLES/piccolo.vfl"));
    {
        QFile in(log), out(piccolo);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return 1;
        QByteArray inizio = in.read(20000);
        inizio.truncate(inizio.lastIndexOf("\r\n") + 2);
        out.write(inizio);
    }

    ClsComm comm;
    comm.ComState = ComFermo;
    ObjComm = &comm;
    {
        FrmView w(nullptr);
        // (a) and (b): open, then every window in turn.
        size_t campioni = 0;
        int finestre = 0;
        auto apriLog = [&] {
            campioni = 0;
            finestre = 0;
            w.CaricaFileView(piccolo, 0); // another log first: the big one opens at its first window
            bool ok = w.CaricaFileView(log, 0);
            while (ok) {
                campioni += w.campioni.BufferCampioni.size();
                ++finestre;
                if (!w.CmdSeekNext->isEnabled())
                    break;
                ok = w.CaricaFileView(log, +1);
            }
        };
        if (solo == "a") {
            for (int i = 0; i < 5; ++i)
                apriLog();
            return 0;
        }
        if (solo == "c") {
            for (int i = 0; i < 4; ++i)
                w.CaricaFileView(testo, 0);
            return 0;
        }
        if (solo == "d" || solo == "e") { // e: replacing the last copy
            QString e;
            const QString copia = radice.filePath(QStringLiteral("SAMPLES/copia.vfl"));
            for (int i = 0; i < 20; ++i) {
                if (solo == "d")
                    QFile::remove(copia);
                SalvaCopiaView(log, copia, QString(), &e);
            }
            return 0;
        }
        w.campioni.BufferCampioni.assign(1, DatiRealTime{});
        const long inattivo = memoriaKb("VmRSS:");
        const bool picco = azzeraPicco();
        const Tempo tLog = migliore(3, apriLog);
        const long massimo = memoriaKb("VmHWM:");
        const Tempo wcLog = secondiWc(log);
        std::printf("traffic log of %.1f MB (%d windows, %zu samples)\n", double(byteLog) / 1e6, finestre, campioni);
        stampa("(a) open and step through every window", byteLog, tLog, wcLog, 0.3);
        if (picco)
            std::printf("(b) peak memory while stepping: +%.1f MB above the idle viewer (target < 100 MB) %s\n",
                        double(massimo - inattivo) / 1024.0, massimo - inattivo < 100 * 1024 ? "ok" : "MISSED");
        else
            std::printf("(b) peak memory: /proc/self/clear_refs not writable, not measured\n");

        // (c) the text file, whole: the first load fills a buffer the
        // process never had; a reload (or the next file) reuses its room.
        std::vector<DatiRealTime>().swap(w.campioni.BufferCampioni);
        w.campioni.BufferCampioni.assign(1, DatiRealTime{});
        const Tempo tPrimo = migliore(1, [&] { w.CaricaFileView(testo, 0); });
        const size_t nTesto = w.campioni.BufferCampioni.size();
        const Tempo tTesto = migliore(3, [&] { w.CaricaFileView(testo, 0); });
        const Tempo wcTesto = secondiWc(testo);
        std::printf("text sample file of %.1f MB (%zu samples, %.0f MB of samples)\n", double(byteTesto) / 1e6,
                    nTesto, double(nTesto * sizeof(DatiRealTime)) / 1e6);
        stampa("(c) load the whole text file (reload)", byteTesto, tTesto, wcTesto, 0.15);
        stampa("    first load, into a new buffer", byteTesto, tPrimo, wcTesto, 0.15);
        std::vector<DatiRealTime>().swap(w.campioni.BufferCampioni);
        w.campioni.BufferCampioni.assign(1, DatiRealTime{});
        {
            // What memory the process never had costs here, as a peer of the first load.
            const size_t n = nTesto * sizeof(DatiRealTime);
            const Tempo t = migliore(1, [&] {
                std::vector<char> nuova(n);
                volatile char c = nuova[n / 2];
                (void)c;
            });
            std::printf("    (peer: filling %.0f MB of new memory takes %.2f s here, the first load %.2f s)\n",
                        double(n) / 1e6, t.reale, tPrimo.reale);
        }

        // (d) the save of the log as a cleaned "*.vfl", each run to a new
        // file (deleting the last run's 100 MB is no part of a save).
        int n = 0;
        auto nuovo = [&](const char* nome) {
            return radice.filePath(QStringLiteral("SAMPLES/%1%2.vfl").arg(QLatin1String(nome)).arg(++n));
        };
        QStringList copie;
        QString errore;
        bool salvato = true;
        const Tempo tSalva = migliore(3, [&] {
            copie << nuovo("copia");
            salvato = salvato && SalvaCopiaView(log, copie.last(), PercorsoRoot(QStringLiteral("BIN/RxTx.TXT")), &errore);
        });
        std::printf("saved copy: %.1f MB after cleaning%s\n", double(QFileInfo(copie.last()).size()) / 1e6,
                    salvato ? "" : " (the save FAILED)");
        stampa("(d) save the log as *.vfl with the cleaning, to a new file", byteLog, tSalva, wcLog, 0.3);
        // Each run replaces the copy of the run before.
        const QString sostituita = copie.last();
        const Tempo tSostituisce = migliore(3, [&] {
            salvato = salvato && SalvaCopiaView(log, sostituita, PercorsoRoot(QStringLiteral("BIN/RxTx.TXT")), &errore);
        });
        stampa("    the same save replacing an existing file (synced before the rename)", byteLog, tSostituisce, wcLog,
               0.0);
        if (!salvato)
            std::printf("    (a save FAILED: %s)\n", qPrintable(errore));
        const Tempo tCp = migliore(3, [&] {
            copie << nuovo("cp");
            QProcess p;
            p.start(QStringLiteral("cp"), {log, copie.last()});
            p.waitForFinished(-1);
        });
        // The save that replaces a file syncs its copy to the disk before the
        // rename: a copy that does the same is its floor.
        const Tempo tSync = migliore(3, [&] {
            copie << nuovo("dd");
            QProcess p;
            p.start(QStringLiteral("dd"), {QStringLiteral("if=") + log, QStringLiteral("of=") + copie.last(),
                                           QStringLiteral("bs=1M"), QStringLiteral("conv=fdatasync"),
                                           QStringLiteral("status=none")});
            p.waitForFinished(-1);
        });
        for (const QString& c : copie)
            QFile::remove(c);
        std::printf("    (peer: cp of the same file %.0f MB/s, the save to a new file %.2f x cp)\n",
                    double(byteLog) / 1e6 / tCp.reale, tCp.reale / tSalva.reale);
        std::printf("    (peer: a copy synced to the disk, dd conv=fdatasync, %.0f MB/s, the replacing save %.2f x"
                    " that)\n",
                    double(byteLog) / 1e6 / tSync.reale, tSync.reale / tSostituisce.reale);
    }
    ObjComm = nullptr;
    return 0;
}
