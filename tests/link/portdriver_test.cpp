#include "link/FakePortDriver.h"
#include "link/PortDriver.h"

#include "support/TestSupport.h"
#include "util/Clock.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PortDriver, ControlBlockFlagsMapOnlyKnownBits)
{
    struct Case {
        uint32_t bits;
        bool rtsCts, xonOut, xonIn;
        int dtr, rts;
    };
    const Case cases[] = {
        {0x0000, false, false, false, -1, -1},  // the platform's own settings
        {0x0001, false, false, false, 0, 0},    // binary only: lines low
        {0x1011, false, false, false, 1, 1},    // DTR and RTS enabled
        {0x2015, true, false, false, 1, -1},    // CTS flow with RTS handshake
        {0x0300, false, true, true, 0, 0},      // XON/XOFF both ways
        {0xFFFF8000, false, false, false, 0, 0}, // unknown bits only
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.bits);
        const ControlloLinea c = MappaDcbBitFields(k.bits);
        EXPECT_EQ(c.rtsCts, k.rtsCts);
        EXPECT_EQ(c.xonOut, k.xonOut);
        EXPECT_EQ(c.xonIn, k.xonIn);
        EXPECT_EQ(c.dtr, k.dtr);
        EXPECT_EQ(c.rts, k.rts);
    }
}

TEST(PortDriver, MissingCableLibraryMeansNoAdapter)
{
    auto d = creaFtdiUsbDriver("libftdi1-not-installed.so.0");
    int32_t n = 7;
    EXPECT_FALSE(d->countAdapters(n));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(d->open(0));
    EXPECT_FALSE(d->isOpen());
    EXPECT_EQ(d->handle(), 0);
    EXPECT_TRUE(d->close());
    int32_t q = 0;
    EXPECT_FALSE(d->queued(q));
    EXPECT_FALSE(d->writeByte(0x41));
}

TEST(PortDriver, CableLibraryWithoutAdaptersOpensNothing)
{
    // Whatever this machine has attached, an index past the count never opens.
    auto d = creaFtdiUsbDriver();
    int32_t n = 0;
    if (!d->countAdapters(n))
        GTEST_SKIP() << "USB cannot be enumerated here";
    EXPECT_GE(n, 0);
    EXPECT_FALSE(d->open(n + 5));
    EXPECT_FALSE(d->isOpen());
}

TEST(FakePort, PeerBytesArriveInOrderWhenDueThroughLongExchanges)
{
    // The peer keeps a byte in flight while the link reads and purges, far
    // past the point where the read part of the queue is let go.
    FakeClock clock;
    setMicroClock(&clock);
    struct Ripristina { ~Ripristina() { setMicroClock(nullptr); } } ripristina;
    FakePortDriver p;
    ASSERT_TRUE(p.open(1));
    QByteArray letti;
    uint8_t prossimo = 0;
    int32_t n = 0;
    p.peerSend(QByteArray(1, char(prossimo++)));
    for (int giro = 0; giro < 5000; ++giro) {
        p.peerSend(QByteArray(1, char(prossimo++)), 10);
        if (giro == 2500) {
            EXPECT_TRUE(p.purgeInput()); // the due byte goes, the one in flight stays
            ASSERT_TRUE(p.queued(n));
            EXPECT_EQ(n, 0);
            EXPECT_EQ(p.pendingForLink(), 1);
            EXPECT_EQ(p.nextReadableAt(), clock.now + 10);
            letti.append(char(prossimo - 2)); // what the purge dropped
        } else {
            ASSERT_TRUE(p.queued(n));
            ASSERT_EQ(n, 1) << giro;
            ASSERT_TRUE(p.read(letti, 8));
        }
        clock.advance(10);
    }
    ASSERT_TRUE(p.read(letti, 8));
    EXPECT_EQ(p.pendingForLink(), 0);
    EXPECT_EQ(p.nextReadableAt(), std::numeric_limits<double>::infinity());
    ASSERT_EQ(letti.size(), 5001);
    for (int i = 0; i < letti.size(); ++i)
        ASSERT_EQ(uint8_t(letti[i]), uint8_t(i)) << i;
}

} // namespace
