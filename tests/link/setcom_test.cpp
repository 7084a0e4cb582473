/*
 * Covers how ClsComm reads and writes BIN/SetCom.ini, and the helpers for BIN/Handle.ini. The
 * settings file is a run of [Key] lines, each followed by its value line. ReadSetCom starts from
 * defaults, takes each key it knows, keeps the default for a bad value and raises one message box
 * per read in these tests. WriteSetCom repairs empty or non-positive values and writes every key
 * in a fixed order. The global FileLinkNonScrittoSegnalato is cleared around each test, so the
 * once-per-run report of an unwritable file starts fresh.
 */
#include "link/ClsComm.h"
#include "link/SetCom.h"
#include "link/TrafficLog.h"

#include "support/TestSupport.h"
#include "util/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct SetComTest : ::testing::Test {
    TempRoot root;
    RecordingMessages boxes;
    ClsComm c;
    const QString ini = QStringLiteral("BIN/SetCom.ini");

    void SetUp() override { FileLinkNonScrittoSegnalato = false; }
    void TearDown() override
    {
        // Closes the traffic log that the unwritable-files test opens.
        ChiudiLogRxTx();
        FileLinkNonScrittoSegnalato = false;
    }

    // Counts the recorded boxes whose text contains label.
    int boxCount(const char* label) const
    {
        int n = 0;
        for (const auto& b : boxes.boxes)
            n += b.text.contains(QLatin1String(label)) ? 1 : 0;
        return n;
    }
};

// The values a read leaves when the file gives nothing usable. Only FlagRicercaCom differs: 0 with
// no file, an unreadable one or one without settings, and 255 once the file holds settings.
void expectDefaults(const ClsComm& c, uint8_t ricerca)
{
    EXPECT_EQ(c.Setport, "38400,N,8,1");
    EXPECT_EQ(c.ComPortMemorizzata(), 1);
    EXPECT_EQ(c.MemoPath, PathRoot);
    EXPECT_EQ(c.Titolo, "Default Setting");
    EXPECT_EQ(c.AttesaByteTx_usec, 500);
    EXPECT_EQ(c.AttesaGlobaleDefault_usec, 4000000);
    EXPECT_EQ(c.AttesaGlobale_usec, 4000000);
    EXPECT_EQ(c.MolAttesaGlobale, 500);
    EXPECT_EQ(c.Idle_usec, 100000);
    EXPECT_EQ(c.NumReSend, 10);
    EXPECT_EQ(c.UsbCom, 1);
    EXPECT_EQ(c.FlagRicercaCom, ricerca);
    EXPECT_EQ(c.DCB_fBitFields, 0);
}

TEST_F(SetComTest, MissingFileMeansDefaultsAndSearch)
{
    root.remove(ini);
    // The explicit backslash path reaches the same file. Only this missing-file case sets
    // MemoDatiCom; the other tests that give a file leave it false.
    EXPECT_FALSE(c.ReadSetCom(QStringLiteral("\\BIN\\SetCom.ini")));
    expectDefaults(c, 0);
    EXPECT_TRUE(c.MemoDatiCom);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(SetComTest, ReadsEveryKeyAndWritesTheSameFileBack)
{
    const QByteArray file = readFixture(QStringLiteral("link/SetCom.ini"));
    root.write(ini, file);
    c.ReadSetCom();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(c.MemoDatiCom);
    EXPECT_EQ(c.ComPortMemorizzata(), 3);
    EXPECT_EQ(c.MemoPath, "C:\\VESKAR");
    EXPECT_EQ(c.Titolo, "Officina Rossi");
    EXPECT_EQ(c.AttesaByteTx_usec, 600);
    EXPECT_EQ(c.AttesaGlobaleDefault_usec, 3000000);
    EXPECT_EQ(c.AttesaGlobale_usec, 3000000);
    EXPECT_EQ(c.MolAttesaGlobale, 400);
    EXPECT_EQ(c.Idle_usec, 90000);
    EXPECT_EQ(c.NumReSend, 7);
    EXPECT_EQ(c.UsbCom, 0);
    EXPECT_EQ(c.FlagRicercaCom, 255);
    EXPECT_EQ(c.DCB_fBitFields, 4113);

    root.remove(ini);
    // 3000000 × 400 is in AttesaGlobale_usec, yet the written file still matches the fixture, so
    // the value written does not come from the current AttesaGlobale_usec.
    c.AttesaGlobale_usec *= c.MolAttesaGlobale; // a long operation under way
    c.WriteSetCom();
    EXPECT_EQ(root.read(ini), file);
}

TEST_F(SetComTest, SingleKeysAndOddValues)
{
    struct Case {
        const char* file;
        uint8_t usbCom;
        uint8_t ricerca;
        int16_t comPort;
        const char* titolo;
    };
    // Key lines are trimmed and matched in any letter case, and " 1 " sets UsbCom, while "true"
    // and "01" give 0. FlagRicercaCom is 255 wherever SearchCom is absent.
    const Case cases[] = {
        {"  [usbcom]  \r\n 1 \r\n", 1, 255, 1, "Default Setting"},
        {"[UsbCom]\r\ntrue\r\n", 0, 255, 1, "Default Setting"},
        {"[UsbCom]\r\n01\r\n", 0, 255, 1, "Default Setting"},
        {"[SearchCom]\r\n0\r\n", 1, 0, 1, "Default Setting"},
        {"[SearchCom]\r\n 4 \r\n[comPORT]\r\n9\r\n", 1, 4, 9, "Default Setting"},
        {"[Comport]\r\n+4.5\r\n", 1, 255, 4, "Default Setting"}, // rounded half to even
        // a value line is taken with its key, never as a key itself
        {"[Titolo]\r\n[Comport]\r\n5\r\n", 1, 255, 1, "[Comport]"},
        // the last one wins; lone line feeds end lines too
        {"[Comport]\n2\n[Comport]\n6\n", 1, 255, 6, "Default Setting"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        root.write(ini, k.file);
        c.ReadSetCom();
        EXPECT_EQ(c.UsbCom, k.usbCom);
        EXPECT_EQ(c.FlagRicercaCom, k.ricerca);
        EXPECT_EQ(c.ComPortMemorizzata(), k.comPort);
        EXPECT_EQ(c.Titolo, k.titolo);
        // The same c is read again for every case, yet values come back to their defaults (a
        // SearchCom of 4 does not carry over), so each read starts over.
        EXPECT_EQ(c.Idle_usec, 100000);
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(SetComTest, BadValuesKeepTheirDefaultsWithOneReport)
{
    struct Case { const char* file; const char* label; };
    // Err13 comes with text that is no number (x, &H11, nan, an empty line), Err6 with a value out
    // of range, and Err62 with a key that has no value line. Each gives exactly one box, with
    // every default kept.
    const Case cases[] = {
        {"[Comport]\r\nx\r\n", "ReadSetCom_Err13"},
        {"[Comport]\r\n40000\r\n", "ReadSetCom_Err6"},
        {"[Idle_usec]", "ReadSetCom_Err62"},
        {"[Idle_usec]\r\n", "ReadSetCom_Err62"},
        {"[NumResend]\r\n-1\r\n", "ReadSetCom_Err6"},
        {"[NumResend]\r\n100000\r\n", "ReadSetCom_Err6"},
        {"[AttesaByteTx_usec]\r\n0\r\n", "ReadSetCom_Err6"},
        {"[AttesaGlobale_usec]\r\n999999999\r\n", "ReadSetCom_Err6"},
        {"[MolAttesaGlobale]\r\n-5\r\n", "ReadSetCom_Err6"},
        {"[Idle_usec]\r\n-1\r\n", "ReadSetCom_Err6"},
        {"[Idle_usec]\r\n3600000000\r\n", "ReadSetCom_Err6"},
        {"[SearchCom]\r\n256\r\n", "ReadSetCom_Err6"},
        {"[DCB_fBitFields]\r\n&H11\r\n", "ReadSetCom_Err13"},
        {"[NumResend]\r\nnan\r\n", "ReadSetCom_Err13"},
        {"[Comport]\r\n\r\n", "ReadSetCom_Err13"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        boxes.boxes.clear();
        root.write(ini, k.file);
        c.ReadSetCom();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(boxes.boxes[0].text.contains(QLatin1String(k.label))) << qPrintable(boxes.boxes[0].text);
        expectDefaults(c, 255);
    }
}

TEST_F(SetComTest, DamagedFileReadsTheRestAndReportsOnce)
{
    // The damaged fixture raises one report, yet the keys after the damage are still read (Comport
    // 2, Idle_usec 50000).
    root.write(ini, readFixture(QStringLiteral("link/SetComDamaged.ini")));
    c.ReadSetCom();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(c.ComPortMemorizzata(), 2);
    EXPECT_EQ(c.Titolo, "[Comport]");
    EXPECT_EQ(c.NumReSend, 10);
    EXPECT_EQ(c.AttesaGlobale_usec, 4000000);
    EXPECT_EQ(c.Idle_usec, 50000);
}

TEST_F(SetComTest, UnreadableFileKeepsTheDefaults)
{
    // A folder at the file's path cannot be read: one box, every default, and a search flag of 0.
    QDir().mkpath(root.path(ini));
    c.ReadSetCom();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxCount("ReadSetCom_Err"), 1);
    expectDefaults(c, 0);
    EXPECT_FALSE(c.MemoDatiCom);
}

// A file that holds none of the settings (empty, junk, only other keys) is no
// choice of a port: it is said, naming the file, and the link searches as
// without a file; it is not written over before the ECU is found.
TEST_F(SetComTest, FileWithoutAnySettingIsSaidAndTheLinkSearches)
{
    for (const char* contenuto : {"", "\r\n\r\n", "junk\x01\x02 that is no settings file", "[Other]\r\n1\r\n"}) {
        SCOPED_TRACE(contenuto);
        boxes.boxes.clear();
        root.write(ini, contenuto);
        c.ReadSetCom();
        expectDefaults(c, 0);
        EXPECT_FALSE(c.MemoDatiCom);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxCount("ReadSetCom_Err"), 1);
        // The box names the file with the platform's separators, and the file is left as it was.
        EXPECT_TRUE(boxes.boxes[0].text.contains(QDir::toNativeSeparators(root.path(ini))));
        EXPECT_EQ(root.read(ini), QByteArray(contenuto));
    }
}

TEST_F(SetComTest, WriterRepairsEmptyAndNonPositiveSettings)
{
    root.remove(ini);
    c.ReadSetCom();
    // The port goes from 0 to 1, an empty title becomes "Default Setting", the 0 byte pause
    // becomes 500, the -1 wait becomes 4000000 and a Mol of 0 becomes 500. UsbCom 0 and SearchCom
    // 4 are kept, with SearchCom written padded as " 4 ".
    c.SetComPort(0);
    c.Titolo.clear();
    c.Setport.clear();
    c.MemoPath.clear();
    c.AttesaByteTx_usec = 0;
    c.AttesaGlobaleDefault_usec = -1;
    c.MolAttesaGlobale = 0;
    c.UsbCom = 0;
    c.FlagRicercaCom = 4;
    c.WriteSetCom();
    EXPECT_EQ(c.ComPortMemorizzata(), 1);
    EXPECT_EQ(c.Titolo, "Default Setting");
    EXPECT_EQ(c.AttesaByteTx_usec, 500);
    const QString atteso = QStringLiteral(
        "[Setport]\r\n38400,N,8,1\r\n[Comport]\r\n1\r\n[MemoPath]\r\n%1\r\n[Titolo]\r\nDefault Setting\r\n"
        "[AttesaByteTx_usec]\r\n500\r\n[AttesaGlobale_usec]\r\n4000000\r\n[MolAttesaGlobale]\r\n500\r\n"
        "[Idle_usec]\r\n100000\r\n[NumResend]\r\n10\r\n[UsbCom]\r\n0\r\n[SearchCom]\r\n 4 \r\n"
        "[DCB_fBitFields]\r\n0\r\n").arg(PathRoot);
    EXPECT_EQ(QString::fromLatin1(root.read(ini)), atteso);

    // A fresh object reads back the choices just written.
    ClsComm d;
    d.ReadSetCom();
    EXPECT_EQ(d.FlagRicercaCom, 4);
    EXPECT_EQ(d.UsbCom, 0);
    EXPECT_EQ(d.ComPortMemorizzata(), 1);
}

TEST_F(SetComTest, UnwritableLinkFilesAreReportedOncePerRunAndChangeNothingElse)
{
    // Folders where the files should be: neither file can be written, as in
    // a read-only installation (the traffic log still opens here).
    QDir().mkpath(root.path(ini));
    QDir().mkpath(root.path(QStringLiteral("BIN/Handle.ini")));
    c.ReadSetCom();
    boxes.boxes.clear();
    ASSERT_TRUE(ApriLogRxTx());
    c.SetComPort(3);
    // Two writes and a failed handle save still give one box, naming SetCom.ini, and one
    // "WriteFile " log line.
    c.WriteSetCom();
    c.WriteSetCom();
    EXPECT_FALSE(SalvaHandleIni(7));
    CancellaHandleIni();
    ChiudiLogRxTx();
    EXPECT_TRUE(QFileInfo(root.path(ini)).isDir());
    EXPECT_EQ(c.ComPortMemorizzata(), 3); // the program goes on with its choice
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains("BIN/SetCom.ini")) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(boxes.boxes[0].text.contains("WriteSetCom_Err"));
    const QByteArray log = root.read(QStringLiteral("BIN/RxTx.TXT"));
    EXPECT_EQ(log.count("WriteFile "), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("WriteFile BIN/SetCom.ini")) << log.toStdString();
}

TEST_F(SetComTest, HandleFile)
{
    const QString h = QStringLiteral("BIN/Handle.ini");
    root.remove(h);
    // Deleting when no file exists does not create one.
    CancellaHandleIni();
    EXPECT_FALSE(QFileInfo::exists(root.path(h)));
    EXPECT_TRUE(SalvaHandleIni(7));
    // Non-negative handles get a leading space and negative ones their minus sign in its place,
    // followed by a space and CRLF.
    EXPECT_EQ(root.read(h), QByteArray(" 7 \r\n"));
    CancellaHandleIni();
    EXPECT_EQ(root.read(h), QByteArray("\r\n"));

    // Each handle over the last one: a shorter record leaves nothing of a
    // longer one behind.
    const struct { int32_t handle; const char* bytes; } scritture[] = {
        {2147483647, " 2147483647 \r\n"}, {5, " 5 \r\n"}, {-2147483647 - 1, "-2147483648 \r\n"},
        {-3, "-3 \r\n"}, {0, " 0 \r\n"},
    };
    for (const auto& w : scritture) {
        EXPECT_TRUE(SalvaHandleIni(w.handle));
        EXPECT_EQ(root.read(h), QByteArray(w.bytes));
    }
    // Deleting twice leaves the same single line break.
    CancellaHandleIni();
    CancellaHandleIni();
    EXPECT_EQ(root.read(h), QByteArray("\r\n"));

    // Another installation root: its own handle file, the first one untouched.
    {
        // While altra exists, SalvaHandleIni writes under it. Once altra is gone, writes go to
        // root again.
        TempRoot altra;
        EXPECT_TRUE(SalvaHandleIni(9));
        EXPECT_EQ(altra.read(h), QByteArray(" 9 \r\n"));
    }
    EXPECT_EQ(root.read(h), QByteArray("\r\n"));
    EXPECT_TRUE(SalvaHandleIni(4));
    EXPECT_EQ(root.read(h), QByteArray(" 4 \r\n"));

    // These contents are left unchanged by FileHandleVerificaChiusura, and no box is raised.
    for (const char* contenuto : {" 0 \r\n", "\r\n", "abc\r\n", " 12 \r\n"}) {
        root.write(h, contenuto);
        FileHandleVerificaChiusura();
        EXPECT_EQ(root.read(h), QByteArray(contenuto));
    }
    EXPECT_TRUE(boxes.boxes.empty());

    QDir(root.path(QStringLiteral("BIN"))).removeRecursively();
    // A plain file named BIN leaves no folder for the handle file, so the save fails.
    root.write(QStringLiteral("BIN"), "x");
    EXPECT_FALSE(SalvaHandleIni(7));
}

} // namespace
