// The link object over the fake port driver: opening, closing, byte-wise
// sending with its pauses and aborts, receiving within the deadlines, and the
// traffic-log lines of every outcome.

#include "link/ClsComm.h"
#include "link/FakePortDriver.h"
#include "link/Frames.h"
#include "link/TrafficLog.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <gtest/gtest.h>

namespace {

struct LinkTest : ::testing::Test {
    TempRoot root;
    VirtualTime vt;
    FakePorts ports;
    ClsComm c;

    void SetUp() override
    {
        vt.waiter.step = 100; // 0.1 ms steps: fine enough for the byte pauses
        c.ReadSetCom(); // defaults (no settings file)
        ApriLogRxTx();
    }
    void TearDown() override { ChiudiLogRxTx(); }

    // Opens COM port n through SetComm with UsbCom cleared, then marks the link ready. The
    // ASSERT_TRUE inside this void helper returns only from the helper, so a failed open still
    // lets the calling test go on.
    void apriCom(int n = 3)
    {
        c.UsbCom = 0;
        c.SetComPort(static_cast<int16_t>(n));
        ASSERT_TRUE(c.SetComm());
        // SendMsg waits for this state before sending, as WaitsForTheLinkToBecomeIdle shows, so it
        // is set by hand to let the send start at once.
        c.ComState = ComPronto;
    }
    void apriUsb()
    {
        c.UsbCom = 1;
        // One fake adapter and device index 0, so SetComm opens the first cable.
        ports.usb.adapters = 1;
        IndiceDispositivoUsb = 0;
        ASSERT_TRUE(c.SetComm());
        c.ComState = ComPronto;
    }
    // Log lines without quotes and without the time stamp.
    QStringList righe() const
    {
        QStringList out;
        const QString t = QString::fromLatin1(root.read(QStringLiteral("BIN/RxTx.TXT")));
        for (QString r : t.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            EXPECT_TRUE(r.startsWith('"') && r.endsWith('"')) << qPrintable(r);
            r = r.mid(1, r.size() - 2);
            if (!r.isEmpty() && r.at(0).isDigit())
                r = r.mid(r.indexOf(' ') + 1);
            out << r;
        }
        return out;
    }
};

// The request frame used by every send test; the traffic log names it CMD_READ_MEM1. Its five
// bytes give four gaps to time.
const QByteArray ReadMem1 = QByteArray::fromHex("4102030C4C");

// ---------------------------------------------------------------- opening

TEST_F(LinkTest, OpensComPortAndRecordsItsHandle)
{
    // Set before the open, the bit fields reach both the stored Dcb and the settings handed to the
    // driver unchanged.
    c.DCB_fBitFields = 0x1011;
    apriCom(3);
    EXPECT_EQ(ports.com.opened, 3);
    // Here the fake's handle is 100 plus the port number: port 3 gives 103, and port 1 gives 101
    // in the close test. SetComm records it in Handle.ini as " 103 \r\n".
    EXPECT_EQ(c.nPorta, 103);
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(root.read(QStringLiteral("BIN/Handle.ini")), QByteArray(" 103 \r\n"));
    EXPECT_EQ(c.Dcb.BaudRate, 38400u);
    EXPECT_EQ(c.Dcb.ByteSize, 8);
    EXPECT_EQ(c.Dcb.Parity, 0);
    EXPECT_EQ(c.Dcb.StopBits, 0);
    EXPECT_EQ(c.Dcb.fBitFields, 0x1011u);
    EXPECT_EQ(ports.com.lastSettings.baud, 38400);
    EXPECT_EQ(ports.com.lastSettings.fBitFields, 0x1011u);
    EXPECT_EQ(ports.com.lastSettings.writeConstMs, 50u);

    // Closing resets nPorta to 0 and leaves Handle.ini holding only a line break rather than
    // removing it.
    EXPECT_TRUE(c.CloseComPort());
    EXPECT_EQ(c.nPorta, 0);
    EXPECT_FALSE(ports.com.isOpen());
    EXPECT_EQ(root.read(QStringLiteral("BIN/Handle.ini")), QByteArray("\r\n"));
}

TEST_F(LinkTest, PortOutsideOneToNineDoesNotOpen)
{
    // Ports 0 and 10 are refused before any open reaches the driver. The refusal leaves nPorta at
    // -1, and a close afterwards still returns true and resets it to 0.
    for (int n : {0, 10}) {
        c.UsbCom = 0;
        c.SetComPort(static_cast<int16_t>(n));
        EXPECT_FALSE(c.SetComm()) << n;
        EXPECT_EQ(c.nPorta, -1);
        EXPECT_EQ(ports.com.openCalls, 0);
        EXPECT_TRUE(c.CloseComPort());
        EXPECT_EQ(c.nPorta, 0);
    }
}

TEST_F(LinkTest, ForeignHandleIsNeverClosed)
{
    // A handle recorded by an earlier run: a failed open reads it and
    // leaves both the number and the file alone.
    root.write(QStringLiteral("BIN/Handle.ini"), " 3 \r\n");
    // The only open attempt fails. The handle 3 read from the file is neither closed (closeCalls
    // stays 0) nor rewritten.
    ports.com.failOpenCount = 1;
    c.UsbCom = 0;
    c.SetComPort(2);
    EXPECT_FALSE(c.SetComm());
    EXPECT_EQ(ports.com.closeCalls, 0);
    EXPECT_EQ(root.read(QStringLiteral("BIN/Handle.ini")), QByteArray(" 3 \r\n"));
}

TEST_F(LinkTest, FailedConfigurationFailsTheOpen)
{
    // The port opens but cannot be configured, so it is closed again: the driver is shut and
    // nPorta is back to 0.
    ports.com.failConfigure = true;
    c.UsbCom = 0;
    c.SetComPort(1);
    EXPECT_FALSE(c.SetComm());
    EXPECT_FALSE(ports.com.isOpen());
    EXPECT_EQ(c.nPorta, 0);
    EXPECT_FALSE(c.IsOpen());
}

TEST_F(LinkTest, UnwritableHandleFileKeepsThePortUsable)
{
    // A folder under BIN/Handle.ini makes the handle file unwritable. The open still succeeds, and
    // a whole frame goes out.
    QDir().mkpath(root.path(QStringLiteral("BIN/Handle.ini/x")));
    apriCom(1);
    EXPECT_TRUE(c.IsOpen());
    EXPECT_TRUE(c.SendMsg(ReadMem1));
    EXPECT_EQ(ports.com.written, ReadMem1);
}

TEST_F(LinkTest, CloseRetriesUpToThreeTimes)
{
    apriCom(1);
    // One failed close is retried, and the second attempt clears nPorta and the handle file.
    ports.com.failCloseCount = 1;
    EXPECT_TRUE(c.CloseComPort());
    EXPECT_EQ(c.nPorta, 0);
    EXPECT_EQ(root.read(QStringLiteral("BIN/Handle.ini")), QByteArray("\r\n"));

    apriCom(1);
    // With three failures every attempt fails. CloseComPort still returns true but keeps nPorta
    // 101 and the file's record, so the next call can close the port.
    ports.com.failCloseCount = 3;
    EXPECT_TRUE(c.CloseComPort());
    EXPECT_EQ(c.nPorta, 101);
    EXPECT_EQ(root.read(QStringLiteral("BIN/Handle.ini")), QByteArray(" 101 \r\n"));
    EXPECT_TRUE(c.CloseComPort());
    EXPECT_EQ(c.nPorta, 0);
}

TEST_F(LinkTest, CloseWithNothingOpenCallsNothing)
{
    EXPECT_TRUE(c.CloseComPort());
    EXPECT_EQ(ports.com.closeCalls + ports.usb.closeCalls, 0);
}

TEST_F(LinkTest, CableThatCannotBeConfiguredStaysHeldUntilClose)
{
    // The cable opens (device index 2 reaches the driver) but cannot be configured. SetComm
    // returns false, yet the handle and a nonzero FtStatus are held until CloseComPort releases
    // them.
    ports.usb.failConfigure = true;
    c.UsbCom = 1;
    IndiceDispositivoUsb = 2;
    EXPECT_FALSE(c.SetComm());
    EXPECT_EQ(ports.usb.opened, 2);
    EXPECT_NE(c.LngHand, 0);
    EXPECT_NE(c.FtStatus, 0);
    EXPECT_TRUE(c.CloseComPort());
    EXPECT_EQ(c.LngHand, 0);
    EXPECT_FALSE(ports.usb.isOpen());
    EXPECT_EQ(ports.usb.lastSettings.readTotalMs, 50u);
}

TEST_F(LinkTest, AdapterCount)
{
    int32_t n = -1;
    ports.usb.adapters = 2;
    // A successful count returns 0 and stores the number of adapters. A failed count returns
    // nonzero and stores 0.
    EXPECT_EQ(ContaDispositiviUsb(n), 0);
    EXPECT_EQ(n, 2);
    ports.usb.failCount = true;
    EXPECT_NE(ContaDispositiviUsb(n), 0);
    EXPECT_EQ(n, 0);
}

// ---------------------------------------------------------------- sending

TEST_F(LinkTest, SendsByteByByteWithPauses)
{
    // The same checks run on COM and USB. Each byte goes out at least 500 µs after the previous
    // one, and the whole send takes at least 2500 µs, that is 5 bytes × 500 µs.
    for (bool usb : {false, true}) {
        SCOPED_TRACE(usb ? "usb" : "com");
        FakePortDriver& porta = usb ? ports.usb : ports.com;
        usb ? apriUsb() : apriCom();
        const double inizio = vt.clock.now;
        ASSERT_TRUE(c.SendMsg(ReadMem1));
        EXPECT_EQ(porta.written, ReadMem1);
        ASSERT_EQ(porta.writeTimes.size(), 5u);
        for (size_t i = 1; i < 5; ++i)
            EXPECT_GE(porta.writeTimes[i] - porta.writeTimes[i - 1], 500.0);
        EXPECT_GE(vt.clock.now - inizio, 2500.0);
        EXPECT_EQ(c.ComState, ComAttesaRisposta);
        EXPECT_EQ(c.OutBuffer, ReadMem1);
        // With the defaults from ReadSetCom without a file, the reply deadline is now + 4000000 µs
        // reply wait + 100000 µs idle time = now + 4.1e6. The idle deadline is now + 1e5.
        EXPECT_EQ(c.ScadenzaWDog, vt.clock.now + 4e6 + 1e5);
        EXPECT_EQ(c.ScadenzaIdle, vt.clock.now + 1e5);
        c.CloseComPort();
    }
    // Each send logs the frame's name line, then a T line with its hex; two runs give two such
    // pairs.
    EXPECT_EQ(righe(), QStringList({"CMD_READ_MEM1", "T 4102030C4C", "CMD_READ_MEM1", "T 4102030C4C"}));
}

TEST_F(LinkTest, RefusesWhenTheLinkStaysBusy)
{
    apriCom();
    // The link is left waiting for a reply. SendMsg gives up after between 500000 and 510000 µs of
    // virtual time, and touches neither OutBuffer, the state, the port nor the log.
    c.ComState = ComAttesaRisposta;
    c.OutBuffer = "x";
    const double inizio = vt.clock.now;
    EXPECT_FALSE(c.SendMsg(ReadMem1));
    EXPECT_GE(vt.clock.now - inizio, 500000.0);
    EXPECT_LT(vt.clock.now - inizio, 510000.0);
    EXPECT_EQ(c.OutBuffer, QByteArray("x"));
    EXPECT_EQ(c.ComState, ComAttesaRisposta);
    EXPECT_TRUE(ports.com.written.isEmpty());
    EXPECT_TRUE(righe().isEmpty());
}

TEST_F(LinkTest, WaitsForTheLinkToBecomeIdle)
{
    apriCom();
    c.ComState = ComAttesaRisposta;
    int passi = 0;
    // After 50 waiter steps of 100 µs each (5 ms), the hook makes the link ready, and the pending
    // send then goes out whole.
    vt.waiter.onStep = [&] {
        if (++passi == 50)
            c.ComState = ComPronto;
    };
    EXPECT_TRUE(c.SendMsg(ReadMem1));
    EXPECT_EQ(ports.com.written, ReadMem1);
}

TEST_F(LinkTest, BytesArrivingWhileSendingAbortTheFrame)
{
    // primaDelByte is the 1-based byte before which one peer byte arrives; scritti is how many
    // bytes should reach the port. For example, {false, 5, 4, true}: the byte arrives after the
    // fourth write, COM checks before the fifth, stops at 4, waits the reply time, purges and logs
    // D.
    struct Case { bool usb; int primaDelByte; int scritti; bool abort; };
    // A byte arrives just before byte n (1-based) of the five.
    const Case cases[] = {
        {true, 3, 2, true},
        {false, 3, 2, true},
        {true, 5, 5, false}, // the cable checks every byte but the last
        {false, 5, 4, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.usb ? "usb" : "com") << " before byte " << k.primaDelByte);
        FakePortDriver& porta = k.usb ? ports.usb : ports.com;
        // The same fake serves several cases, so the previous case's writes are dropped.
        porta.written.clear();
        porta.writeTimes.clear();
        k.usb ? apriUsb() : apriCom();
        int scritti = 0;
        // After byte primaDelByte - 1 is written, the peer sends 0x42, so the byte is already
        // waiting when byte primaDelByte is due.
        porta.onWrite = [&](uint8_t) {
            if (++scritti == k.primaDelByte - 1)
                porta.peerSend(QByteArray(1, '\x42'));
        };
        const double inizio = vt.clock.now;
        // Even an aborted frame returns true and leaves the link waiting for a reply.
        EXPECT_TRUE(c.SendMsg(ReadMem1));
        EXPECT_EQ(c.ComState, ComAttesaRisposta);
        EXPECT_EQ(porta.written.size(), k.scritti);
        if (k.abort) {
            EXPECT_GE(vt.clock.now - inizio, 4e6); // the reply wait before the purge
            EXPECT_EQ(porta.pendingForLink(), 0); // the input was purged
            EXPECT_EQ(righe().last(), "D 4102030C4C");
        } else {
            EXPECT_EQ(righe().last(), "T 4102030C4C");
        }
        porta.onWrite = nullptr;
        c.CloseComPort();
    }
}

TEST_F(LinkTest, FailedWritesAreLogged)
{
    ports.com.failWriteFrom = 1; // the second byte
    apriCom();
    EXPECT_TRUE(c.SendMsg(ReadMem1));
    EXPECT_EQ(c.ComState, ComAttesaRisposta);
    EXPECT_EQ(ports.com.written.size(), 1);
    // The H line joins the error code 5 and the frame hex without a space: "H 5" + "4102030C4C".
    EXPECT_EQ(righe(), QStringList({"WriteFile Send", "lpErrors 0", "GetLastError 5", "LastDllError 5",
                                    "H 54102030C4C"}));
    c.CloseComPort();
    // The log is closed, deleted and opened again, so the USB run's lines start from an empty
    // file.
    ChiudiLogRxTx();
    root.remove(QStringLiteral("BIN/RxTx.TXT"));
    ApriLogRxTx();

    // A stalled cable write: FtStatus 4 is logged, LastDllError shows ETIMEDOUT in uppercase hex,
    // and the H line puts ETIMEDOUT in decimal before the frame.
    ports.usb.writeStalls = true;
    apriUsb();
    EXPECT_TRUE(c.SendMsg(ReadMem1));
    EXPECT_EQ(c.ComState, ComAttesaRisposta);
    EXPECT_EQ(righe(), QStringList({"FT_Write Send", "FtStatus_Val 4", "LastDllError " + QString::number(ETIMEDOUT, 16).toUpper(),
                                    "H " + QString::number(ETIMEDOUT) + "4102030C4C"}));
}

TEST_F(LinkTest, PulledCableDuringSend)
{
    apriUsb();
    // After the cable is pulled, the queue check fails first (status 4), then the write.
    // Afterwards the adapter count succeeds with 0.
    ports.usb.pullCable();
    EXPECT_TRUE(c.SendMsg(ReadMem1));
    EXPECT_EQ(c.ComState, ComAttesaRisposta);
    const QStringList r = righe();
    ASSERT_GE(r.size(), 4);
    EXPECT_EQ(r.at(0), "FT_GetQueueStatus Send");
    EXPECT_EQ(r.at(1), "FtStatus_Val 4");
    EXPECT_EQ(r.at(3), "FT_Write Send");
    EXPECT_EQ(r.last(), "H 54102030C4C");
    int32_t n = 0;
    EXPECT_EQ(ContaDispositiviUsb(n), 0);
    EXPECT_EQ(n, 0);
}

// -------------------------------------------------------------- receiving

TEST_F(LinkTest, ReceivesOnlyAfterTheIdleTime)
{
    for (bool usb : {false, true}) {
        SCOPED_TRACE(usb ? "usb" : "com");
        FakePortDriver& porta = usb ? ports.usb : ports.com;
        usb ? apriUsb() : apriCom();
        c.InBuffer.clear();
        ASSERT_TRUE(c.SendMsg(ReadMem1));
        // The reply arrives right after the send. At 50 ms, half the 100 ms idle time, nothing is
        // read. At 100 ms the three bytes are taken.
        porta.peerSend(QByteArray::fromHex("420104"));
        vt.clock.advance(50'000);
        EXPECT_FALSE(c.ReciveMsg());
        EXPECT_TRUE(c.InBuffer.isEmpty());
        vt.clock.advance(50'000);
        EXPECT_TRUE(c.ReciveMsg());
        EXPECT_EQ(c.InBuffer, QByteArray::fromHex("420104"));
        // The third byte gives the frame length as that byte + 2, so 04 means 6 bytes: the frame
        // is incomplete with 3 and complete after 0C004B. Each R line logs the whole buffer so
        // far.
        EXPECT_FALSE(c.CtrlEndRecive());
        porta.peerSend(QByteArray::fromHex("0C004B"));
        EXPECT_TRUE(c.ReciveMsg());
        EXPECT_TRUE(c.CtrlEndRecive());
        EXPECT_EQ(righe().mid(righe().size() - 2), QStringList({"R 420104", "R 4201040C004B"}));
        c.CloseComPort();
    }
}

TEST_F(LinkTest, FailedReceiveKeepsWhatArrived)
{
    // The read fails after 4201 was taken. ReciveMsg still returns true, and InBuffer keeps only
    // 4201. mid(2) skips the send's name and T lines.
    apriCom();
    ASSERT_TRUE(c.SendMsg(ReadMem1));
    vt.clock.advance(100'000);
    ports.com.peerSend(QByteArray::fromHex("4201"));
    c.ReciveMsg();
    ports.com.peerSend(QByteArray::fromHex("04"));
    ports.com.failRead = true;
    EXPECT_TRUE(c.ReciveMsg());
    EXPECT_EQ(c.InBuffer, QByteArray::fromHex("4201"));
    EXPECT_EQ(righe().mid(2), QStringList({"R 4201", "ReadFile Recive", "lpErrors 0", "GetLastError 5",
                                           "LastDllError 5", "R 4201", "H 5 4201"}));

    ports.com.failRead = false;
    ports.com.failQueued = true;
    EXPECT_TRUE(c.ReciveMsg());
    // The seven lines of the read failure put this one at index 9. A failed queue query logs the
    // same H line with the code and the held buffer.
    EXPECT_EQ(righe().mid(9), QStringList({"ClearCommError Recive ", "lpErrors 0", "GetLastError 5",
                                           "LastDllError 5", "H 5 4201"}));
}

// One request and its reply as the link pump would drive them: receive every
// millisecond while the reply deadline runs.
TEST_F(LinkTest, ReplyGatheredWithinTheDeadline)
{
    // ritardoUs is the delay after the request's last byte before the reply is delivered. The
    // deadline is 100000 idle + 4000000 reply wait = 4.1e6 µs, so 4.05e6 arrives in time and
    // 4.15e6 does not.
    struct Case { double ritardoUs; bool arriva; };
    const Case cases[] = {
        {20'000, true},      // within the idle time: read once it is over
        {3'000'000, true},
        {4'050'000, true},   // the deadline is idle time + reply wait
        {4'150'000, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.ritardoUs);
        apriCom();
        c.InBuffer.clear();
        QByteArray ricevuti;
        ports.com.onWrite = [&](uint8_t b) {
            ricevuti.append(char(b));
            // Written bytes are gathered until their count is the third byte + 2; ReadMem1 gives
            // 03 + 2 = 5. Only then is the reply scheduled.
            if (ricevuti.size() >= 3 && ricevuti.size() == uint8_t(ricevuti.at(2)) + 2) {
                // reply of CMD_READ_MEM1 with two data bytes, from the moment the frame is complete
                QByteArray r = QByteArray::fromHex("4201060C001122");
                // The checksum byte is appended so the whole reply sums to 0, as checked below.
                r.append(char(CalcCheckSum(r)));
                ports.com.peerSend(r, k.ritardoUs);
                ricevuti.clear();
            }
        };
        ASSERT_TRUE(c.SendMsg(ReadMem1));
        bool completa = false;
        // The pump: receive, check the frame, advance 1 ms, as long as CkWDogSend allows.
        while (c.CkWDogSend() && !completa) {
            c.ReciveMsg();
            completa = c.CtrlEndRecive();
            vt.clock.advance(1000);
        }
        EXPECT_EQ(completa, k.arriva);
        if (completa) {
            EXPECT_EQ(CalcCheckSum(c.InBuffer), 0);
            EXPECT_EQ(GetDatiMsg(c.InBuffer), QByteArray::fromHex("1122"));
        }
        ports.com.onWrite = nullptr;
        c.CloseComPort();
    }
}

TEST_F(LinkTest, PurgesEmptyTheReceivePath)
{
    apriCom();
    // Seven pending bytes are read by the purge (LngRxByte and ByteLetti 7) and leave the driver
    // empty. A second purge finds 0.
    ports.com.peerSend("1234567");
    c.CleanInputCom();
    EXPECT_EQ(c.LngRxByte, 7);
    EXPECT_EQ(c.ByteLetti, 7);
    EXPECT_EQ(ports.com.pendingForLink(), 0);
    c.CleanInputCom();
    EXPECT_EQ(c.LngRxByte, 0);
    c.CleanOutputCom();
    EXPECT_EQ(ports.com.purgeOutputCalls, 1);
    EXPECT_TRUE(c.VerificaStatoComunicazione());
    ports.com.failQueued = true;
    EXPECT_FALSE(c.VerificaStatoComunicazione());
}

TEST_F(LinkTest, RealignmentBurstStopsAtTheFirstAnswer)
{
    apriCom();
    int scritti = 0;
    // The peer answers after the eighth byte, so the burst stops at 8 and returns true. The burst
    // starts with a fixed six-byte frame.
    ports.com.onWrite = [&](uint8_t) {
        if (++scritti == 8)
            ports.com.peerSend("\x42");
    };
    EXPECT_TRUE(c.RipristinaAlignErr_EX());
    EXPECT_EQ(ports.com.written.size(), 8);
    EXPECT_EQ(ports.com.written.left(6), QByteArray::fromHex("41020409034D"));

    ports.com.onWrite = nullptr;
    ports.com.written.clear();
    // With no answer, the whole burst of 186 bytes goes out, and the call returns false.
    EXPECT_FALSE(c.RipristinaAlignErr_EX());
    EXPECT_EQ(ports.com.written.size(), 186);
}

} // namespace
