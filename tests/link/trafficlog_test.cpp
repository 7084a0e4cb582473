#include "link/TrafficLog.h"

#include "link/DiscoPieno.h"
#include "support/TestSupport.h"
#include "util/GlobFunct.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <sys/resource.h>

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
    EXPECT_TRUE(ErroreRotazioneLogRxTx().isEmpty());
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
    EXPECT_FALSE(ErroreRotazioneLogRxTx().isEmpty()) << "the new entries follow the old log";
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

// A write the disk cuts short within an entry (here by the file-size limit
// the kernel keeps, which cuts a write as a full disk does): the failure
// names the system's reason, and the log still ends with its last whole
// entry.
TEST_F(TrafficLogTest, AWriteCutShortNamesTheSystemsReason)
{
    ASSERT_TRUE(ApriLogRxTx());
    ScriviRigaLogRxTx(QStringLiteral("h"));
    const QByteArray prima = log();
    struct sigaction ignora {}, vecchia {};
    ignora.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignora, &vecchia), 0);
    rlimit limite {}, vecchio {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &vecchio), 0);
    limite = vecchio;
    limite.rlim_cur = rlim_t(prima.size() + 10);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0);
    ScriviLogRxTx(QStringLiteral("R "), QStringLiteral("4201040C004B4201040C004B")); // 10 of 35 bytes fit
    ::setrlimit(RLIMIT_FSIZE, &vecchio);
    ::sigaction(SIGXFSZ, &vecchia, nullptr);
    const GuastoLogRxTx g = GuastoScritturaLogRxTx();
    EXPECT_TRUE(g.guasto);
    EXPECT_EQ(g.errore.toStdString(), qt_error_string(EFBIG).toStdString());
    EXPECT_EQ(LogRxTxNonScritto().toStdString(), qt_error_string(EFBIG).toStdString());
    EXPECT_EQ(log(), prima);
}

// The scheduler's ticks (every 14 ms) try to take the log up again: not
// before an interval after the failure, then once an interval while the disk
// stays full; once there is room, the log goes on after its header line. A
// log closed on purpose is left closed.
TEST_F(TrafficLogTest, ALogNotWrittenIsTakenUpAgainWithItsHeaderOnceThereIsRoom)
{
    ASSERT_TRUE(ApriLogRxTx());
    ScriviRigaLogRxTx(QStringLiteral("h"));
    qint64 spazio = 0;
    int scritture = 0;
    setScritturaLogRxTx([&, disco = DiscoCheSiRiempie(spazio)](QFile& f, const char* d, qint64 n, QString* e) {
        ++scritture;
        return disco(f, d, n, e);
    });
    ScriviLogRxTx(QStringLiteral("C "), QStringLiteral("7"));
    EXPECT_EQ(LogRxTxNonScritto(), QStringLiteral("No space left on device"));
    const auto intestazione = [] { return QStringLiteral("again"); };
    auto tick = [&] {
        vt.clock.now += 14000;
        return RiprendiLogRxTx(intestazione);
    };
    for (int i = 0; i < 500; ++i) // 7 s
        EXPECT_FALSE(tick());
    EXPECT_EQ(scritture, 1 + 3) << "the failed entry, then one header at 2, 4 and 6 s";
    EXPECT_EQ(log(), QByteArray("\"h\"\r\n"));
    EXPECT_EQ(LogRxTxNonScritto(), QStringLiteral("No space left on device"));

    spazio = 1000;
    int ticks = 1;
    while (!tick() && ticks < 1000)
        ++ticks;
    EXPECT_LE(ticks * 14000.0, IntervalloRipresaLogRxTx_us + 14000.0);
    EXPECT_TRUE(LogRxTxNonScritto().isEmpty());
    ScriviLogRxTx(QStringLiteral("C "), QStringLiteral("8"));
    const QByteArray ms = QByteArray::number(qint64(std::nearbyint(vt.clock.now / 1000.0)));
    EXPECT_EQ(log(), QByteArray("\"h\"\r\n\"again\"\r\n\"") + ms + " C 8\"\r\n");
    EXPECT_TRUE(tick()) << "written: nothing to take up";
    setScritturaLogRxTx({});

    ChiudiLogRxTx();
    EXPECT_TRUE(LogRxTxNonScritto().isEmpty());
    for (int i = 0; i < 500; ++i)
        EXPECT_FALSE(tick());
    EXPECT_FALSE(LogRxTxAperto());
}

// A log that could not be started anew (a folder where it goes) says why,
// and is started anew, the previous log moved aside, once it can be.
TEST_F(TrafficLogTest, ALogThatCouldNotBeStartedIsStartedAnewOnceItCanBe)
{
    root.remove(QStringLiteral("BIN/RxTx.TXT"));
    QDir().mkpath(root.path(QStringLiteral("BIN/RxTx.TXT/x")));
    EXPECT_FALSE(ApriLogRxTx());
    EXPECT_FALSE(LogRxTxNonScritto().isEmpty());
    const auto intestazione = [] { return QStringLiteral("start"); };
    vt.clock.now += IntervalloRipresaLogRxTx_us;
    EXPECT_FALSE(RiprendiLogRxTx(intestazione)) << "still a folder";
    QDir(root.path(QStringLiteral("BIN/RxTx.TXT"))).removeRecursively();
    root.write(QStringLiteral("BIN/RxTx.TXT"), "\"old\"\r\n");
    vt.clock.now += IntervalloRipresaLogRxTx_us / 2;
    EXPECT_FALSE(RiprendiLogRxTx(intestazione)) << "not yet";
    vt.clock.now += IntervalloRipresaLogRxTx_us / 2;
    EXPECT_TRUE(RiprendiLogRxTx(intestazione));
    EXPECT_EQ(log(), QByteArray("\"start\"\r\n"));
    EXPECT_EQ(root.read(QStringLiteral("BIN/RxTx_Last.TXT")), QByteArray("\"old\"\r\n"));
    EXPECT_TRUE(LogRxTxNonScritto().isEmpty());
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
