#include "link/TrafficLog.h"

#include "link/DiscoPieno.h"
#include "support/TestSupport.h"
#include "util/GlobFunct.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct TrafficLogTest : ::testing::Test {
    TempRoot root;
    VirtualTime vt;
    void SetUp() override { vt.clock.now = 1'234'500.0; } // 1234.5 ms
    void TearDown() override { ChiudiLogRxTx(); }
    QByteArray log() const { return root.read(QStringLiteral("BIN/RxTx.TXT")); }
};

TEST_F(TrafficLogTest, LineForms)
{
    ASSERT_TRUE(ApriLogRxTx());
    struct Case { const char* tag; const char* dati; const char* righe; };
    const Case cases[] = {
        // request: name line first; 1234.5 ms rounds half to even
        {"T ", "4102030C4C", "\"CMD_READ_MEM1\"\r\n\"1234 T 4102030C4C\"\r\n"},
        {"D ", "4102060945434F05", "\"CMD_GET_ECO\"\r\n\"1234 D 4102060945434F05\"\r\n"},
        // a code without a name
        {"T ", "4102032261", "\" XXXXXXXXXX \"\r\n\"1234 T 4102032261\"\r\n"},
        {"C ", "7", "\"1234 C 7\"\r\n"},
        {"R ", "4201040C004B", "\"1234 R 4201040C004B\"\r\n"},
        {"WriteFile Send", "", "\"1234 WriteFile Send\"\r\n"},
        {"ClearCommError Recive", " ", "\"1234 ClearCommError Recive \"\r\n"},
        {"lpErrors ", "0", "\"1234 lpErrors 0\"\r\n"},
        {"GetLastError ", "5", "\"1234 GetLastError 5\"\r\n"},
        {"H ", "54102030C4C", "\"1234 H 54102030C4C\"\r\n"},
        {"H ", "5 4201", "\"1234 H 5 4201\"\r\n"},
    };
    QByteArray atteso;
    for (const auto& c : cases) {
        ScriviLogRxTx(QString::fromLatin1(c.tag), QString::fromLatin1(c.dati));
        atteso += c.righe;
    }
    EXPECT_EQ(log(), atteso);
}

TEST_F(TrafficLogTest, FrameEntriesEqualTheirHexTextEntries)
{
    // A frame given as bytes writes what its hex text writes, name line
    // included: requests of every length (a short one has code 0), replies,
    // nothing at all.
    const char* frames[] = {"4102030C4C", "4102060945434F05", "4102032261", "41", "410203", "4102",
                            "4201040C004B", "", "00", "FF41"};
    for (const char* hex : frames) {
        SCOPED_TRACE(hex);
        const QByteArray frame = QByteArray::fromHex(hex);
        root.remove(QStringLiteral("BIN/RxTx.TXT"));
        ASSERT_TRUE(ApriLogRxTx());
        ScriviLogRxTx(QStringLiteral("R "), StringaToHex(frame));
        const QByteArray atteso = log();
        ScriviLogRxTxFrame(QStringLiteral("R "), frame);
        EXPECT_EQ(log(), atteso + atteso);
        ChiudiLogRxTx();
    }
}

TEST_F(TrafficLogTest, TimeIsRoundedMilliseconds)
{
    ASSERT_TRUE(ApriLogRxTx());
    vt.clock.now = 1'235'500.0; // 1235.5 -> 1236
    ScriviLogRxTx(QStringLiteral("C "), QStringLiteral("1"));
    vt.clock.now = 1'235'499.0;
    ScriviLogRxTx(QStringLiteral("C "), QStringLiteral("3"));
    EXPECT_EQ(log(), QByteArray("\"1236 C 1\"\r\n\"1235 C 3\"\r\n"));
}

TEST_F(TrafficLogTest, HeaderLineIsQuoted)
{
    ASSERT_TRUE(ApriLogRxTx());
    ScriviRigaLogRxTx(QStringLiteral("VESKAR TQL"));
    EXPECT_EQ(log(), QByteArray("\"VESKAR TQL\"\r\n"));
}

TEST_F(TrafficLogTest, NotOpenWritesNothing)
{
    ChiudiLogRxTx();
    ScriviLogRxTx(QStringLiteral("T "), QStringLiteral("4102030C4C"));
    EXPECT_FALSE(QFile::exists(root.path(QStringLiteral("BIN/RxTx.TXT"))));
}

TEST_F(TrafficLogTest, RestartMovesThePreviousLog)
{
    root.write(QStringLiteral("BIN/RxTx.TXT"), "\"old\"\r\n");
    root.write(QStringLiteral("BIN/RxTx_Last.TXT"), "\"older\"\r\n");
    ASSERT_TRUE(ApriLogRxTx());
    ScriviLogRxTx(QStringLiteral("C "), QStringLiteral("7"));
    ChiudiLogRxTx();
    EXPECT_EQ(root.read(QStringLiteral("BIN/RxTx_Last.TXT")), QByteArray("\"old\"\r\n"));
    EXPECT_EQ(log(), QByteArray("\"1234 C 7\"\r\n"));
}

TEST_F(TrafficLogTest, FailedRotationKeepsTheLog)
{
    // The previous log cannot be put in place: it must not be deleted.
    root.write(QStringLiteral("BIN/RxTx.TXT"), "\"old\"\r\n");
    QDir().mkpath(root.path(QStringLiteral("BIN/RxTx_Last.TXT/x")));
    ASSERT_TRUE(ApriLogRxTx());
    ScriviLogRxTx(QStringLiteral("C "), QStringLiteral("7"));
    ChiudiLogRxTx();
    EXPECT_EQ(log(), QByteArray("\"old\"\r\n\"1234 C 7\"\r\n"));
}

TEST_F(TrafficLogTest, NoWritableFolderRunsWithoutLog)
{
    QDir(root.path(QStringLiteral("BIN"))).removeRecursively();
    root.write(QStringLiteral("BIN"), "not a folder");
    EXPECT_FALSE(ApriLogRxTx());
    EXPECT_FALSE(LogRxTxAperto());
    ScriviLogRxTx(QStringLiteral("C "), QStringLiteral("7")); // no crash, nothing written
    EXPECT_EQ(root.read(QStringLiteral("BIN")), QByteArray("not a folder"));
}

// A disk that fills (the seam writes what still fits, then fails): the log
// ends with its last whole entry, the failure and that entry's time are
// kept, and nothing more is written until the log is opened again.
TEST_F(TrafficLogTest, AFailedWriteEndsTheLogAtItsLastWholeEntryUntilItIsOpenedAgain)
{
    ASSERT_TRUE(ApriLogRxTx());
    ScriviRigaLogRxTx(QStringLiteral("h"));
    qint64 spazio = 30;
    setScritturaLogRxTx(DiscoCheSiRiempie(spazio));
    ScriviLogRxTx(QStringLiteral("C "), QStringLiteral("7")); // 12 bytes
    EXPECT_FALSE(GuastoScritturaLogRxTx().guasto);
    vt.clock.now = 2'000'000;
    ScriviLogRxTx(QStringLiteral("C "), QStringLiteral("8")); // 12 bytes
    vt.clock.now = 3'000'000;
    ScriviLogRxTx(QStringLiteral("R "), QStringLiteral("4201040C004B")); // 6 of 23 bytes fit
    GuastoLogRxTx g = GuastoScritturaLogRxTx();
    EXPECT_TRUE(g.guasto);
    EXPECT_EQ(g.errore, QStringLiteral("No space left on device"));
    EXPECT_EQ(g.ultimoMs, 2000);
    spazio = 1000; // room again: the cut stays a cut
    ScriviLogRxTx(QStringLiteral("C "), QStringLiteral("9"));
    ScriviNumeroLogRxTx(1);
    setScritturaLogRxTx({});
    ScriviRigaLogRxTx(QStringLiteral("x"));
    EXPECT_EQ(log(), QByteArray("\"h\"\r\n\"1234 C 7\"\r\n\"2000 C 8\"\r\n"));
    EXPECT_TRUE(GuastoScritturaLogRxTx().guasto);

    ChiudiLogRxTx();
    ASSERT_TRUE(RiapriLogRxTx());
    EXPECT_FALSE(GuastoScritturaLogRxTx().guasto);
    ScriviLogRxTx(QStringLiteral("C "), QStringLiteral("9"));
    EXPECT_EQ(log(), QByteArray("\"h\"\r\n\"1234 C 7\"\r\n\"2000 C 8\"\r\n\"3000 C 9\"\r\n"));
}

} // namespace

TEST_F(TrafficLogTest, ReopenAppendsWithoutRotationAndBareNumbers)
{
    root.write(QStringLiteral("BIN/RxTx_Last.TXT"), "\"older\"\r\n");
    ASSERT_TRUE(ApriLogRxTx());
    ScriviRigaLogRxTx(QStringLiteral("[K_gm]"));
    for (double v : {0.25, 30.0, -1.5})
        ScriviNumeroLogRxTx(v);
    ChiudiLogRxTx();
    ASSERT_TRUE(RiapriLogRxTx());
    ASSERT_TRUE(RiapriLogRxTx()); // already open: nothing changes
    ScriviLogRxTx(QStringLiteral("C "), QStringLiteral("1"));
    ChiudiLogRxTx();
    EXPECT_EQ(log(), QByteArray("\"[K_gm]\"\r\n 0,25 \r\n 30 \r\n-1,5 \r\n\"1234 C 1\"\r\n"));
    EXPECT_EQ(root.read(QStringLiteral("BIN/RxTx_Last.TXT")), QByteArray("\"older\"\r\n"));
}
