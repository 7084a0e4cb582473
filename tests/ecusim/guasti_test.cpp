// Faults and line pacing of the simulated ECU.

#include "ecusim/EcuSim.h"

#include "link/Frames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every request here carries the same two leading bytes, 0x41 and 0x02, so only the command and
// its data vary from one test to the next.
QByteArray req(uint8_t cmd, const QByteArray& dati = {}) { return CreaMsg(0x41, 0x02, cmd, dati); }

// A volte of -1 is what the parser yields when no *N count is given, as the "lost:12" case shows,
// so the fault is not limited to the first few replies.
Guasto guasto(TipoGuasto t, int cmd, int volte = -1)
{
    Guasto g;
    g.tipo = t;
    g.comando = cmd;
    g.volte = volte;
    return g;
}

// Each kind gets a fresh simulator, so no fault carries over to the next case. The fault targets
// CMD_READ_MEM3 only. A CMD_WRT_MEM3 sent first proves that other commands are still served
// normally, and it fills blocco3 with 74 bytes of 0x01 so that a damaged read can be checked
// against known data.
TEST(EcuSimGuasti, EachKindSpoilsOnlyItsCommand)
{
    const struct { TipoGuasto tipo; const char* nome; } casi[] = {
        {TipoGuasto::CheckSum, "checksum"}, {TipoGuasto::Eco, "echo"},   {TipoGuasto::Stato, "status"},
        {TipoGuasto::Perso, "lost"},        {TipoGuasto::Tardi, "late"}, {TipoGuasto::Spazzatura, "garbage"},
        {TipoGuasto::Cavo, "pull"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        EcuSim sim;
        sim.aggiungiGuasto(guasto(c.tipo, CMD_READ_MEM3));
        // With baud left as constructed, a reply can be taken at the same instant t it was asked
        // for, so preleva(t) gets it whole.
        const double t = 10'000;
        sim.ricevi(req(CMD_WRT_MEM3, QByteArray(74, '\x01')), t); // another command: served normally
        EXPECT_EQ(GetStatoMsg(sim.preleva(t)), StatoOk);
        EXPECT_EQ(sim.blocco3, QByteArray(74, '\x01'));

        sim.ricevi(req(CMD_READ_MEM3), t);
        const QByteArray r = sim.preleva(t);
        switch (c.tipo) {
        case TipoGuasto::CheckSum:
            // A reply frame is its data plus 6 bytes: 74 + 6 = 80. An intact frame sums to 0 under
            // CalcCheckSum, as the other cases check, so a nonzero sum marks the spoiled one.
            ASSERT_EQ(r.size(), 74 + 6);
            EXPECT_NE(CalcCheckSum(r), 0);
            EXPECT_EQ(GetCmdMsg(r), CMD_READ_MEM3);
            break;
        case TipoGuasto::Eco:
            EXPECT_EQ(CalcCheckSum(r), 0);
            // The frame itself is valid, with a good checksum and an ok status, but its command
            // byte does not echo the request.
            EXPECT_NE(GetCmdMsg(r), CMD_READ_MEM3);
            EXPECT_EQ(GetStatoMsg(r), StatoOk);
            break;
        case TipoGuasto::Stato:
            EXPECT_EQ(CalcCheckSum(r), 0);
            EXPECT_EQ(GetCmdMsg(r), CMD_READ_MEM3);
            // An error status replaces the data entirely: the block's 74 bytes are not sent.
            EXPECT_EQ(GetStatoMsg(r), StatoExeErr);
            EXPECT_TRUE(GetDatiMsg(r).isEmpty());
            break;
        case TipoGuasto::Perso:
            EXPECT_TRUE(r.isEmpty());
            // A lost reply leaves nothing scheduled, so the next deadline is infinite rather than
            // pending.
            EXPECT_EQ(sim.prossimaScadenzaUs(), INFINITY);
            break;
        case TipoGuasto::Tardi: {
            EXPECT_TRUE(r.isEmpty());
            // The late reply is held for exactly ritardoTardivoUs and then comes intact, carrying
            // the block written above.
            const QByteArray tardiva = sim.preleva(t + sim.ritardoTardivoUs);
            EXPECT_EQ(GetDatiMsg(tardiva), QByteArray(74, '\x01'));
            EXPECT_EQ(CalcCheckSum(tardiva), 0);
            break;
        }
        case TipoGuasto::Spazzatura: {
            // Garbage bytes are put in front of an intact frame. The last 80 bytes are that frame,
            // and the first byte is not 0x42, the byte that starts the simulator's replies.
            ASSERT_GT(r.size(), 74 + 6);
            const QByteArray coda = r.right(74 + 6);
            EXPECT_NE(uint8_t(r[0]), 0x42);
            EXPECT_EQ(CalcCheckSum(coda), 0);
            EXPECT_EQ(GetDatiMsg(coda), QByteArray(74, '\x01'));
            break;
        }
        case TipoGuasto::Cavo:
            EXPECT_TRUE(r.isEmpty());
            // The pull is reported once: the second query returns false, so a caller acts on it a
            // single time.
            EXPECT_TRUE(sim.staccoDovuto(t));
            EXPECT_FALSE(sim.staccoDovuto(t));
            break;
        }
        // In every case the request was received and counted once; only the reply is spoiled.
        EXPECT_EQ(sim.richieste(CMD_READ_MEM3), 1) << "the request itself arrived";
    }
}

// A custom stato on a write fault is sent back as the status, and the write is refused, so blocco3
// keeps its earlier content.
TEST(EcuSimGuasti, ErrorStatusRefusesTheWrite)
{
    EcuSim sim;
    Guasto g = guasto(TipoGuasto::Stato, CMD_WRT_MEM3);
    g.stato = 0x01;
    sim.aggiungiGuasto(g);
    const QByteArray prima = sim.blocco3;
    sim.ricevi(req(CMD_WRT_MEM3, QByteArray(74, '\x09')), 0);
    EXPECT_EQ(GetStatoMsg(sim.preleva(0)), 0x01);
    EXPECT_EQ(sim.blocco3, prima);
}

// With volte = 3, requests at 0, 1000, 2000, 3000 and 4000 µs give three bad checksums and then
// two intact replies.
TEST(EcuSimGuasti, CountedFaultStrikesTheFirstRepliesOnly)
{
    EcuSim sim;
    sim.aggiungiGuasto(guasto(TipoGuasto::CheckSum, CMD_READ_MEM1, 3));
    QList<bool> integre;
    for (int i = 0; i < 5; ++i) {
        sim.ricevi(req(CMD_READ_MEM1), i * 1000.0);
        integre.append(CalcCheckSum(sim.preleva(i * 1000.0)) == 0);
    }
    EXPECT_EQ(integre, (QList<bool>{false, false, false, true, true}));
}

// No command is set on this fault, so it strikes both commands sent. Replaying with seed 7 must
// give the same 200 outcomes, while seed 8 must not. At rate 0.3 about 60 of 200 replies are
// expected to be lost, and the bounds 30..90 allow for chance.
TEST(EcuSimGuasti, RateIsReproducibleWithTheSameSeed)
{
    auto perdite = [](uint32_t seme) {
        EcuSim sim;
        sim.impostaSeme(seme);
        Guasto g;
        g.tipo = TipoGuasto::Perso;
        g.probabilita = 0.3;
        sim.aggiungiGuasto(g);
        QList<bool> perse;
        for (int i = 0; i < 200; ++i) {
            // Odd steps send CMD_READ_MEM2 with no data; even steps send CMD_GET_ECO carrying
            // "ECO".
            sim.ricevi(req(i % 2 ? CMD_READ_MEM2 : CMD_GET_ECO, i % 2 ? QByteArray() : QByteArray("ECO")), i * 1000.0);
            perse.append(sim.preleva(i * 1000.0).isEmpty());
        }
        return perse;
    };
    const QList<bool> a = perdite(7);
    EXPECT_EQ(a, perdite(7));
    EXPECT_NE(a, perdite(8));
    const auto n = std::count(a.begin(), a.end(), true);
    EXPECT_GT(n, 30);
    EXPECT_LT(n, 90);
}

TEST(EcuSimGuasti, ParsesFaultSwitches)
{
    // A command can be a number or a case-insensitive CMD_ name ("cmd_get_eco" gives 9). *N sets
    // the count and @P the rate. A bare fraction such as 0.05 sets the rate for every command,
    // with comando -1. The value 300 is rejected because it does not fit the uint8_t command byte.
    const struct { const char* testo; bool ok; TipoGuasto tipo; int comando; int volte; double p; } casi[] = {
        {"lost:12", true, TipoGuasto::Perso, 12, -1, 1.0},
        {"checksum:CMD_READ_MEM3", true, TipoGuasto::CheckSum, 14, -1, 1.0},
        {"echo:cmd_get_eco*2", true, TipoGuasto::Eco, 9, 2, 1.0},
        {"late:33@0.5", true, TipoGuasto::Tardi, 33, -1, 0.5},
        {"garbage:0.05", true, TipoGuasto::Spazzatura, -1, -1, 0.05},
        {"status:20", true, TipoGuasto::Stato, 20, -1, 1.0},
        {"pull:9", true, TipoGuasto::Cavo, 9, -1, 1.0},
        {"lost", false, {}, 0, 0, 0},
        {"melt:12", false, {}, 0, 0, 0},
        {"lost:CMD_NOPE", false, {}, 0, 0, 0},
        {"lost:300", false, {}, 0, 0, 0},
        {"lost:1.5", false, {}, 0, 0, 0},
        {"lost:12*0", false, {}, 0, 0, 0},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.testo);
        Guasto g;
        QString errore;
        // ASSERT ends the test on a mismatch, because the checks that follow would read an unset
        // g.
        ASSERT_EQ(ParseGuasto(QString::fromLatin1(c.testo), g, &errore), c.ok);
        if (!c.ok) {
            // A rejection must come with a message, which ecusim passes on to its usage text.
            EXPECT_FALSE(errore.isEmpty());
            continue;
        }
        EXPECT_EQ(g.tipo, c.tipo);
        EXPECT_EQ(g.comando, c.comando);
        EXPECT_EQ(g.volte, c.volte);
        EXPECT_DOUBLE_EQ(g.probabilita, c.p);
    }
}

// tByte = 10e6 / 38400 ≈ 260.4 µs, which is ten bit times per byte (start bit, 8 data bits, stop
// bit). The echo reply is 9 bytes, and byte k is out at k·tByte. So at 0.99·tByte no byte has
// gone; at 4.5·tByte four have; the next is due at 5·tByte; at 9·tByte the last five arrive, and
// nothing remains scheduled.
TEST(EcuSimLinea, PacedRepliesLeaveOneByteEveryTenBitTimes)
{
    EcuSim sim;
    sim.baud = 38400;
    const double tByte = 10e6 / 38400;
    sim.ricevi(req(CMD_GET_ECO, "ECO"), 0);
    // 9 reply bytes.
    EXPECT_TRUE(sim.preleva(tByte * 0.99).isEmpty());
    EXPECT_EQ(sim.preleva(tByte * 4.5).size(), 4);
    EXPECT_DOUBLE_EQ(sim.prossimaScadenzaUs(), tByte * 5);
    EXPECT_EQ(sim.preleva(tByte * 9).size(), 5);
    EXPECT_EQ(sim.prossimaScadenzaUs(), INFINITY);

    // A second request while the first reply is still going out waits its turn.
    sim.ricevi(req(CMD_GET_ECO, "ECO"), 100'000);
    // Two 9-byte replies make 18 bytes. Only 17 are out at 17.5·tByte, showing that the second
    // reply follows the first back to back instead of overlapping it.
    sim.ricevi(req(CMD_GET_ECO, "ECO"), 100'000);
    EXPECT_EQ(sim.preleva(100'000 + tByte * 17.5).size(), 17);
}

// Twenty seconds of polling without any request must produce neither bytes nor a pending deadline.
TEST(EcuSimLinea, NothingIsSentUnasked)
{
    EcuSim sim;
    sim.baud = 38400;
    for (double t = 0; t < 20e6; t += 1e6)
        EXPECT_TRUE(sim.preleva(t).isEmpty());
    EXPECT_EQ(sim.prossimaScadenzaUs(), INFINITY);
}

// A late reply is queued and the first 3 bytes of a CMD_READ_MEM1 frame are pending when the line
// is unplugged. The rest of a different frame sent afterwards must not be joined to those stale
// bytes. 1e9 µs is far beyond the late delay.
TEST(EcuSimLinea, UnpluggingDropsQueuedReplies)
{
    EcuSim sim;
    sim.aggiungiGuasto(guasto(TipoGuasto::Tardi, CMD_READ_MEM2));
    sim.ricevi(req(CMD_READ_MEM2), 0);
    sim.ricevi(req(CMD_READ_MEM1).left(3), 0);
    sim.scollega();
    EXPECT_TRUE(sim.preleva(1e9).isEmpty());
    sim.ricevi(req(CMD_GET_ECO, "ECO").mid(3), 1);
    EXPECT_TRUE(sim.preleva(1e9).isEmpty()) << "a half frame before the unplug is not completed after it";
}

} // namespace
