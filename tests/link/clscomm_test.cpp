/*
 * Checks ClsComm alone, with no port: its starting values, table bounds, port naming, the variable
 * index table, and its silence, send-delay, reply-deadline and connection-time clocks. The object
 * reads the clock when it is built, so VirtualTime or a MicroClock is set before the ClsComm. A
 * test that sets its own clock puts the default back at the end.
 */
#include "link/ClsComm.h"

#include "support/TestSupport.h"

#include <QByteArray>

#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

TEST(ClsComm, FreshObject)
{
    VirtualTime vt;
    ClsComm c;
    EXPECT_EQ(c.ComState, ComApertura);
    EXPECT_EQ(c.AdrFrmwarEcu, "00FFE000");
    EXPECT_FALSE(c.IsOpen());
    EXPECT_EQ(c.ComPortNome(), "");
    EXPECT_EQ(c.ErrInjUBound(), 63);
    for (int i = 0; i <= 63; ++i)
        EXPECT_EQ(c.ErrInj(i), 0);
    EXPECT_EQ(c.ScadenzaSendDelay, vt.clock.now);
    EXPECT_FALSE(c.CkWDogSend()); // deadline 0 has passed
}

TEST(ClsComm, ErrorBytes)
{
    ClsComm c;
    // Past index 63 a write is ignored rather than thrown on, and a read gives 0.
    c.SetErrInj(64, 5);
    EXPECT_EQ(c.ErrInj(64), 0);
    c.SetErrInj(63, 5);
    EXPECT_EQ(c.ErrInj(63), 5);
    c.ErrInjClr();
    EXPECT_EQ(c.ErrInj(63), 0);
}

TEST(ClsComm, PortNumberAndName)
{
    ClsComm c;
    c.SetNumWDogSend(-3);
    EXPECT_EQ(c.NumWDogSend(), 0);

    // With UsbCom set, ComPort reports 0 while the stored 3 still names the port.
    c.UsbCom = 1;
    c.SetComPort(3);
    EXPECT_EQ(c.ComPort(), 0);
    EXPECT_EQ(c.ComPortNome(), "COM3");
    c.UsbCom = 0;
    EXPECT_EQ(c.ComPort(), 3);
    c.SetComPort(10);
    EXPECT_EQ(c.ComPortNome(), "");
}

TEST(ClsComm, FlashTables)
{
    ClsComm c;
    // Until RedimTableFlash gives the table a size, asking its bound throws; a bound of -1 leaves
    // it unsized.
    EXPECT_THROW(c.TableFlashUBound(), std::out_of_range);
    c.RedimTableFlash(-1, false);
    EXPECT_FALSE(c.TableFlashDimensionata());
    c.RedimTableFlash(99, false);
    EXPECT_EQ(c.TableFlashUBound(), 99);
    EXPECT_EQ(c.TableFlash(99), 0);
    EXPECT_THROW(c.TableFlash(100), std::out_of_range);
    c.SetTableFlash(3, 0xAB);
    // True keeps the entries while growing; false, as in the shrink to 9, clears them.
    c.RedimTableFlash(199, true);
    EXPECT_EQ(c.TableFlash(3), 0xAB);
    c.RedimTableFlash(9, false);
    EXPECT_EQ(c.TableFlash(3), 0);

    c.SetBFlash(13, 1, 7);
    EXPECT_EQ(c.BFlash(13, 1), 7);
    EXPECT_THROW(c.BFlash(14, 0), std::out_of_range);
    EXPECT_THROW(c.BFlash(0, 2), std::out_of_range);
    EXPECT_THROW(c.SetBFlash(-1, 0, 1), std::out_of_range);
}

TEST(ClsComm, VariableIndexTable)
{
    ClsComm c;
    // The frame is 42 01, length 07 (three data bytes plus 4), command, status, the indices 05 07
    // 09, then the checksum byte; the slots of the 16 that get no index become -1.
    c.AggiornaIndVar(QByteArray::fromHex("4201070100050709FF"));
    EXPECT_EQ(c.TabellaIndVar[0], 5);
    EXPECT_EQ(c.TabellaIndVar[1], 7);
    EXPECT_EQ(c.TabellaIndVar[2], 9);
    for (int i = 3; i < 16; ++i)
        EXPECT_EQ(c.TabellaIndVar[i], -1);

    // Length 0x18 is 20 data bytes plus 4; only 16 fit, so 116 to 119 are dropped.
    QByteArray lunga = QByteArray::fromHex("4201180100");
    for (int i = 0; i < 20; ++i)
        lunga.append(char(100 + i));
    lunga.append('\0');
    c.AggiornaIndVar(lunga);
    EXPECT_EQ(c.TabellaIndVar[0], 100);
    EXPECT_EQ(c.TabellaIndVar[15], 115);
}

TEST(ClsComm, SilenceAndSendDelay)
{
    VirtualTime vt;
    ClsComm c;
    // Silenzio is true once its deadline has passed, and only then does the reset flag re-arm it
    // at now plus 4000 × 1000 µs.
    EXPECT_TRUE(c.Silenzio(4000, true));
    const double scadenza = c.ScadenzaSilenzio;
    EXPECT_EQ(scadenza, vt.clock.now + 4e6);
    vt.clock.advance(3'999'000);
    EXPECT_FALSE(c.Silenzio(4000, false));
    EXPECT_FALSE(c.Silenzio(4000, true));
    EXPECT_EQ(c.ScadenzaSilenzio, scadenza);
    vt.clock.advance(2'000);
    EXPECT_TRUE(c.Silenzio(4000, false));
    EXPECT_EQ(c.ScadenzaSilenzio, scadenza); // not moved without the reset flag

    ClsComm d;
    // The deadline must be passed strictly; once true, SendDelay re-arms 10 ms ahead, so it is
    // true again 10 001 µs later.
    EXPECT_FALSE(d.SendDelay(10)); // armed at creation with the clock
    vt.clock.advance(1);
    EXPECT_TRUE(d.SendDelay(10));
    EXPECT_FALSE(d.SendDelay(10));
    vt.clock.advance(10'001);
    EXPECT_TRUE(d.SendDelay(10));
}

TEST(ClsComm, ReplyDeadlineIsCappedPerAttempt)
{
    VirtualTime vt;
    ClsComm c;
    // Deadline = now + AttesaGlobale_usec + Idle_usec = 4e6 + 1e5 = 4.1e6 µs.
    c.Idle_usec = 100000;
    c.AttesaGlobaleDefault_usec = 4e6;
    c.AttesaGlobale_usec = 4e6;
    c.NumReSend = 10;
    c.LoadWDogSend();
    EXPECT_EQ(c.ScadenzaWDog, vt.clock.now + 4.1e6);
    EXPECT_EQ(c.NumReSendEffettivo(), 10);
    EXPECT_TRUE(c.CkWDogSend());
    c.UnloadWDogSend();
    EXPECT_FALSE(c.CkWDogSend());

    // A long operation stretches the wait 500 times: one attempt still ends
    // within the cap, and only a few attempts are made.
    c.AttesaGlobale_usec *= 500;
    // At 2e9 µs the wait part is capped at MaxAttesaRisposta_usec, and Idle_usec is still added.
    c.LoadWDogSend();
    EXPECT_EQ(c.ScadenzaWDog, vt.clock.now + MaxAttesaRisposta_usec + 1e5);
    EXPECT_EQ(c.NumReSendEffettivo(), MaxReSendAttesaLunga);
    c.AttesaGlobale_usec_Default();
    EXPECT_EQ(c.AttesaGlobale_usec, 4e6);
}

TEST(ClsComm, CompleteReply)
{
    ClsComm c;
    struct Case { const char* hex; bool completa; };
    // A reply counts as complete when it starts 42 01 and the length byte plus two bytes have
    // arrived (04 needs 6 bytes); extra trailing bytes are allowed.
    const Case cases[] = {
        {"4201040C004B", true},
        {"4201040C00", false},
        {"4201040C004B99", true},
        {"4102030C4C", false},
        {"4202040C004B", false},
        {"4201", false},
        {"", false},
    };
    for (const auto& k : cases) {
        c.InBuffer = QByteArray::fromHex(k.hex);
        EXPECT_EQ(c.CtrlEndRecive(), k.completa) << k.hex;
    }
}

TEST(ClsComm, ConnectionTime)
{
    VirtualTime vt;
    ClsComm c;
    vt.clock.advance(5e6);
    // Only time with a port held counts: the 5 s before nPorta is set are left out.
    EXPECT_EQ(c.TimeCom(), 0.0); // no port open
    c.nPorta = 9;                // as if a port were held
    vt.clock.advance(8.64e6);    // 8.64 s = 0.0001 day
    EXPECT_NEAR(c.TimeCom(), 0.0001, 1e-12);
    c.TimeCom_RSet();
    EXPECT_EQ(c.TimeCom(), 0.0);
}

// A clock whose time of day wraps at midnight.
struct OrologioGiorno final : MicroClock {
    double now = 0;
    double micros() override { return now; }
    double secondsOfDay() override { return std::fmod(now / 1e6, 86400.0); }
};

TEST(ClsComm, ConnectionTimeAcrossMidnight)
{
    OrologioGiorno o;
    setMicroClock(&o);
    ClsComm c;
    c.nPorta = 9;
    o.now = 86'340e6; // 23:59:00
    c.TimeCom_RSet();
    o.now = 86'460e6; // 00:01:00 the next day
    // The span across midnight is 120 s, not negative.
    EXPECT_NEAR(c.TimeCom() * 86400.0, 120.0, 1e-6);
    setMicroClock(nullptr);
}

} // namespace
