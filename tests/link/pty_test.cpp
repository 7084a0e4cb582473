// The link object over a real tty: a pseudo-terminal pair whose slave is
// "COM1" through the link BIN/COM1 of a private installation tree. The test
// plays the ECU on the master side.

#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/PortDriver.h"
#include "link/TrafficLog.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Each test gets a private installation tree whose BIN/COM1 link points at a pseudo-terminal
// slave, the tty driver installed as the global COM driver, a ClsComm set to port 1 and an open
// traffic log. The test plays the ECU by writing and reading the master end.
struct PtyTest : ::testing::Test {
    TempRoot root;
    VirtualTime vt;
    std::unique_ptr<PortDriver> tty = creaTtyComDriver();
    int master = -1;
    QString slave;
    ClsComm c;

    void SetUp() override
    {
        master = PtyComeCom1(root, &slave);
        ASSERT_GE(master, 0);
        setComDriver(tty.get());
        c.ReadSetCom();
        c.UsbCom = 0;
        c.SetComPort(1);
        ApriLogRxTx();
    }
    void TearDown() override
    {
        // Teardown runs in reverse order: the log is closed, then the port, then the global driver
        // is cleared, and the master is closed last.
        ChiudiLogRxTx();
        c.CloseComPort();
        setComDriver(nullptr);
        if (master >= 0)
            ::close(master);
    }

    // Reads from the master until n bytes came or a second passed.
    QByteArray leggiMaster(int n)
    {
        QByteArray out;
        while (out.size() < n) {
            pollfd p{master, POLLIN, 0};
            // Waits at most 1000 ms for each chunk. A timeout or an error returns whatever arrived
            // so far, so a missing byte shows up as a short result rather than a hang.
            if (::poll(&p, 1, 1000) <= 0)
                break;
            char buf[256];
            const ssize_t r = ::read(master, buf, sizeof buf);
            if (r <= 0)
                break;
            out.append(buf, int(r));
        }
        return out;
    }
    void scriviMaster(const QByteArray& b) { ASSERT_EQ(::write(master, b.constData(), b.size()), b.size()); }
    // Waits (really) until the link side sees at least n bytes queued.
    bool attendiCoda(int n)
    {
        // This polls up to 1000 times with a 1 ms sleep, about one real second. The pty delivers
        // bytes on the real clock, not on the virtual one.
        for (int i = 0; i < 1000; ++i) {
            int32_t q = 0;
            if (comDriver().queued(q) && q >= n)
                return true;
            ::usleep(1000);
        }
        return false;
    }
    QByteArray log() const { return root.read(QStringLiteral("BIN/RxTx.TXT")); }
};

const QByteArray ReadMem1 = QByteArray::fromHex("4102030C4C");

TEST_F(PtyTest, PortNames)
{
    // COM1 resolves through the BIN link to the canonical slave path. A dangling link gives an
    // empty name, COM3 with no link gives /dev/ttyS2, and ports 0 and 10 give an empty name.
    EXPECT_EQ(DispositivoCom(1), QFileInfo(slave).canonicalFilePath());
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/ttyX"), root.path(QStringLiteral("BIN/COM2"))));
    EXPECT_EQ(DispositivoCom(2), "");
    EXPECT_EQ(DispositivoCom(3), "/dev/ttyS2");
    EXPECT_EQ(DispositivoCom(0), "");
    EXPECT_EQ(DispositivoCom(10), "");

    c.SetComPort(2); // the dangling link: COM2 does not exist
    EXPECT_FALSE(c.SetComm());
    EXPECT_EQ(c.nPorta, -1);
}

TEST_F(PtyTest, ExchangeOverTheTty)
{
    ASSERT_TRUE(c.SetComm());
    EXPECT_GT(c.nPorta, 2);
    c.ComState = ComPronto;
    ASSERT_TRUE(c.SendMsg(ReadMem1));
    EXPECT_EQ(leggiMaster(5), ReadMem1);
    EXPECT_EQ(c.ComState, ComAttesaRisposta);

    // The reply comes in two pieces; it is gathered within the deadline.
    QByteArray risposta = QByteArray::fromHex("4201060C00ABCD");
    // The checksum byte is appended to the header and data, so GetDatiMsg later returns only the
    // two data bytes ABCD.
    risposta.append(char(CalcCheckSum(risposta)));
    scriviMaster(risposta.left(3));
    bool seconda = false;
    bool completa = false;
    // The loop stops when CkWDogSend reports the deadline passed or the frame is complete. The
    // real usleep lets pty bytes arrive, while the virtual clock moves 1 ms per empty pass, so the
    // deadline is counted in virtual time.
    while (c.CkWDogSend() && !completa) {
        c.ReciveMsg();
        completa = c.CtrlEndRecive();
        if (!seconda && c.InBuffer.size() >= 3) {
            // The second piece goes out only after the first three bytes are in InBuffer, so the
            // reply really arrives split.
            scriviMaster(risposta.mid(3));
            seconda = true;
        }
        if (!completa) {
            ::usleep(200);
            vt.clock.advance(1000);
        }
    }
    ASSERT_TRUE(completa);
    EXPECT_EQ(c.InBuffer, risposta);
    EXPECT_EQ(GetDatiMsg(c.InBuffer), QByteArray::fromHex("ABCD"));
    EXPECT_TRUE(log().contains("\"CMD_READ_MEM1\"\r\n"));
    EXPECT_TRUE(log().contains(" T 4102030C4C\"\r\n"));
    EXPECT_TRUE(log().contains(" R " + risposta.toHex().toUpper() + "\"\r\n"));
}

TEST_F(PtyTest, BytesWaitingAbortTheSend)
{
    ASSERT_TRUE(c.SetComm());
    c.ComState = ComPronto;
    // Two stray bytes are already queued when the send starts. SendMsg still succeeds and moves
    // the link to awaiting a reply, but it logs the frame as D, drains the input and writes
    // nothing.
    scriviMaster("\x42\x01");
    ASSERT_TRUE(attendiCoda(2));
    ASSERT_TRUE(c.SendMsg(ReadMem1));
    EXPECT_EQ(c.ComState, ComAttesaRisposta);
    EXPECT_TRUE(log().contains(" D 4102030C4C\"\r\n"));
    int32_t q = -1;
    EXPECT_TRUE(comDriver().queued(q));
    EXPECT_EQ(q, 0); // the stray bytes were read and dropped
    pollfd p{master, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 50), 0); // nothing was sent
}

TEST_F(PtyTest, PortIsHeldExclusively)
{
    ASSERT_TRUE(c.SetComm());
    auto altro = creaTtyComDriver();
    // While c holds the port, a second driver gets EBUSY. Once c closes the port and the other
    // driver takes it, SetComm fails instead.
    EXPECT_FALSE(altro->open(1));
    EXPECT_EQ(altro->lastError(), EBUSY);
    c.CloseComPort();
    EXPECT_TRUE(altro->open(1));
    EXPECT_FALSE(c.SetComm());
    altro->close();
}

TEST_F(PtyTest, PortLockedByAnotherProgramDoesNotOpen)
{
    const QString percorso = FileBloccoPorta(QFileInfo(slave).canonicalFilePath());
    if (percorso.isEmpty())
        GTEST_SKIP() << "no writable lock folder";
    // Another serial program holds the port's lock file.
    QLockFile altro(percorso);
    ASSERT_TRUE(altro.tryLock(0));
    EXPECT_FALSE(c.SetComm());
    altro.unlock();
    EXPECT_TRUE(c.SetComm());
    // The port's lock file exists only while the port is open.
    EXPECT_TRUE(QFileInfo::exists(percorso));
    c.CloseComPort();
    EXPECT_FALSE(QFileInfo::exists(percorso));
}

TEST_F(PtyTest, VanishedPortIsReportedNotFatal)
{
    ASSERT_TRUE(c.SetComm());
    c.ComState = ComPronto;
    ASSERT_TRUE(c.SendMsg(ReadMem1));
    ::close(master);
    master = -1;
    vt.clock.advance(200'000);
    EXPECT_TRUE(c.ReciveMsg());
    EXPECT_TRUE(log().contains(" ClearCommError Recive \"\r\n"));
    EXPECT_TRUE(log().contains(" H 5 \"\r\n"));
    EXPECT_TRUE(c.CloseComPort());
    EXPECT_FALSE(c.IsOpen());
}

} // namespace
