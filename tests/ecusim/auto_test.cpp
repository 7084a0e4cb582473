// The simulated car behind the ECU: scripted key, speed and vaporiser, the
// petrol ECU's reference time, its closed loop on gas against the correction
// table the program wrote, the fuel switch, SLAVE and RUN. The live data are
// read back through the program's own decoders.

#include "ecusim/EcuSim.h"

#include "core/Codecs.h"
#include "core/Records.h"
#include "core/ScaleSettings.h"
#include "link/BancoLink.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "util/GlobFunct.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a request frame with the same two leading bytes for every command; only the command byte
// and the data vary between calls.
QByteArray req(uint8_t cmd, const QByteArray& dati = {}) { return CreaMsg(0x41, 0x02, cmd, dati); }

// One script step that takes effect at daS seconds from the car's start. The defaults give key on
// and a vaporiser at 60 and 1200, which is why the test at 10 s expects those values from passo(9,
// 3000).
PassoAuto passo(double daS, double giri, bool chiave = true, int tempVap = 60, int pressVap = 1200)
{
    PassoAuto p;
    p.daS = daS;
    p.giri = giri;
    p.chiave = chiave;
    p.tempVap = tempVap;
    p.pressVap = pressVap;
    return p;
}

// A car on a time axis the test moves by hand, seconds from the car's start.
struct Auto : ::testing::Test {
    EcuSim sim;
    double ora = 0;
    Auto()
    {
        // The clock starts at 7,000,000 µs plus ora seconds, and accendi() starts the car at the
        // same 7,000,000. That makes ora the car's own time: ora = 5 reads as 12,000,000 µs.
        sim.impostaOrologio([this] { return 7'000'000 + ora * 1e6; });
        // These are process-wide globals that the decoders read, so this fixture sets them itself,
        // as the AutoSuBanco test does too.
        K_gm = FattoreGiri(4, 4);
        AbilSommaTempoInj = 0; // the times as the ECU sends them
    }
    void accendi(AutoSim a) { sim.accendiAuto(std::move(a), 7'000'000); }

    QByteArray chiedi(uint8_t cmd, const QByteArray& dati = {}) { return sim.onBytes(req(cmd, dati)); }
    // Live data and block 2 through the program's decoders.
    void leggi()
    {
        // A failing ASSERT here only returns from leggi(). The test goes on and reports the
        // failure.
        ASSERT_TRUE(DecodificaDatiRealTime(chiedi(CMD_READ_MEM1)));
        ASSERT_TRUE(DecodificaBlocco2(chiedi(CMD_READ_MEM2)));
    }
    void chiediAlim(uint8_t alim)
    {
        // Starts from the simulator's current block 2, so only byte 0, the requested fuel, differs
        // from what the ECU holds.
        QByteArray b2 = sim.blocco2;
        b2[0] = char(alim);
        ASSERT_EQ(GetStatoMsg(chiedi(CMD_WRT_MEM2, b2)), StatoOk);
    }
    // Writes the whole table as the program does, in four chunks of 48 words.
    void scriviTabella(const std::function<int(int)>& conteggi)
    {
        // Each chunk is the start index, the count 48, then 48 words low byte first, 98 bytes in
        // all. Start indices 0, 48, 96 and 144 cover all 192 entries.
        for (int da = 0; da < 192; da += 48) {
            QByteArray d;
            d.append(char(da)).append(char(48));
            for (int i = da; i < da + 48; ++i)
                d.append(char(conteggi(i) & 0xFF)).append(char((conteggi(i) >> 8) & 0xFF));
            ASSERT_EQ(GetStatoMsg(chiedi(CMD_WRT_TBL_COR, d)), StatoOk);
        }
    }
};

TEST_F(Auto, ScriptDrivesKeySpeedAndVaporiserAndPetrolTimeFollowsTheSpeed)
{
    AutoSim a;
    a.copione = {passo(0, 1220, true, 40, 1100), passo(5, 2500, true, 61, 1200), passo(9, 3000),
                 passo(12, 0), passo(15, 0, false)};
    accendi(a);
    // Time 4.9 s is still inside the first step, 10 s is inside the 9 s step, and 13 s falls after
    // the 12 s stop. The petrol time follows the speed only: 1220 rpm gives 2.8 ms and 2500 rpm
    // gives 4.0 ms.
    const struct { double s; int giri; double bnzMs; int key; int tempVap; int pressVap; } casi[] = {
        {0, 1220, 2.8, 1, 40, 1100},  // between the two references: interpolated
        {4.9, 1220, 2.8, 1, 40, 1100},
        {5, 2500, 4.0, 1, 61, 1200},  // the reference's upper end
        {10, 3000, 4.0, 1, 60, 1200}, // held flat beyond it
        {13, 0, 0.0, 1, 60, 1200},    // engine stopped, key on
        {16, 0, 0.0, 0, 60, 1200},    // key off
    };
    for (const auto& c : casi) {
        ora = c.s;
        leggi();
        EXPECT_EQ(DatiRT.Giri, c.giri) << c.s << " s";
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(DatiRT.TempiInjBnz[i], c.bnzMs, 1e-9) << c.s << " s, cylinder " << i;
        // Only elements 0 to 3 run for four cylinders. The gas addition stays zero while on
        // petrol.
        EXPECT_EQ(DatiRT.TempiInjBnz[4], 0.0);
        EXPECT_EQ(DatiRT.TempiInjGasAgg[0], 0.0);
        EXPECT_EQ(DatiRT.Key, c.key) << c.s << " s";
        EXPECT_EQ(DatiRT.TempVap, c.tempVap) << c.s << " s";
        EXPECT_EQ(DatiRT.PressVap, c.pressVap) << c.s << " s";
    }
}

TEST_F(Auto, OnGasThePetrolTimeSolvesTheLoopAgainstTheWrittenTable)
{
    // The target is pendenza × 4.0 + offsetMs, with 4.0 ms at 2500 rpm. In the first case a table
    // of 156 counts adds 156 × 0.008 = 1.248 ms, so the petrol time stays at 4.0. A flat table
    // adds nothing, so it must rise to 5.248.
    const struct { double pendenza, offsetMs; std::function<int(int)> tabella; } casi[] = {
        {1.0, 1.248, [](int i) { return i < 184 ? 156 : 0; }}, // the table takes the whole offset
        {1.0, 1.248, [](int) { return 0; }},                    // a flat table takes none of it
        {1.1, 0.5, [](int i) { return i < 184 ? 2 * i : 0; }},  // a rising table
        {0.9, 7.0, [](int i) { return i < 184 ? 900 - 3 * i : 0; }},
    };
    for (const auto& c : casi) {
        AutoSim a;
        a.copione = {passo(0, 2500)};
        a.pendenza = c.pendenza;
        a.offsetMs = c.offsetMs;
        accendi(a);
        scriviTabella(c.tabella);
        chiediAlim(3);
        // ora is never reset between cases, so it keeps growing. With a one-step script at 0 s the
        // speed stays at 2500 rpm throughout.
        ora += 2; // past the switch-over delay
        leggi();
        ASSERT_EQ(Blk2.StatoAlim, 3);
        const double t = DatiRT.TempiInjBnz[0];
        const double corr = DatiRT.TempiInjGasAgg[0];
        // The table is indexed in 0.128 ms steps of the petrol time, and each count is 0.008 ms.
        // At t = 4.0 the index is floor(31.25) = 31.
        EXPECT_NEAR(corr, c.tabella(int(std::floor(t / 0.128 + 1e-9))) * 0.008, 1e-9) << c.offsetMs;
        EXPECT_NEAR(t + corr, c.pendenza * 4.0 + c.offsetMs, 0.0041) << c.offsetMs; // one time unit, rounded
        EXPECT_NEAR(DatiRT.TempiInj1[0], t + corr, 1e-9);
        // Back on petrol, so the next case's request starts from petrol.
        chiediAlim(0);
    }
    // The first case exactly: the ECU's time back to the reference.
    AutoSim a;
    a.copione = {passo(0, 2500)};
    a.offsetMs = 1.248;
    accendi(a);
    scriviTabella([](int i) { return i < 184 ? 156 : 0; });
    // With the table supplying the whole offset, the adapted time equals the 4.0 ms reference.
    EXPECT_DOUBLE_EQ(sim.tempoAdattatoMs(4.0), 4.0);
    scriviTabella([](int) { return 0; });
    EXPECT_NEAR(sim.tempoAdattatoMs(4.0), 5.248, 1e-12);
}

TEST_F(Auto, FuelInUseFollowsTheRequestAfterItsDelayAndFallsBackWhenTheEngineStops)
{
    // Gas is requested at 0 s and arrives at 1.5 s; petrol is requested at 1.6 s and returns at
    // 2.1 s. The reads at 1.4 and 1.6 s, and then at 2.0 and 2.2 s, fall on either side of each
    // switch.
    sim.ritardoCommutazioneUs = 1'500'000;
    sim.ritardoBenzinaUs = 500'000;
    AutoSim a;
    a.copione = {passo(0, 2500), passo(10, 0)};
    a.offsetMs = 1.0;
    accendi(a);
    scriviTabella([](int) { return 0; });

    chiediAlim(3);
    ora = 1.4;
    leggi();
    EXPECT_EQ(Blk2.RichiestaAlim, 3);
    EXPECT_EQ(Blk2.StatoAlim, 0) << "still on petrol inside the delay";
    EXPECT_NEAR(DatiRT.TempiInjBnz[0], 4.0, 1e-9);
    ora = 1.6;
    leggi();
    EXPECT_EQ(Blk2.StatoAlim, 3);
    // On gas with a flat table, the petrol time is the whole 4.0 + 1.0 ms.
    EXPECT_NEAR(DatiRT.TempiInjBnz[0], 5.0, 1e-9);

    chiediAlim(0);
    ora = 2.0;
    leggi();
    EXPECT_EQ(Blk2.StatoAlim, 3) << "petrol comes back after its own delay";
    ora = 2.2;
    leggi();
    EXPECT_EQ(Blk2.StatoAlim, 0);
    EXPECT_NEAR(DatiRT.TempiInjBnz[0], 4.0, 1e-9);

    chiediAlim(3);
    // The gas request made at 2.2 s is due at 3.7 s. The engine stops at the 10 s step.
    ora = 4;
    leggi();
    ASSERT_EQ(Blk2.StatoAlim, 3);
    ora = 10;
    leggi();
    EXPECT_EQ(Blk2.StatoAlim, 0) << "a stopped engine is back on petrol";
    EXPECT_EQ(Blk2.RichiestaAlim, 3);
}

TEST_F(Auto, SlaveAndRunFromTheirFramesAndScriptedFaults)
{
    AutoSim a;
    // Step 1 at 5 s drops SLAVE, and step 2 at 8 s arms two faults. One refuses block-2 writes
    // with status 0xFE, the other loses one live-data read.
    a.copione = {passo(0, 900), passo(5, 900), passo(8, 900)};
    a.copione[1].perdeSlave = true;
    Guasto fe;
    fe.tipo = TipoGuasto::Stato;
    fe.comando = CMD_WRT_MEM2;
    Guasto perso;
    perso.tipo = TipoGuasto::Perso;
    perso.comando = CMD_READ_MEM1;
    perso.volte = 1;
    a.copione[2].guasti = {fe, perso};
    accendi(a);

    EXPECT_EQ(GetStatoMsg(sim.onBytes(HexToStringa(QString::fromLatin1(MsgSetEcuSlave)))), StatoOk);
    ora = 4.9;
    leggi();
    EXPECT_EQ(Blk2.StatoEcu, 1);
    ora = 5;
    leggi();
    EXPECT_EQ(Blk2.StatoEcu, 0) << "SLAVE dropped by the script";
    EXPECT_EQ(GetStatoMsg(sim.onBytes(HexToStringa(QString::fromLatin1(MsgSetEcuSlave)))), StatoOk);
    ora = 7;
    leggi();
    EXPECT_EQ(Blk2.StatoEcu, 1) << "the drop happens once";
    QByteArray b2 = sim.blocco2;
    b2[0] = 3;
    // At 7 s no fault is armed yet, so this write still succeeds and sets gas, which the refused
    // write at 8 s then fails to undo.
    EXPECT_EQ(GetStatoMsg(chiedi(CMD_WRT_MEM2, b2)), StatoOk);
    ora = 8;
    EXPECT_TRUE(chiedi(CMD_READ_MEM1).isEmpty()) << "the status read is lost once";
    EXPECT_FALSE(chiedi(CMD_READ_MEM1).isEmpty());
    b2[0] = 0;
    EXPECT_EQ(GetStatoMsg(chiedi(CMD_WRT_MEM2, b2)), 0xFE);
    EXPECT_EQ(uint8_t(sim.blocco2[0]), 3) << "a refused write changes nothing";
    EXPECT_EQ(GetStatoMsg(sim.onBytes(HexToStringa(QString::fromLatin1(MsgSetEcuRun)))), StatoOk);
    EXPECT_EQ(sim.modo(), ModoEcu::Run);
}

TEST(AutoSuBanco, TheCarsTimeIsTheLinksVirtualClock)
{
    BancoLink b;
    K_gm = FattoreGiri(4, 4);
    AbilSommaTempoInj = 0;
    ASSERT_TRUE(b.connetti());
    AutoSim a;
    a.copione = {passo(0, 900, true, 30), passo(20, 2500, true, 70)};
    // The car starts at the link's current time, so corri(20 s) lands exactly on the 20 s step.
    b.ecu.accendiAuto(a, TempoMicrosecondi());
    ASSERT_TRUE(InviaAttendi(b.comm, req(CMD_READ_MEM1)));
    EXPECT_EQ(DatiRT.Giri, 900);
    EXPECT_EQ(DatiRT.TempVap, 30);
    b.corri(20'000'000);
    ASSERT_TRUE(InviaAttendi(b.comm, req(CMD_READ_MEM1)));
    EXPECT_EQ(DatiRT.Giri, 2500);
    EXPECT_EQ(DatiRT.TempVap, 70);
    EXPECT_NEAR(DatiRT.TempiInjBnz[0], 4.0, 1e-9);
    // A step set when the test sees it due holds from then on.
    b.ecu.impostaPassoAuto(passo(99, 1220, true, 55));
    ASSERT_TRUE(InviaAttendi(b.comm, req(CMD_READ_MEM1)));
    EXPECT_EQ(DatiRT.Giri, 1220);
    EXPECT_EQ(DatiRT.TempVap, 55);
}

TEST(AutoCopione, ParsesTheScriptSwitch)
{
    std::vector<PassoAuto> c;
    // Each step is seconds:key:rpm:vaporiser temperature:pressure, with an optional sixth field
    // "drop". Steps are separated by commas, and a space after a comma is accepted.
    ASSERT_TRUE(ParseCopioneAuto(QStringLiteral("0:1:900:40:1100, 30:1:2500:61:1200:drop,45:0:0:61:0"), c));
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[1].daS, 30);
    EXPECT_EQ(c[1].giri, 2500);
    EXPECT_EQ(c[1].tempVap, 61);
    EXPECT_EQ(c[1].pressVap, 1200);
    EXPECT_TRUE(c[1].perdeSlave);
    EXPECT_FALSE(c[0].perdeSlave);
    EXPECT_FALSE(c[2].chiave);
    // The rejected cases are: empty input, too few fields, an unknown sixth field, key 2, negative
    // rpm, times going backwards, and a non-number. Each one must also fill in the error text.
    for (const char* male : {"", "0:1:900:40", "0:1:900:40:1100:x", "0:2:900:40:1100", "0:1:-5:40:1100",
                             "5:1:900:40:1100,1:1:900:40:1100", "0:1:abc:40:1100"}) {
        QString errore;
        EXPECT_FALSE(ParseCopioneAuto(QString::fromLatin1(male), c, &errore)) << male;
        EXPECT_FALSE(errore.isEmpty()) << male;
    }
}

} // namespace
