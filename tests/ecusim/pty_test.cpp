// The simulated ECU on a pseudo-terminal, talked to by a plain termios client
// through the symbolic link the server makes.

#include "ecusim/EcuSimPty.h"

#include "link/Frames.h"
#include "link/PortDriver.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Every request here carries the same two leading bytes, 0x41 and 0x02, so only the command and
// its data vary.
QByteArray req(uint8_t cmd, const QByteArray& dati = {}) { return CreaMsg(0x41, 0x02, cmd, dati); }

// The limit of a wait for something that must come: only a safety net, far
// beyond any hold-up of a busy machine (the waits end as soon as it comes).
constexpr int LimiteMs = 30000;

// A raw 38400 8N1 client on the device a path names.
class Client {
public:
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. Raw mode stops
    // the terminal from translating bytes such as CR and LF.
    explicit Client(const QString& percorso)
    {
        fd_ = ::open(percorso.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (fd_ < 0)
            return;
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        cfsetispeed(&t, B38400);
        cfsetospeed(&t, B38400);
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~Client()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool aperto() const { return fd_ >= 0; }

    // Writes the frame and reads until a whole reply frame came (or a
    // generous limit passed: the answer is then what arrived).
    QByteArray scambia(const QByteArray& frame)
    {
        // A short write returns an empty answer, so the caller's comparison fails rather than
        // waiting for a reply.
        if (::write(fd_, frame.constData(), size_t(frame.size())) != frame.size())
            return {};
        return leggiFrame(LimiteMs);
    }

    ssize_t scrivi(const QByteArray& b) { return ::write(fd_, b.constData(), size_t(b.size())); }

    QByteArray leggiFrame(int limiteMs)
    {
        QByteArray r;
        const auto fine = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
        // Byte 2 of a frame is its length field, and a frame is complete at that value + 2 bytes.
        // For example, the echo reply 42 01 07 … has 0x07 + 2 = 9 bytes.
        while (!(r.size() >= 3 && r.size() >= uint8_t(r[2]) + 2)) {
            const int resto = restoMs(fine);
            pollfd p{fd_, POLLIN, 0};
            // Polling in slices of at most 50 ms keeps the deadline checked. Once resto reaches 0,
            // the final poll does not wait, and if nothing came the loop ends.
            if (::poll(&p, 1, std::min(resto, 50)) <= 0) {
                if (resto == 0)
                    break;
                continue;
            }
            // A hang-up or error ends the read with whatever bytes arrived so far.
            if (p.revents & (POLLHUP | POLLERR))
                break;
            char buf[512];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                break;
            r.append(buf, int(n));
        }
        return r;
    }

    // True when the line hung up (the other end went away).
    bool riattaccato(int limiteMs)
    {
        const auto fine = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
        for (;;) {
            const int resto = restoMs(fine);
            pollfd p{fd_, POLLIN, 0};
            // Readable data is drained and thrown away. A read that returns 0 or fails counts as a
            // hang-up, just like POLLHUP.
            if (::poll(&p, 1, std::min(resto, 50)) > 0) {
                if (p.revents & (POLLHUP | POLLERR))
                    return true;
                char buf[64];
                if (::read(fd_, buf, sizeof buf) <= 0)
                    return true;
            } else if (resto == 0) {
                return false;
            }
        }
    }

private:
    // Milliseconds left until fine, 0 once it passed: the last look at the
    // line comes after the limit, so that a test held up past it still sees
    // what came meanwhile.
    static int restoMs(std::chrono::steady_clock::time_point fine)
    {
        const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(fine - std::chrono::steady_clock::now());
        return int(std::max<std::chrono::milliseconds::rep>(resto.count(), 0));
    }

    int fd_ = -1;
};

// The condition is checked every 10 ms, and once more after the deadline, so a slow final step
// still counts.
bool attendi(const std::function<bool()>& cond, int limiteMs)
{
    const auto fine = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
    while (std::chrono::steady_clock::now() < fine) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

// The link must point at the slave device. The block written contains 0x0D, 0x0A and bytes of 0x80
// and above, which a line discipline would alter. It must read back unchanged, with exactly one
// CMD_READ_MEM3 counted through conSim, which returns what its lambda returns.
TEST(EcuSimPty, RoundTripThroughTheLink)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM1"));
    EcuSimPty pty;
    pty.conSim([](EcuSim& s) { s.baud = 38400; });
    QString errore;
    ASSERT_TRUE(pty.avvia(link, &errore)) << qPrintable(errore);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), pty.percorsoSlave());

    Client c(link);
    ASSERT_TRUE(c.aperto());
    const QByteArray eco = c.scambia(req(CMD_GET_ECO, "ECO"));
    EXPECT_EQ(eco, QByteArray::fromHex("420107090045434f04"));
    // Every byte value passes unchanged (no line discipline in the way).
    QByteArray b3;
    for (int i = 0; i < 74; ++i)
        b3.append(char(i == 0 ? 0x0D : i == 1 ? 0x0A : 0x80 + i));
    EXPECT_EQ(GetStatoMsg(c.scambia(req(CMD_WRT_MEM3, b3))), StatoOk);
    EXPECT_EQ(GetDatiMsg(c.scambia(req(CMD_READ_MEM3))), b3);
    EXPECT_EQ(pty.conSim([](EcuSim& s) { return s.richieste(CMD_READ_MEM3); }), 1);

    pty.ferma();
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link goes with the server";
}

// In the first case a conSim call that sleeps for 150 ms stands in for the held-up server, and the
// request must still be answered. In the second case the client itself stays silent for 400 ms
// mid-frame, and the request must be cut: no reply, one interrupted request.
TEST(EcuSimPty, OnlyAPauseOnTheLineCutsARequestNotAServerHeldUp)
{
    struct Caso {
        const char* nome;
        bool serverFermo;   // the serving thread held up while the bytes come
        int pausaMs;        // the client's own pause after the first two bytes
        bool risposta;
    };
    const Caso casi[] = {
        {"server held up 150 ms between two bytes", true, 0, true},
        {"client pausing 400 ms between two bytes", false, 400, false},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("COM1"));
        EcuSimPty pty;
        pty.conSim([](EcuSim& s) { s.baud = 38400; });
        ASSERT_TRUE(pty.avvia(link));
        Client c(link);
        ASSERT_TRUE(c.aperto());
        const QByteArray frame = req(CMD_GET_ECO, "ECO");
        ASSERT_EQ(c.scrivi(frame.left(2)), 2);
        // The 20 ms lets the server read the first two bytes before any pause, so the gap falls
        // inside the request.
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // read by the server
        std::thread fermo;
        if (k.serverFermo) {
            fermo = std::thread([&] {
                pty.conSim([](EcuSim&) { std::this_thread::sleep_for(std::chrono::milliseconds(150)); });
            });
            // The 5 ms lets the holding thread enter conSim before the remaining bytes go out.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(k.pausaMs));
        for (int i = 2; i < frame.size(); ++i) {
            ASSERT_EQ(c.scrivi(frame.mid(i, 1)), 1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (fermo.joinable())
            fermo.join();
        // When no reply is expected, only 300 ms are spent looking for one.
        const QByteArray risposta = c.leggiFrame(k.risposta ? LimiteMs : 300);
        EXPECT_EQ(risposta == QByteArray::fromHex("420107090045434f04"), k.risposta) << risposta.toHex().constData();
        EXPECT_EQ(pty.conSim([](EcuSim& s) { return s.richiesteInterrotte(); }), k.risposta ? 0 : 1);
        // The client's pause of 20 ms after the first two bytes shows as the
        // request's longest silence (give or take when the server woke to
        // read them).
        if (k.risposta) {
            // The 20 ms pause after the first two bytes must show as at least 10,000 µs, leaving
            // margin for when the server woke to read.
            EXPECT_GE(pty.conSim([](EcuSim& s) { return s.pausaMassimaInRichiestaUs(); }), 10'000.0);
        }
    }
}

TEST(EcuSimPty, PulledCableClosesTheTerminalAndPluggingRestoresIt)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM2"));
    EcuSimPty pty;
    ASSERT_TRUE(pty.avvia(link));
    {
        Client c(link);
        ASSERT_TRUE(c.aperto());
        EXPECT_EQ(GetStatoMsg(c.scambia(req(CMD_READ_MEM2))), StatoOk);
        // Pulling the cable makes the client see a hang-up. The symbolic link stays in place but
        // names no device until collegaCavo brings it back.
        pty.staccaCavo();
        EXPECT_FALSE(pty.collegato());
        EXPECT_TRUE(c.riattaccato(LimiteMs));
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(Client(link).aperto()) << "a dangling link names no device";

    ASSERT_TRUE(pty.collegaCavo());
    Client c(link);
    ASSERT_TRUE(c.aperto());
    EXPECT_EQ(GetStatoMsg(c.scambia(req(CMD_READ_MEM2))), StatoOk);
}

TEST(EcuSimPty, PullFaultHangsUpAndReplugsByItself)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM3"));
    EcuSimPty pty;
    // The simulator plugs itself back in 100 ms after a pull; ecusim's --replug sets this in
    // milliseconds, with 2000 by default.
    pty.impostaRicollegamento(100);
    pty.conSim([](EcuSim& s) {
        Guasto g;
        g.tipo = TipoGuasto::Cavo;
        g.comando = CMD_READ_MEM1;
        g.volte = 1;
        s.aggiungiGuasto(g);
    });
    ASSERT_TRUE(pty.avvia(link));
    {
        Client c(link);
        ASSERT_TRUE(c.aperto());
        // The one-shot pull answers the first CMD_READ_MEM1 with nothing and hangs up. Once
        // reopening succeeds, the fault is used up, and the same command returns its 85 data
        // bytes.
        EXPECT_TRUE(c.scambia(req(CMD_READ_MEM1)).isEmpty());
        EXPECT_TRUE(c.riattaccato(LimiteMs));
    }
    ASSERT_TRUE(attendi([&] { return Client(link).aperto(); }, LimiteMs));
    Client c(link);
    EXPECT_EQ(GetDatiMsg(c.scambia(req(CMD_READ_MEM1))).size(), 85);
}

TEST(EcuSimPty, TheProgramsComDriverReachesItThroughBinComN)
{
    TempRoot radice(false);
    EcuSimPty pty;
    pty.conSim([](EcuSim& s) { s.baud = 38400; });
    // The link is made at BIN/COM4 inside the private root, and DispositivoCom(4) must resolve to
    // the same slave. The program's own tty driver then reads until the length byte says the frame
    // is complete.
    ASSERT_TRUE(pty.avvia(radice.path(QStringLiteral("BIN/COM4"))));
    EXPECT_EQ(DispositivoCom(4), pty.percorsoSlave());

    auto porta = creaTtyComDriver();
    ASSERT_TRUE(porta->open(4));
    ASSERT_TRUE(porta->configure(ImpostazioniPorta{}));
    for (char b : req(CMD_READ_FIRMWARE))
        ASSERT_TRUE(porta->writeByte(uint8_t(b)));
    QByteArray r;
    ASSERT_TRUE(attendi([&] {
        int32_t n = 0;
        if (porta->queued(n) && n > 0)
            porta->read(r, n);
        return r.size() >= 3 && r.size() >= uint8_t(r[2]) + 2;
    }, LimiteMs));
    EXPECT_EQ(GetDatiMsg(r), pty.conSim([](EcuSim& s) { return s.descrittore(); }));
    porta->close();
}

TEST(EcuSimProgramma, ServesALinkUntilTerminated)
{
    // This runs the built ecusim binary. The fault "status:CMD_READ_MEM5*1" spoils only the first
    // CMD_READ_MEM5; the second returns 23 data bytes. The first stdout line is the slave path.
    const QString programma = QStringLiteral(VT_BIN_DIR "/ecusim");
    if (!QFileInfo(programma).isExecutable())
        GTEST_SKIP() << "ecusim not built";
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM1"));
    QProcess p;
    p.start(programma, {QStringLiteral("--link"), link, QStringLiteral("--pace"), QStringLiteral("38400"),
                        QStringLiteral("--fault"), QStringLiteral("status:CMD_READ_MEM5*1")});
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(p.waitForReadyRead(5000));
    const QString slave = QString::fromLocal8Bit(p.readLine()).trimmed();
    EXPECT_TRUE(slave.startsWith(QLatin1String("/dev/")));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), slave);
    {
        Client c(link);
        ASSERT_TRUE(c.aperto());
        EXPECT_EQ(GetStatoMsg(c.scambia(req(CMD_READ_MEM5))), StatoExeErr);
        EXPECT_EQ(GetDatiMsg(c.scambia(req(CMD_READ_MEM5))).size(), 23);
    }
    // terminate sends SIGTERM. ecusim waits for it with sigwait, stops the server, which removes
    // the link, and exits with 0.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST(EcuSimProgramma, RejectsBadArguments)
{
    const QString programma = QStringLiteral(VT_BIN_DIR "/ecusim");
    if (!QFileInfo(programma).isExecutable())
        GTEST_SKIP() << "ecusim not built";
    // An unknown fault kind, a non-numeric pace, a missing firmware file and an unknown option
    // must each end with a nonzero code before the slave path is printed, so stdout stays empty.
    const QStringList casi[] = {
        {QStringLiteral("--fault"), QStringLiteral("melt:12")},
        {QStringLiteral("--pace"), QStringLiteral("fast")},
        {QStringLiteral("--firmware"), QStringLiteral("/nonexistent/6W4410_C.frh")},
        {QStringLiteral("--bogus")},
    };
    for (const QStringList& arg : casi) {
        QProcess p;
        p.start(programma, arg);
        ASSERT_TRUE(p.waitForFinished(5000)) << qPrintable(arg.join(' '));
        EXPECT_NE(p.exitCode(), 0) << qPrintable(arg.join(' '));
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

TEST(EcuSimPty, RefusesToReplaceARegularFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("COM1"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EcuSimPty pty;
    QString errore;
    // An existing regular file at the path is not replaced: avvia fails with a message, and the
    // file remains a regular file.
    EXPECT_FALSE(pty.avvia(file, &errore));
    EXPECT_FALSE(errore.isEmpty());
    EXPECT_FALSE(QFileInfo(file).isSymLink());
}

} // namespace
