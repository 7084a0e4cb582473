// The real program, headless, in its own copy of the installation tree,
// against the simulated ECU on a pseudo-terminal. Everything is judged from
// the traffic log "BIN/RxTx.TXT", the program's exit and its message boxes
// (which a headless run writes to stderr).

#include "link/PortDriver.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char nome[] = "programma_test";
    static char* argv[] = {nome, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

void CopiaAlbero(const QString& da, const QString& a)
{
    QDir().mkpath(a);
    for (const QFileInfo& fi : QDir(da).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dest = QDir(a).filePath(fi.fileName());
        if (fi.isDir())
            CopiaAlbero(fi.filePath(), dest);
        else if (fi.fileName() != QLatin1String(".keep"))
            QFile::copy(fi.filePath(), dest);
    }
}

// One S2 record line.
QByteArray RecordS2(uint32_t indirizzo, const QByteArray& dati)
{
    QByteArray corpo;
    corpo.append(char(dati.size() + 4));
    corpo.append(char(indirizzo >> 16));
    corpo.append(char(indirizzo >> 8));
    corpo.append(char(indirizzo));
    corpo += dati;
    int somma = 0;
    for (char c : corpo)
        somma += uint8_t(c);
    return "S2" + corpo.toHex().toUpper() + QByteArray::number(0xFF - (somma & 0xFF), 16).rightJustified(2, '0').toUpper();
}

char Bcd(int n) { return char(((n / 10) << 4) | (n % 10)); }

// The shipped firmware file with another descriptor: version, date and the
// product code in the project text.
QByteArray VarianteFirmware(int versione, int giorno, const QByteArray& prodotto = "6W4410")
{
    QFile f(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> righe = f.readAll().split('\n');
    QByteArray desc;
    desc.append(Bcd(versione / 100)).append(Bcd(versione % 100)).append(Bcd(giorno)).append(Bcd(3));
    desc.append(Bcd(20)).append(Bcd(10));
    desc += QByteArray(" TQL16 VESKAR " + prodotto).leftJustified(32, ' ');
    bool trovato = false;
    for (QByteArray& r : righe) {
        if (r.startsWith("S22AFFE000")) {
            r = RecordS2(0xFFE000, desc) + "\r";
            trovato = true;
        }
    }
    EXPECT_TRUE(trovato);
    return righe.join('\n');
}

struct Esecuzione {
    QTemporaryDir dir;
    QProcess sim;
    QProcess programma;

    QString radice() const { return dir.path(); }
    QString percorso(const QString& rel) const { return QDir(dir.path()).filePath(rel); }

    Esecuzione()
    {
        app();
        CopiaAlbero(QStringLiteral(VT_DATA_DIR), dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("BIN"));
        QDir(dir.path()).mkpath(QStringLiteral("SAMPLES"));
        QFile::copy(QStringLiteral(VT_STAGED_ROOT "/BIN/VESKAR_TQL"), percorso("BIN/VESKAR_TQL"));
        QFile(percorso("BIN/VESKAR_TQL")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // No real serial port is ever opened: ports without a simulated ECU
        // are dangling links, which count as missing.
        for (int n = 1; n <= 9; ++n)
            QFile::link(percorso("nessuna/porta"), percorso(QStringLiteral("BIN/COM%1").arg(n)));
    }
    ~Esecuzione()
    {
        for (QProcess* p : {&programma, &sim}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    void scrivi(const QString& rel, const QByteArray& b)
    {
        QFile::remove(percorso(rel));
        QFile f(percorso(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    void avviaEcu(const QStringList& altri = {})
    {
        QFile::remove(percorso("BIN/COM1"));
        sim.start(QStringLiteral(VT_BIN_DIR "/ecusim"),
                  QStringList{"--link", percorso("BIN/COM1"), "--pace", "38400"} + altri);
        ASSERT_TRUE(sim.waitForStarted(5000));
        for (int i = 0; i < 100 && !QFileInfo(percorso("BIN/COM1")).exists(); ++i)
            QThread::msleep(50);
        ASSERT_TRUE(QFileInfo(percorso("BIN/COM1")).exists());
    }
    void avviaProgramma()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        programma.setProcessEnvironment(env);
        programma.setWorkingDirectory(dir.path());
        programma.start(percorso("BIN/VESKAR_TQL"), {});
        ASSERT_TRUE(programma.waitForStarted(5000));
    }
    QStringList log() const
    {
        QFile f(percorso("BIN/RxTx.TXT"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList righe;
        for (const QByteArray& r : f.readAll().split('\n'))
            righe << QString::fromLatin1(r.trimmed());
        return righe;
    }
    // Time stamps (ms) of the requests of one command, from its name line.
    QList<double> richieste(const QString& comando) const
    {
        const QStringList l = log();
        QList<double> t;
        for (int i = 0; i + 1 < l.size(); ++i)
            if (l[i] == '"' + comando + '"' && l[i + 1].contains(QLatin1String(" T ")))
                t << l[i + 1].mid(1).section(' ', 0, 0).toDouble();
        return t;
    }
    // Data of the replies of one command.
    QStringList risposte(uint8_t comando) const
    {
        QStringList out;
        const QString cmd = QStringLiteral("%1").arg(comando, 2, 16, QLatin1Char('0')).toUpper();
        static const QRegularExpression re(QStringLiteral("^\"\\d+ R (42[0-9A-F]{6})([0-9A-F]*)\"$"));
        for (const QString& r : log()) {
            const auto m = re.match(r);
            if (m.hasMatch() && m.captured(1).right(2) == cmd)
                out << m.captured(2);
        }
        return out;
    }
    bool finoA(const std::function<bool()>& cond, int maxMs)
    {
        for (int t = 0; t < maxMs; t += 100) {
            if (cond())
                return true;
            QThread::msleep(100);
        }
        return cond();
    }
    QString errori() { return QString::fromLocal8Bit(programma.readAllStandardError()); }
};

double Mediana(QList<double> t)
{
    QList<double> d;
    for (int i = 1; i < t.size(); ++i)
        d << t[i] - t[i - 1];
    std::sort(d.begin(), d.end());
    return d.isEmpty() ? 0 : d[d.size() / 2];
}

TEST(Programma, ConnectsPollsAndWritesBlockThreeBack)
{
    Esecuzione e;
    // A cylinder count the program corrects: the block-3 decoder arms a write
    // of the corrected block, which travels through the scheduler.
    e.avviaEcu({"--cylinders", "9"});
    e.avviaProgramma();
    ASSERT_TRUE(e.finoA([&] { return e.richieste("CMD_READ_MEM3").size() >= 6 && e.richieste("CMD_READ_MEM1").size() >= 40; },
                        60000))
        << e.log().join('\n').toStdString();
    EXPECT_EQ(e.programma.state(), QProcess::Running);
    const QStringList l = e.log();
    ASSERT_FALSE(l.isEmpty());
    EXPECT_TRUE(l[0].contains(" O  Rel. #2.03 (20090714) "));
    // The identity is read before anything else is asked for.
    const int firmware = l.indexOf("\"CMD_READ_FIRMWARE\"");
    const int live = l.indexOf("\"CMD_READ_MEM1\"");
    ASSERT_GE(firmware, 0);
    EXPECT_GT(live, firmware);
    // Periods: live data every 5 ticks of 14 ms, block 2 every 24, block 3
    // every 54 at most as often; the link's own pace makes them longer.
    EXPECT_GE(Mediana(e.richieste("CMD_READ_MEM1")), 70);
    EXPECT_GE(Mediana(e.richieste("CMD_READ_MEM2")), 336 * 0.9);
    EXPECT_GE(Mediana(e.richieste("CMD_READ_MEM3")), 756 * 0.9);
    EXPECT_GE(e.richieste("CMD_READ_MEM5").size(), 2); // firmware above 132
    // The corrected block went to the ECU, which now reports 4 cylinders.
    ASSERT_GE(e.richieste("CMD_WRT_MEM3").size(), 1);
    const QStringList letture = e.risposte(0x0E);
    ASSERT_FALSE(letture.isEmpty());
    EXPECT_EQ(letture.first().left(6), "000409"); // status 0, 4 coils, 9 cylinders as read first
    EXPECT_EQ(letture.last().left(6), "000404");
}

TEST(Programma, FirmwareCheckOutcomes)
{
    struct Caso {
        const char* nome;
        QByteArray fileProgramma; // empty: none; "-": shipped
        QByteArray fileEcu;       // empty: the simulator's own identity
        bool ecu;
        bool esce;                // the program ends by itself
        int letture;              // identity reads to wait for, when it does not end
        const char* messaggio;    // text in the box (stderr), "" none
    };
    const QByteArray nonEsiste;
    const Caso casi[] = {
        {"newer file: the update window opens", VarianteFirmware(136, 15), {}, true, false, 1, ""},
        {"older file", VarianteFirmware(134, 15), {}, true, true, 0, "older"},
        {"other product: reopened and read again", "-", VarianteFirmware(135, 15, "9X9999"), true, false, 3, ""},
        {"missing file", nonEsiste, {}, true, true, 0, "missing"},
        {"damaged file", readFixture("firmware/checksum.frh"), {}, true, true, 0, "missing"},
        {"missing file, no ECU", nonEsiste, {}, false, true, 0, "missing"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        Esecuzione e;
        if (c.fileProgramma.isNull())
            QFile::remove(e.percorso("BIN/6W4410_C.frh"));
        else if (c.fileProgramma != "-")
            e.scrivi("BIN/6W4410_C.frh", c.fileProgramma);
        if (c.ecu) {
            if (!c.fileEcu.isEmpty()) {
                e.scrivi("ecu.frh", c.fileEcu);
                e.avviaEcu({"--firmware", e.percorso("ecu.frh")});
            } else {
                e.avviaEcu();
            }
        }
        e.avviaProgramma();
        if (c.esce) {
            EXPECT_TRUE(e.programma.waitForFinished(30000));
            EXPECT_EQ(e.programma.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(e.programma.exitCode(), 0);
        } else {
            // Identity read (again and again for a foreign ECU), nothing polled.
            EXPECT_TRUE(e.finoA([&] { return e.richieste("CMD_READ_FIRMWARE").size() >= c.letture; }, 20000));
            QThread::msleep(1500);
            EXPECT_EQ(e.programma.state(), QProcess::Running);
        }
        EXPECT_TRUE(e.richieste("CMD_READ_MEM1").isEmpty());
        const QString err = e.errori();
        if (*c.messaggio) {
            EXPECT_TRUE(err.contains("[ Firmware ]")) << err.toStdString();
            const QString atteso = QString::fromLatin1(c.messaggio) == "older"
                                       ? QStringLiteral("older than the ECU firmware")
                                       : QStringLiteral("6W4410_C.frh \r\nThe firmware file is missing");
            EXPECT_TRUE(err.contains(atteso)) << err.toStdString();
        } else {
            EXPECT_FALSE(err.contains("[ Firmware ]")) << err.toStdString();
        }
    }
}

// Ended by the system (SIGTERM), by a Ctrl-C (SIGINT) or by the terminal it
// was started from closing (SIGHUP) while polling, the program closes as its
// close box does: normal exit, status 0, and the port's lock file, which held
// its PID, gone.
TEST(Programma, SigtermSigintAndSighupEndItAsItsCloseDoes)
{
    for (int segnale : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(segnale);
        Esecuzione e;
        e.avviaEcu();
        const QString blocco = FileBloccoPorta(QFileInfo(e.percorso("BIN/COM1")).symLinkTarget());
        ASSERT_FALSE(blocco.isEmpty());
        e.avviaProgramma();
        ASSERT_TRUE(e.finoA([&] { return e.richieste("CMD_READ_MEM1").size() >= 5; }, 60000))
            << e.log().join('\n').toStdString();
        const QByteArray pid = QByteArray::number(e.programma.processId());
        auto bloccoDelProgramma = [&] {
            QFile f(blocco);
            return f.open(QIODevice::ReadOnly) && f.readLine().trimmed() == pid;
        };
        ASSERT_TRUE(bloccoDelProgramma()) << blocco.toStdString();
        ASSERT_EQ(::kill(pid_t(e.programma.processId()), segnale), 0);
        ASSERT_TRUE(e.programma.waitForFinished(30000));
        EXPECT_EQ(e.programma.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(e.programma.exitCode(), 0) << e.errori().toStdString();
        EXPECT_FALSE(bloccoDelProgramma()) << blocco.toStdString();
    }
}

TEST(Programma, RunsWithoutAnEcu)
{
    Esecuzione e;
    e.avviaProgramma();
    EXPECT_FALSE(e.programma.waitForFinished(4000));
    EXPECT_EQ(e.programma.state(), QProcess::Running);
    const QStringList l = e.log();
    ASSERT_FALSE(l.isEmpty());
    EXPECT_TRUE(l[0].contains(" O  Rel. #2.03 (20090714) "));
    EXPECT_EQ(l.indexOf(QRegularExpression(QStringLiteral(".* [TR] .*"))), -1);
}

} // namespace
