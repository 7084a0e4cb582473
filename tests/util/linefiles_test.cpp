/*
 * Tests the reading and writing of line files. Plain files are cut at CR LF into lines decoded
 * through the code page. Scrambled files hold a marker line, then lines of digit groups that
 * decode back to text. Configuration-line objects are built from a file or from bytes in memory,
 * and a separate splitter cuts at any line ending. Each fixture test writes bytes under a
 * temporary root with scrivi, reads them back through the file functions and compares the result
 * with expected lists. Recorded message boxes and a virtual time's step hook let the tests check
 * what a reader showed and how often it let events run.
 */
#include "support/TestSupport.h"
#include "util/Cp1252.h"
#include "util/LineFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <utility>

#include <gtest/gtest.h>

namespace {

// Fixture shared by the file tests, giving each test its own recorded boxes, time hook and
// temporary folder.
class LineFiles : public ::testing::Test {
protected:
    // Its waiter's onStep hook is how ReadersLetEventsRunOnce counts the event steps a reader
    // takes.
    VirtualTime tempo;
    // Holds every box shown, with text, title and icon, so tests can require none or exactly one.
    RecordingMessages messaggi;
    TempRoot root{false};
    // With the default name every call writes the same LNG/f.ini, so each case in a loop replaces
    // the previous file's bytes.
    QString scrivi(const QByteArray& bytes, const QString& nome = QStringLiteral("LNG/f.ini"))
    {
        root.write(nome, bytes);
        return root.path(nome);
    }
};

} // namespace

TEST_F(LineFiles, PlainLinesAreCutAtCrLfOnly)
{
    struct Caso { QByteArray bytes; QStringList righe; };
    // A lone CR or LF stays inside a line and only CR LF cuts. A trailing CR LF adds an empty last
    // line, while an empty file gives no line at all. Bytes E8 80 decode to è and €.
    const Caso casi[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"a\rb\nc\r\n\r\nd", {"a\rb\nc", "", "d"}},
        {"\r\n", {"", ""}},
        {"", {}},
        {"\xE8\x80", {QStringLiteral("\u00E8\u20AC")}},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(LeggiFileRighe(scrivi(c.bytes)), c.righe) << c.bytes.toHex().constData();
    // A missing file reads like an empty one, as an empty list.
    EXPECT_TRUE(LeggiFileRighe(root.path(QStringLiteral("LNG/missing.ini"))).isEmpty());
}

TEST_F(LineFiles, ScrambledLinesRoundTrip)
{
    // Empty lines and characters above ASCII must survive encoding and decoding, and the final
    // empty string stands for the trailing CR LF.
    const QStringList righe = {QStringLiteral("[K_Time_Inj_us]"), QStringLiteral("6,5"), QString(),
                               QStringLiteral("\u00E8 \u20AC|x"), QString()};
    const QString p = scrivi(FormaCodificata(righe));
    EXPECT_TRUE(IsFileCodificato(p));
    bool ok = false;
    EXPECT_EQ(LeggiFileCodificato(p, &ok), righe); // a final CR LF gives a last empty element
    EXPECT_TRUE(ok);
    // A good scrambled file is read without showing any box.
    EXPECT_TRUE(messaggi.boxes.empty());
}

TEST_F(LineFiles, ScrambledFileWithOnlyTheMarkerIsEmpty)
{
    // Encoding no lines still writes the marker, so the file counts as scrambled yet decodes to
    // nothing.
    const QString p = scrivi(FormaCodificata({}));
    EXPECT_TRUE(IsFileCodificato(p));
    EXPECT_TRUE(LeggiFileCodificato(p).isEmpty());
    EXPECT_TRUE(messaggi.boxes.empty());
}

TEST_F(LineFiles, DecodingReadsBackwardsInGroupsOfFour)
{
    // "AB": 65 -> 0130 (even), 66 -> 0133 (twice plus one), line reversed.
    QString piana;
    ASSERT_TRUE(DecodificaRiga(QStringLiteral("33100310"), &piana));
    EXPECT_EQ(piana, QStringLiteral("AB"));
    // A short last group still counts.
    ASSERT_TRUE(DecodificaRiga(QStringLiteral("4"), &piana));
    EXPECT_EQ(piana, QString(QChar(2)));
    // A non-digit inside a group fails the whole line.
    EXPECT_FALSE(DecodificaRiga(QStringLiteral("0x10"), &piana));
    EXPECT_FALSE(DecodificaRiga(QStringLiteral("2150"), &piana)); // 512 / 2 = 256
    ASSERT_TRUE(DecodificaRiga(QStringLiteral("0150"), &piana));   // 510 / 2 = 255
    EXPECT_EQ(piana, QString(QChar(0xFF)));
    // Characters next to the digits, or beyond one byte with a digit's low byte.
    for (const QString& guasta : {QStringLiteral("013/"), QStringLiteral("013:"), QStringLiteral("0130013\u0130"),
                                  QStringLiteral("\u0131")})
        EXPECT_FALSE(DecodificaRiga(guasta, &piana)) << guasta.toStdString();
    // Encoding "AB" gives back the exact string that decodes to "AB" above.
    EXPECT_EQ(CodificaRiga(QStringLiteral("AB")), QStringLiteral("33100310"));
}

TEST_F(LineFiles, NotScrambled)
{
    struct Caso { const char* nome; QByteArray bytes; };
    // A file counts as scrambled only when its first line is the marker. The cases are digits
    // decoding to other text, the marker preceded by an empty line, a group whose half is above
    // 255, and an empty file.
    const Caso casi[] = {
        {"plain", "[K_Time_Inj_us]\r\n8\r\n"},
        {"digits", "0130013301300133\r\n8"},  // digits that decode to something else
        {"empty first line", "\r\n" + FormaCodificata({QStringLiteral("x")})},
        {"half above 255", "9999\r\nx"},
        {"empty file", ""},
    };
    for (const Caso& c : casi) {
        const QString p = scrivi(c.bytes);
        EXPECT_FALSE(IsFileCodificato(p)) << c.nome;
    }
    EXPECT_FALSE(IsFileCodificato(root.path(QStringLiteral("LNG/missing.ini"))));
}

TEST_F(LineFiles, WrongHeaderShowsItsBoxAndGivesNothing)
{
    // The first line is digits but not the marker, so the reader shows the wrong-header box and
    // returns nothing.
    const QString p = scrivi("0130013301300133\r\n0130");
    EXPECT_TRUE(LeggiFileCodificato(p).isEmpty());
    ASSERT_EQ(messaggi.boxes.size(), 1u);
    EXPECT_EQ(messaggi.boxes[0].text, QStringLiteral("HEADER WRONG "));
    EXPECT_EQ(messaggi.boxes[0].title, QStringLiteral("FileExist"));
    EXPECT_EQ(messaggi.boxes[0].icon, MsgIcon::Information);
    EXPECT_TRUE(LeggiFileCodificato(root.path(QStringLiteral("LNG/missing.ini"))).isEmpty());
    EXPECT_EQ(messaggi.boxes.size(), 1u); // a missing file says nothing
}

TEST_F(LineFiles, DamagedLaterLineFailsTheRead)
{
    // The marker and two good lines are followed by a line with a letter among its digits.
    QByteArray b = FormaCodificata({QStringLiteral("ok"), QStringLiteral("ok")});
    b += "\r\n12a4";
    const QString p = scrivi(b);
    bool ok = true;
    // One bad line discards every line, with ok set false.
    EXPECT_TRUE(LeggiFileCodificato(p, &ok).isEmpty());
    EXPECT_FALSE(ok);
    // esiste stays true while ok is false, which tells a damaged file from a missing one.
    const RigheConfigurazione r = LeggiRigheConfigurazione(p);
    EXPECT_TRUE(r.esiste);
    EXPECT_FALSE(r.ok);
}

TEST_F(LineFiles, ReadersLetEventsRunOnce)
{
    int passi = 0;
    tempo.waiter.onStep = [&] { ++passi; };
    const QString p = scrivi(FormaCodificata({QStringLiteral("a")}));
    // The plain reader takes no event step, while each scrambled reader takes exactly one.
    LeggiFileRighe(p);
    EXPECT_EQ(passi, 0);
    IsFileCodificato(p);
    EXPECT_EQ(passi, 1);
    LeggiFileCodificato(p);
    EXPECT_EQ(passi, 2);
}

TEST_F(LineFiles, ConfigurationLinesOutliveTheReadingTheyCameFrom)
{
    // The lines are views into a text the reading holds: a copy keeps them
    // readable after the reading is gone, plain or scrambled.
    const QStringList righe{QStringLiteral("[K]"), QStringLiteral("\u00E8|1"), QString()};
    // E8 decodes to è, and the trailing CR LF gives the third, empty line.
    const QByteArray piana = "[K]\r\n\xE8|1\r\n";
    for (const QByteArray& b : {piana, FormaCodificata(righe)}) {
        // The reading is destroyed before the copy is read, so the copy must not depend on its
        // source's text.
        auto lettura = std::make_unique<RigheConfigurazione>(RigheConfigurazioneDaTesto(b));
        const RigheConfigurazione copia = *lettura;
        lettura.reset();
        EXPECT_EQ(copia.Testi(), righe) << b.constData();
    }
    // The moved-from object is destroyed too, so the moved-to object must own what it shows.
    auto date = std::make_unique<RigheConfigurazione>(true, righe);
    const RigheConfigurazione spostate = std::move(*date);
    date.reset();
    EXPECT_EQ(spostate.Testi(), righe);
}

TEST_F(LineFiles, ShippedScrambledTwinMatchesItsPlainFile)
{
    const QString piana = fixturePath(QStringLiteral("configscale/small.ini"));
    const QString codificata = fixturePath(QStringLiteral("configscale/small_scrambled.ini"));
    const QStringList righe = LeggiFileRighe(piana);
    ASSERT_FALSE(righe.isEmpty());
    EXPECT_FALSE(IsFileCodificato(piana));
    ASSERT_TRUE(IsFileCodificato(codificata));
    EXPECT_EQ(LeggiFileCodificato(codificata), righe);
    // Encoding the plain file's lines reproduces the shipped scrambled bytes exactly.
    EXPECT_EQ(FormaCodificata(righe), readFixture(QStringLiteral("configscale/small_scrambled.ini")));

    const RigheConfigurazione a = LeggiRigheConfigurazione(piana);
    const RigheConfigurazione b = LeggiRigheConfigurazione(codificata);
    EXPECT_TRUE(a.esiste && a.ok && b.esiste && b.ok);
    // Plain and scrambled sources yield equal line lists.
    EXPECT_EQ(a.righe, b.righe);
    EXPECT_FALSE(LeggiRigheConfigurazione(root.path(QStringLiteral("LNG/missing.ini"))).esiste);
}

TEST_F(LineFiles, BytesInMemoryReadAndScrambleAsTheirLinesDo)
{
    // The readers that take a file's bytes give what cutting them into lines
    // and reading those gives, for plain, scrambled and damaged texts.
    QByteArray ognibyte;
    // Every byte value appears once, with CR LF after each multiple of 37, giving seven breaks.
    for (int b = 0; b < 256; ++b)
        ognibyte += char(b) + QByteArray(b % 37 == 0 ? "\r\n" : "");
    const QByteArray codificata = FormaCodificata({QStringLiteral("x"), QStringLiteral("\u00E8|\u20AC"), QString()});
    const QByteArray casi[] = {
        "",
        "a\r\nb\r\n",
        "a\rb\nc\r\n\r\nd",
        ognibyte,
        codificata,
        codificata + "\r\n12a4",          // a damaged later line
        codificata + "\r\n" + "2150",     // a half above 255
        codificata + "\r\n" + "01:0",     // bytes next to the digits
        codificata + "\r\n" + "0/30",
        "\r\n" + codificata,              // empty first line: plain
        "0130013301300133\r\n8",          // digits, not the marker: plain
        FormaCodificata({}),
    };
    for (const QByteArray& b : casi) {
        // The expected result is built from the line-level functions: cut the bytes, then decode
        // only when the lines are marked as scrambled.
        const QStringList righe = TagliaRighe(b);
        bool ok = true;
        const QStringList attese = IsTestoCodificato(righe) ? RigheCodificate(righe, &ok) : righe;
        const RigheConfigurazione r = RigheConfigurazioneDaTesto(b);
        EXPECT_TRUE(r.esiste);
        EXPECT_EQ(r.ok, ok) << b.toHex().constData();
        EXPECT_EQ(r.Testi(), attese) << b.toHex().constData();

        // Scrambling the bytes equals scrambling their cut lines, even when the input is already
        // scrambled or damaged. Reading back then always succeeds and gives those cut lines.
        const QByteArray forma = FormaCodificataTesto(b);
        EXPECT_EQ(forma, FormaCodificata(righe)) << b.toHex().constData();
        const RigheConfigurazione indietro = RigheConfigurazioneDaTesto(forma);
        EXPECT_TRUE(indietro.ok);
        EXPECT_EQ(indietro.Testi(), righe) << b.toHex().constData();
    }
    // Reading from memory shows no box, even for damaged texts.
    EXPECT_TRUE(messaggi.boxes.empty());
}

TEST_F(LineFiles, SafeWriteReplacesTheFileOrLeavesItAlone)
{
    const QString percorso = scrivi("old\r\n");
    // The old content is fully replaced, and the trailing CR LF reads as a last empty line.
    EXPECT_TRUE(ScriviFileSicuro(percorso, "new\r\n"));
    EXPECT_EQ(LeggiFileRighe(percorso), QStringList({"new", ""}));

    // A target that cannot be replaced: a missing folder, or a folder in the
    // file's place. Nothing changes and the reason is told.
    root.write(QStringLiteral("LNG/dir/keep.ini"), "x");
    for (const QString& nome : {QStringLiteral("LNG/none/f.ini"), QStringLiteral("LNG/dir")}) {
        QString errore;
        // Each failure must fill the error text.
        EXPECT_FALSE(ScriviFileSicuro(root.path(nome), "y", &errore)) << qPrintable(nome);
        EXPECT_FALSE(errore.isEmpty()) << qPrintable(nome);
    }
    // A failed write creates no missing folder along the way.
    EXPECT_FALSE(QFileInfo::exists(root.path(QStringLiteral("LNG/none"))));
    EXPECT_EQ(LeggiFileRighe(root.path(QStringLiteral("LNG/dir/keep.ini"))), QStringList({"x"}));
}

TEST_F(LineFiles, SafeWriteKeepsPermissionsAndLinksAndLeavesNoTemporaryFile)
{
    const auto perm = [](const QString& p) { return QFileInfo(p).permissions(); };
    // An existing file keeps its permissions; a new one gets those of any
    // file created here.
    const QString vecchio = scrivi("old\r\n");
    // Restricted permissions let the test see whether a rewrite keeps them or replaces them with
    // defaults.
    ASSERT_TRUE(QFile(vecchio).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QFile::Permissions ristretti = perm(vecchio);
    EXPECT_TRUE(ScriviFileSicuro(vecchio, "new\r\n"));
    EXPECT_EQ(perm(vecchio), ristretti);
    const QString nuovo = root.path(QStringLiteral("LNG/nuovo.ini"));
    EXPECT_TRUE(ScriviFileSicuro(nuovo, "n"));
    // A file created by the safe write gets the same permissions as one the fixture writes in the
    // same folder.
    EXPECT_EQ(perm(nuovo), perm(scrivi("x", QStringLiteral("LNG/altro.ini"))));

    // A symbolic link stays a link; the file it names gets the bytes.
    const QString link = root.path(QStringLiteral("LNG/link.ini"));
    ASSERT_TRUE(QFile::link(vecchio, link));
    // Writing through a link updates the file it names and leaves the link in place.
    EXPECT_TRUE(ScriviFileSicuro(link, "via link\r\n"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(LeggiFileRighe(vecchio), QStringList({"via link", ""}));

    // The listing includes hidden and system entries, so any leftover temporary file would add a
    // fifth name.
    EXPECT_EQ(QDir(root.path(QStringLiteral("LNG"))).entryList(QDir::Files | QDir::System | QDir::Hidden),
              QStringList({"altro.ini", "f.ini", "link.ini", "nuovo.ini"}));
}

// A lone CR, a lone LF and CR LF each end a line. The flag decides whether the text after the last
// break counts even when empty: "" gives no line without it and one empty line with it. "\r\r\n\n"
// holds three breaks, giving three empty lines, or four when the last is counted.
TEST(RigheTestoTest, AnyLineEndingCutsAndTheRestCountsAsAsked)
{
    struct Caso { QByteArray bytes; QStringList senzaUltima; QStringList conUltima; };
    const Caso casi[] = {
        {"", {}, {""}},
        {"a", {"a"}, {"a"}},
        {"a\r\nb", {"a", "b"}, {"a", "b"}},
        {"a\r\n", {"a"}, {"a", ""}},
        {"a\rb\nc", {"a", "b", "c"}, {"a", "b", "c"}},
        {"\r\r\n\n", {"", "", ""}, {"", "", "", ""}},
        {"a\n\r", {"a", ""}, {"a", "", ""}},
        {"\xE8\x80\r\n", {QStringLiteral("\u00E8\u20AC")}, {QStringLiteral("\u00E8\u20AC"), ""}},
    };
    for (const Caso& c : casi) {
        EXPECT_EQ(RigheTesto(c.bytes, false), c.senzaUltima) << c.bytes.toHex().constData();
        EXPECT_EQ(RigheTesto(c.bytes, true), c.conUltima) << c.bytes.toHex().constData();
    }
}
