// The simulated ECU behind the link's fake port driver, on virtual time.

#include "ecusim/EcuSimPorta.h"

#include "link/FakePortDriver.h"
#include "link/Frames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Members are built in declaration order, so ecu must stay below sim and porte, which it takes by
// reference.
struct EcuSimPortaFake : ::testing::Test {
    VirtualTime tempo;
    FakePorts porte;
    EcuSim sim;
    EcuSimPorta ecu{sim, porte.com};

    // Bytes are written one at a time. A failed ASSERT only returns from this helper, but it still
    // marks the test failed.
    void scrivi(const QByteArray& frame)
    {
        for (char c : frame)
            ASSERT_TRUE(porte.com.writeByte(uint8_t(c)));
    }
    QByteArray leggi()
    {
        QByteArray out;
        int32_t n = 0;
        if (porte.com.queued(n) && n > 0)
            porte.com.read(out, n);
        return out;
    }
};

TEST_F(EcuSimPortaFake, RepliesReachTheLinkWhenTheyAreDue)
{
    ASSERT_TRUE(porte.com.open(1));
    sim.baud = 38400;
    scrivi(CreaMsg(0x41, 0x02, CMD_GET_ECO, "ECO"));
    EXPECT_TRUE(leggi().isEmpty());
    // After three byte times the first three echo bytes are on the link; six more byte times bring
    // the remaining six.
    tempo.clock.advance(3 * 10e6 / 38400);
    EXPECT_EQ(leggi(), QByteArray::fromHex("420107"));
    tempo.clock.advance(6 * 10e6 / 38400);
    EXPECT_EQ(leggi(), QByteArray::fromHex("090045434f04"));

    // A late reply arrives after its delay only.
    Guasto g;
    g.tipo = TipoGuasto::Tardi;
    sim.aggiungiGuasto(g);
    // With baud 0 the late reply comes whole: nothing arrives one microsecond before
    // ritardoTardivoUs, then all 14 + 6 bytes at once.
    sim.baud = 0;
    scrivi(CreaMsg(0x41, 0x02, CMD_READ_MEM2, {}));
    tempo.clock.advance(sim.ritardoTardivoUs - 1);
    EXPECT_TRUE(leggi().isEmpty());
    tempo.clock.advance(1);
    EXPECT_EQ(leggi().size(), 14 + 6);
}

TEST_F(EcuSimPortaFake, PullFaultPullsTheCableAndClosingDropsTheLine)
{
    ASSERT_TRUE(porte.com.open(1));
    Guasto g;
    g.tipo = TipoGuasto::Cavo;
    g.comando = CMD_READ_MEM1;
    sim.aggiungiGuasto(g);
    scrivi(CreaMsg(0x41, 0x02, CMD_READ_MEM1, {}));
    int32_t n = 0;
    // Once the cable is pulled, the port neither reports queued bytes nor accepts writes. Closing
    // and reopening it, with the faults cleared, restores normal service.
    EXPECT_FALSE(porte.com.queued(n));
    EXPECT_FALSE(porte.com.writeByte(0x41));

    porte.com.close();
    sim.azzeraGuasti();
    ASSERT_TRUE(porte.com.open(1));
    scrivi(CreaMsg(0x41, 0x02, CMD_READ_MEM2, {}));
    EXPECT_EQ(GetCmdMsg(leggi()), CMD_READ_MEM2);
}

} // namespace
