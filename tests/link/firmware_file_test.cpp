// Firmware file, flash ranges and descriptor fields, without the link.

#include "link/Firmware.h"
#include "support/TestSupport.h"
#include "util/LineFiles.h"
#include "util/Paths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Reads the Flash.ini shipped in VT_DATA_DIR; EXPECT rather than ASSERT lets the caller go on with
// whatever list came back.
QList<RangeFlash> rangesSpediti()
{
    QList<RangeFlash> r;
    EXPECT_TRUE(LeggiRangeFlash(QStringLiteral(VT_DATA_DIR "/BIN/Flash.ini"), r));
    return r;
}

QString fileSpedito() { return QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"); }

// An unreadable file gives an empty array.
QByteArray fileDati(const QString& rel)
{
    QFile f(QStringLiteral(VT_DATA_DIR "/") + rel);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(FirmwareFile, ShippedFileIsValidAndCarriesItsDescriptor)
{
    const QList<RangeFlash> ranges = rangesSpediti();
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_EQ(ranges[0].inizio, 0xFF8000);
    EXPECT_EQ(ranges[2].fine, 0xFFFFFF);

    FileFirmware f;
    ASSERT_EQ(AnalizzaFileFirmware(fileSpedito(), ranges, QStringLiteral("00FFE000"), f), EsitoFirmware::Valido)
        << f.errore.toStdString();
    // The image runs from base 0xFF8000 for 0x8000 bytes, up to 0xFFFFFF; indirizziS2 holds record
    // addresses as six hex digits, from FF8000 to FFFFFC.
    EXPECT_EQ(f.base, 0xFF8000);
    EXPECT_EQ(f.immagine.size(), 0x8000);
    EXPECT_EQ(f.adrFrmwarEcu, QStringLiteral("00FFE000"));
    EXPECT_EQ(f.indirizziS2.first(), QStringLiteral("FF8000"));
    EXPECT_EQ(f.indirizziS2.last(), QStringLiteral("FFFFFC"));
    // Bytes the file does not set stay erased.
    EXPECT_EQ(uint8_t(f.immagine[0x100]), 0xFF);
    EXPECT_EQ(uint8_t(f.immagine[0x7FFD]), 0xFF);
    // Offset 0x7FFE is address 0xFFFFFE, which the file does set, to 0x80.
    EXPECT_EQ(uint8_t(f.immagine[0x7FFE]), 0x80);

    // The descriptor is its 6 packed-decimal bytes as 12 digits plus 32 text characters, 44 in
    // all; 0135 gives version 135, and the text splits into three words.
    EXPECT_EQ(f.descrittore.left(12), QStringLiteral("013515032010"));
    EXPECT_EQ(f.descrittore.size(), 12 + 32);
    EXPECT_EQ(DescrittoreVersNum(f.descrittore), 135);
    EXPECT_EQ(DescrittoreParola(f.descrittore, 0), QStringLiteral("TQL16"));
    EXPECT_EQ(DescrittoreParola(f.descrittore, 1), QStringLiteral("VESKAR"));
    EXPECT_EQ(DescrittoreParola(f.descrittore, 2), QStringLiteral("6W4410"));
}

TEST(FirmwareFile, DamagedFilesNameTheirLine)
{
    // Each fixture must be refused, with the 1-based line of its fault in rigaErrore and a reason
    // containing the given words.
    struct Caso { const char* file; int riga; const char* motivo; };
    const Caso casi[] = {
        {"checksum.frh", 4, "checksum"},
        {"hexdigit.frh", 6, "hex"},
        {"count.frh", 7, "count"},
        {"outside.frh", 4, "outside the flash ranges"},
        {"overlap.frh", 5, "overlaps"},
        {"date.frh", 19, "date"},
        {"version.frh", 19, "version"},
        {"marker_last.frh", 18, "without an address"},
        {"descoutside.frh", 19, "outside the image"},
        {"rectype.frh", 5, "not an S-record"},
        {"countrec.frh", 17, "record count 16 but 15 data records"},
    };
    const QList<RangeFlash> ranges = rangesSpediti();
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.file);
        FileFirmware f;
        EXPECT_EQ(AnalizzaFileFirmware(fixturePath(QStringLiteral("firmware/") + QLatin1String(c.file)), ranges,
                                       QStringLiteral("00FFE000"), f),
                  EsitoFirmware::Danneggiato);
        EXPECT_EQ(f.rigaErrore, c.riga);
        EXPECT_TRUE(f.errore.contains(QLatin1String(c.motivo))) << f.errore.toStdString();
    }
}

TEST(FirmwareFile, AcceptedVariantsAndMissingFile)
{
    const QList<RangeFlash> ranges = rangesSpediti();
    FileFirmware f;
    // No product code is still a valid descriptor.
    ASSERT_EQ(AnalizzaFileFirmware(fixturePath("firmware/noproduct.frh"), ranges, "00FFE000", f), EsitoFirmware::Valido);
    EXPECT_EQ(DescrittoreParola(f.descrittore, 2), QString());
    // Records after the address lines are not part of the image.
    ASSERT_EQ(AnalizzaFileFirmware(fixturePath("firmware/after_marker.frh"), ranges, "00FFE000", f),
              EsitoFirmware::Valido);
    // 0xFFA000 lies 0x2000 into the image; its record comes after the address lines, so the byte
    // stays erased and the address is not listed.
    EXPECT_EQ(uint8_t(f.immagine[0xFFA000 - 0xFF8000]), 0xFF);
    EXPECT_FALSE(f.indirizziS2.contains("FFA000"));

    // A missing file is Mancante, not Danneggiato, and names no line.
    EXPECT_EQ(AnalizzaFileFirmware(fixturePath("firmware/none.frh"), ranges, "00FFE000", f), EsitoFirmware::Mancante);
    EXPECT_EQ(f.rigaErrore, 0);
}

TEST(FirmwareFile, ScrambledFileReadsLikeThePlainOne)
{
    TempRoot root(false);
    // The shipped file is cut into lines and written back in the scrambled form FormaCodificata
    // makes; both forms must give the same image and descriptor.
    const QStringList righe = TagliaRighe(fileDati("BIN/6W4410_C.frh"));
    ASSERT_GT(righe.size(), 10);
    root.write("BIN/scrambled.frh", FormaCodificata(righe));
    FileFirmware piano, codificato;
    const QList<RangeFlash> ranges = rangesSpediti();
    ASSERT_EQ(AnalizzaFileFirmware(fileSpedito(), ranges, "00FFE000", piano), EsitoFirmware::Valido);
    ASSERT_EQ(AnalizzaFileFirmware(root.path("BIN/scrambled.frh"), ranges, "00FFE000", codificato),
              EsitoFirmware::Valido);
    EXPECT_EQ(codificato.immagine, piano.immagine);
    EXPECT_EQ(codificato.descrittore, piano.descrittore);

    // A damaged record in the scrambled form is named by its stored line.
    QStringList rotte = righe;
    rotte[2][12] = QLatin1Char('X');
    root.write("BIN/broken.frh", FormaCodificata(rotte));
    FileFirmware f;
    EXPECT_EQ(AnalizzaFileFirmware(root.path("BIN/broken.frh"), ranges, "00FFE000", f), EsitoFirmware::Danneggiato);
    EXPECT_EQ(f.rigaErrore, 4);
}

TEST(FirmwareFile, RecordsMustFallInsideOneRangeAndAddressDefaultsApply)
{
    TempRoot root(false);
    // Two ranges with a gap between them; no address marker, so the address
    // passed in is used.
    QList<RangeFlash> ranges{{0x1000, 0x10FF}, {0x1200, 0x12FF}};
    // Builds an S2 line from its hex body, count byte first. The checksum is the low byte of the
    // ones' complement of the byte sum, and OR with 0x100 then right(2) keeps a leading zero: a
    // sum of 0x1F5 gives 0x0A, then 0x10A, then "0A".
    auto s2 = [](const QByteArray& hexBody) {
        QByteArray b = QByteArray::fromHex(hexBody);
        unsigned sum = 0;
        for (char c : b) sum += uint8_t(c);
        return "S2" + hexBody + QByteArray::number(uint8_t(~sum) | 0x100, 16).right(2).toUpper();
    };
    // Count 0x2A = 42 covers 3 address bytes (0x001200), 6 packed-decimal bytes, 32 text bytes of
    // 0x44 ('D') and the checksum.
    const QByteArray descRec = s2("2A001200013515032010" + QByteArray(32 * 2, '4'));
    root.write("BIN/ok.frh", s2("08001010AABBCCDD") + "\r\n" + descRec + "\r\n");
    root.write("BIN/gap.frh", s2("08001180AABBCCDD") + "\r\n" + descRec + "\r\n");
    FileFirmware f;
    ASSERT_EQ(AnalizzaFileFirmware(root.path("BIN/ok.frh"), ranges, "1200", f), EsitoFirmware::Valido)
        << f.errore.toStdString();
    // The image spans both ranges and the gap between them, 0x1000 to 0x12FF, so the data sits at
    // offset 0x10.
    EXPECT_EQ(f.immagine.size(), 0x300);
    EXPECT_EQ(f.immagine.mid(0x10, 4), QByteArray::fromHex("AABBCCDD"));
    EXPECT_EQ(DescrittoreParola(f.descrittore, 0), QString(31, QLatin1Char('D')));
    EXPECT_EQ(AnalizzaFileFirmware(root.path("BIN/gap.frh"), ranges, "1200", f), EsitoFirmware::Danneggiato);
    EXPECT_EQ(f.rigaErrore, 1);
    // The default address pointing into erased flash is not a descriptor.
    EXPECT_EQ(AnalizzaFileFirmware(root.path("BIN/ok.frh"), ranges, "1000", f), EsitoFirmware::Danneggiato);
}

TEST(FirmwareFile, EveryLineBeforeTheMarkerIsASoundRecord)
{
    // Records built with their count and checksum right, so that only the
    // record type or the place of a record makes the difference.
    auto rec = [](char tipo, const QByteArray& hexResto) {
        QByteArray b = QByteArray::fromHex(hexResto);
        b.prepend(char(b.size() + 1));
        unsigned sum = 0;
        for (char c : b) sum += uint8_t(c);
        return QByteArray("S") + tipo + b.toHex().toUpper() + QByteArray::number(uint8_t(~sum) | 0x100, 16).right(2).toUpper();
    };
    const QList<RangeFlash> ranges{{0x1000, 0x10FF}};
    // The descriptor sits at 0x1000, where the address line written below points; the data at
    // 0x1080 is checked at offset 0x80.
    const QByteArray desc = rec('2', "001000013515032010" + QByteArray(32 * 2, '4'));
    const QByteArray dati = rec('2', "001080AABBCCDD");
    struct Caso { QList<QByteArray> righe; int riga; const char* motivo; };
    // A riga of 0 marks an accepted file. The S5 and S6 counts are compared with the S2 data
    // records, the descriptor record among them, so desc plus dati makes 2.
    const Caso casi[] = {
        // Accepted: S2 alone, with a header, a right count (S5 or S6), a
        // termination record, blank lines.
        {{desc, dati}, 0, ""},
        {{rec('0', "0000414243"), desc, "", dati, rec('5', "0002"), rec('9', "0000")}, 0, ""},
        {{desc, dati, rec('6', "000002"), rec('8', "001000")}, 0, ""},
        {{desc, dati, rec('7', "00001000")}, 0, ""},
        // Refused: a record type changed with count and checksum still right,
        // records out of place, types this flash does not take.
        {{desc, "S0" + dati.mid(2)}, 2, "S0 header record not at the start"},
        {{desc, "S3" + dati.mid(2)}, 2, "S3 data record"},
        {{desc, "S1" + dati.mid(2)}, 2, "S1 data record"},
        {{desc, "S4" + dati.mid(2)}, 2, "S4"},
        {{desc, "s2" + dati.mid(2)}, 2, "not an S-record"},
        {{desc, dati + " "}, 2, "not hex pairs"},
        {{desc, "junk"}, 2, "not an S-record"},
        {{desc, rec('9', "0000"), dati}, 3, "after the termination record"},
        {{desc, dati, rec('5', "0003")}, 3, "record count 3 but 2 data records"},
        {{desc, rec('5', "0001"), dati, rec('5', "0002")}, 4, "second record count"},
        {{desc, dati, rec('9', "000000")}, 3, "termination record carries data"},
        {{desc, dati, rec('5', "00")}, 3, "too short"},
    };
    TempRoot root(false);
    for (const Caso& c : casi) {
        QByteArray testo;
        for (const QByteArray& r : c.righe)
            testo += r + "\r\n";
        SCOPED_TRACE(testo.toStdString());
        // The address section follows every record list, so the marker and 1000 close each file.
        root.write("BIN/f.frh", testo + "[AdrFrmwarEcu]\r\n1000\r\n");
        FileFirmware f;
        const EsitoFirmware e = AnalizzaFileFirmware(root.path("BIN/f.frh"), ranges, "1000", f);
        if (c.riga == 0) {
            EXPECT_EQ(e, EsitoFirmware::Valido) << f.errore.toStdString();
            EXPECT_EQ(f.immagine.mid(0x80, 4), QByteArray::fromHex("AABBCCDD"));
        } else {
            EXPECT_EQ(e, EsitoFirmware::Danneggiato);
            EXPECT_EQ(f.rigaErrore, c.riga);
            EXPECT_TRUE(f.errore.contains(QLatin1String(c.motivo))) << f.errore.toStdString();
        }
    }
}

TEST(FirmwareFile, DamageIsReportedOncePerFileContent)
{
    // RecordingMessages collects each message box shown during the test.
    TempRoot root(true);
    RecordingMessages boxes;
    root.write("BIN/6W4410_C.frh", readFixture("firmware/checksum.frh"));
    EXPECT_TRUE(FileFirmwareDanneggiato(root.path("BIN/6W4410_C.frh")));
    EXPECT_TRUE(FileFirmwareDanneggiato(root.path("BIN/6W4410_C.frh")));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains("line 4")) << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(boxes.boxes[0].icon, MsgIcon::Critical);
    // A different damage in the same file is news again.
    root.write("BIN/6W4410_C.frh", readFixture("firmware/overlap.frh"));
    EXPECT_TRUE(FileFirmwareDanneggiato(root.path("BIN/6W4410_C.frh")));
    EXPECT_EQ(boxes.boxes.size(), 2u);
    // A sound file and a missing one show nothing.
    root.write("BIN/6W4410_C.frh", fileDati("BIN/6W4410_C.frh"));
    EXPECT_FALSE(FileFirmwareDanneggiato(root.path("BIN/6W4410_C.frh")));
    EXPECT_FALSE(FileFirmwareDanneggiato(root.path("BIN/none.frh")));
    EXPECT_EQ(boxes.boxes.size(), 2u);
}

TEST(FlashRanges, ReadAndRejected)
{
    struct Caso { QByteArray testo; bool ok; int righe; qint64 fineUltimo; };
    // Fifteen well-formed, ascending, non-overlapping ranges, which are still refused as a whole.
    QByteArray quindici;
    for (int i = 0; i < 15; ++i)
        quindici += QByteArray("H000") + QByteArray::number(i, 16).toUpper() + "0000 H000" + QByteArray::number(i, 16).toUpper() + "0FFF\r\n";
    // Accepted: any text between the two addresses, a lowercase h, and blank lines, which are
    // skipped. Each refusal has its reason beside it.
    const Caso casi[] = {
        {"H00FF8000 - H00FFBFFF\r\n\r\nH00FFC000 anything H00FFFFFF", true, 2, 0xFFFFFF},
        {"h00001000 H000010FF\n", true, 1, 0x10FF},
        {"", false, 0, 0},
        {"\r\n\r\n", false, 0, 0},
        {"00FF8000 H00FFFFFF\r\n", false, 0, 0},          // no H
        {"H00FF80G0 H00FFFFFF\r\n", false, 0, 0},         // not hex
        {"H00FF8000 H00FFFFFF \r\n", false, 0, 0},        // blank after the end address
        {"H00FFC000 H00FFFFFF\r\nH00FF8000 H00FFBFFF\r\n", false, 0, 0}, // descending
        {"H00FF8000 H00FFC000\r\nH00FFC000 H00FFFFFF\r\n", false, 0, 0}, // overlapping
        {"H00FFFFFF H00FF8000\r\n", false, 0, 0},         // end before start
        {"H00000000 HFFFFFFFF\r\n", false, 0, 0},         // beyond the 24-bit space
        {quindici, false, 0, 0},
    };
    TempRoot root(false);
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.testo.toStdString());
        root.write("BIN/Flash.ini", c.testo);
        // The list starts with one entry, so a refused file can be seen to leave it untouched,
        // while an accepted one replaces it.
        QList<RangeFlash> r{{1, 2}};
        // True only for a file holding well-formed ranges in ascending order; an empty or missing
        // file gives false.
        EXPECT_EQ(LeggiRangeFlash(root.path("BIN/Flash.ini"), r), c.ok);
        if (c.ok) {
            EXPECT_EQ(r.size(), c.righe);
            EXPECT_EQ(r.last().fine, c.fineUltimo);
        } else {
            EXPECT_EQ(r.size(), 1); // untouched
        }
    }
    QList<RangeFlash> r;
    EXPECT_FALSE(LeggiRangeFlash(root.path("BIN/none.ini"), r));
}

TEST(FirmwareDescriptor, FieldsFromTheText)
{
    struct Caso {
        QString d; QString vers; int versNum; QString data; int g, m, a; QString p0, p1, p2;
    };
    // The first four characters give the version (0132 as 010032 and 132) only when more text
    // follows, so 0132 alone reads as 0000. The next eight give the date, DDMMYYYY shown as YYMMDD
    // (15032009 as 090315). The words after the twelfth character are split on single spaces, so a
    // double space makes word 0 empty.
    const Caso casi[] = {
        {"013215032009 ZB316 ACME 6W4410", "010032", 132, "090315", 15, 3, 2009, "ZB316", "ACME", "6W4410"},
        {"013215032009  ZB316 ACME", "010032", 132, "090315", 15, 3, 2009, "", "ZB316", "ACME"},
        {"", "0000", 0, "00000000", 0, 0, 0, "", "", ""},
        {"013215032009", "010032", 132, "090315", 15, 3, 0, "", "", ""},
        {QString("FFFFFFFFFFFF") + QChar(0xFF) + QChar(0xFF), "FF00FF", 0, "FFFFFF", 0, 0, 0, QString(1, QChar(0xFF)), "", ""},
        {"0132", "0000", 0, "00000000", 0, 0, 0, "", "", ""},
        {"01321", "010032", 132, "00000000", 0, 0, 0, "", "", ""},
        {"0132AB03200X A B C D", "010032", 132, "0X03AB", 0, 3, 0, "A", "B", "C"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.d.toStdString());
        EXPECT_EQ(DescrittoreVersStr(c.d), c.vers);
        EXPECT_EQ(DescrittoreVersNum(c.d), c.versNum);
        EXPECT_EQ(DescrittoreDataStr(c.d), c.data);
        EXPECT_EQ(DescrittoreDayNum(c.d), c.g);
        EXPECT_EQ(DescrittoreMonthNum(c.d), c.m);
        EXPECT_EQ(DescrittoreYearNum(c.d), c.a);
        EXPECT_EQ(DescrittoreParola(c.d, 0), c.p0);
        EXPECT_EQ(DescrittoreParola(c.d, 1), c.p1);
        EXPECT_EQ(DescrittoreParola(c.d, 2), c.p2);
    }
}

TEST(FirmwareDescriptor, PackedDecimalBytes)
{
    // These bytes are packed decimal, so each nibble must be a digit from 0 to 9. Day 0, day 32
    // and month 0 are refused, and so are erased 0xFF bytes and fewer than six bytes.
    EXPECT_TRUE(DescrittoreByteValidi(QByteArray::fromHex("013215032009")));
    EXPECT_TRUE(DescrittoreByteValidi(QByteArray::fromHex("000001012000")));
    EXPECT_FALSE(DescrittoreByteValidi(QByteArray::fromHex("013200032009"))); // day 0
    EXPECT_FALSE(DescrittoreByteValidi(QByteArray::fromHex("013232032009"))); // day 32
    EXPECT_FALSE(DescrittoreByteValidi(QByteArray::fromHex("013215002009"))); // month 0
    EXPECT_FALSE(DescrittoreByteValidi(QByteArray::fromHex("0132150320A9"))); // year digit A
    EXPECT_FALSE(DescrittoreByteValidi(QByteArray::fromHex("FFFFFFFFFFFF")));  // erased flash
    EXPECT_FALSE(DescrittoreByteValidi(QByteArray::fromHex("0132150320")));    // short
    // The six bytes become 12 hex digits and the bytes after them become characters: 41 42 give
    // AB.
    EXPECT_EQ(DescrittoreDaByte(QByteArray::fromHex("0132150320094142")), QStringLiteral("013215032009AB"));
}

TEST(FirmwareFile, UsableVerdictFollowsTheFileAndTheFlashRanges)
{
    // The check asks on every tick and keeps its answer while neither file
    // changes: every change below must be seen at the next asking.
    TempRoot root(true);
    RecordingMessages boxes;
    const QString rel = QStringLiteral("BIN/6W4410_C.frh");
    const QString file = root.path(rel);
    const QByteArray spedito = fileDati(rel);
    const QByteArray ranges = fileDati(QStringLiteral("BIN/Flash.ini"));
    struct Passo { const char* cosa; std::function<void()> fai; bool utilizzabile; };
    // Each step changes the file or Flash.ini and then asks twice, so a kept answer from the step
    // before would be caught. The shortened ranges end at 0xFFE0FF, leaving the shipped file's
    // later records outside.
    const Passo passi[] = {
        {"shipped file", [] {}, true},
        {"damaged", [&] { root.write(rel, readFixture("firmware/checksum.frh")); }, false},
        {"sound again", [&] { root.write(rel, spedito); }, true},
        {"removed", [&] { root.remove(rel); }, false},
        {"a folder in its place", [&] { QDir().mkpath(file); }, false},
        {"back", [&] { QDir().rmdir(file); root.write(rel, spedito); }, true},
        {"flash ranges that leave data outside",
         [&] { root.write("BIN/Flash.ini", "H00FF8000 H00FF8FFF\r\nH00FF9000 H00FFDFFF\r\nH00FFE000 H00FFE0FF\r\n"); },
         false},
        {"flash ranges restored", [&] { root.write("BIN/Flash.ini", ranges); }, true},
    };
    for (const Passo& p : passi) {
        p.fai();
        for (int volta = 0; volta < 2; ++volta)
            EXPECT_EQ(FileFirmwareUtilizzabile(file), p.utilizzabile) << p.cosa << ", asking " << volta + 1;
    }
}
