/*
 * Tests the shared helpers by input and expected output: hex text and its little-endian readers,
 * comma-decimal text and its formatting, rounding, Windows-1252 conversion, parent-folder and
 * existence checks, the error-box text and its display, and the system version record. Most tests
 * walk a table of cases and print the input when a case fails. A test that changes a global
 * separator or title puts it back before it ends, because later tests assert the comma separator.
 */
#include "support/TestSupport.h"
#include "util/Cp1252.h"
#include "util/GlobFunct.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <stdexcept>

// ---------------------------------------------------------------- hex text

TEST(Hex, StringaToHexAndBack)
{
    struct Caso { QByteArray bytes; const char* hex; };
    const Caso casi[] = {
        {QByteArray("A"), "41"},
        {QByteArray("\x0A\xBC", 2), "0ABC"},
        {QByteArray("\x41\x02\x04\x04\x00\x43", 6), "410204040043"},
        {QByteArray("\x00\xFF", 2), "00FF"},
        {QByteArray(), ""},
    };
    // Each case is checked both ways: bytes to upper-case hex with two digits per byte, and that
    // text back to the same bytes; empty gives empty.
    for (const Caso& c : casi) {
        EXPECT_EQ(StringaToHex(c.bytes), QString::fromLatin1(c.hex)) << c.hex;
        EXPECT_EQ(HexToStringa(QString::fromLatin1(c.hex)), c.bytes) << c.hex;
    }
}

TEST(Hex, HexToStringaOddLengthAndGarbage)
{
    // Odd-length text is read as if a leading 0 were there, so "ABC" gives bytes 0A BC; lower-case
    // digits are accepted.
    EXPECT_EQ(HexToStringa(QStringLiteral("ABC")), QByteArray("\x0A\xBC", 2));
    EXPECT_EQ(HexToStringa(QStringLiteral("ab")), QByteArray("\xAB", 1));
    // No partial result when any pair is not hex.
    for (const char* bad : {"4G", "41 2", "0x41", "41-2"})
        EXPECT_TRUE(HexToStringa(QString::fromLatin1(bad)).isEmpty()) << bad;
}

TEST(Hex, DoubleToHex)
{
    struct Caso { double v; const char* hex; };
    // The width varies but the digit count is always even ("00", "0100", "0FFF"). Halves round to
    // even (2.5 gives 02, 3.5 gives 04), while 15.6 and 31.7 give 0F and 1F.
    const Caso casi[] = {
        {0, "00"}, {255, "FF"}, {256, "0100"}, {4095, "0FFF"}, {65535, "FFFF"},
        {2.5, "02"}, {3.5, "04"}, {15.6, "0F"}, {31.7, "1F"}, {4294967295.0, "FFFFFFFF"},
        // negative values: 32-bit two's complement, so the low digits read back signed
        {-1, "FFFFFFFF"}, {-2, "FFFFFFFE"},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(DoubleToHex(c.v), QString::fromLatin1(c.hex)) << c.v;
}

TEST(Hex, DoubleToHex16)
{
    struct Caso { double v; const char* hex; };
    // Values past 32767 give 7FFF. Positives lose leading zeros (5 gives "5", 256 gives "100"),
    // yet zero is "0000". -1, -2 and -32766 give FFFF, FFFE and 8002.
    const Caso casi[] = {
        {32767, "7FFF"}, {40000, "7FFF"}, {-32767, "FFFF"}, {-40000, "FFFF"}, {0, "0000"},
        {5, "5"}, {17, "11"}, {256, "100"}, {-1, "FFFF"}, {-2, "FFFE"}, {-32766, "8002"},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(DoubleToHex16(c.v), QString::fromLatin1(c.hex)) << c.v;
}

TEST(Hex, DoubleToHex32)
{
    struct Caso { double v; const char* hex; };
    // Always eight digits for values in range. 2.5 and 3.5 round to 2 and 4. -1 and -10 give
    // FFFFFFFE and FFFFFFF5, the ones' complement of 1 and 10. 2147483648 and -2147483648 give
    // "0".
    const Caso casi[] = {
        {2.5, "00000002"}, {3.5, "00000004"}, {-1, "FFFFFFFE"}, {-10, "FFFFFFF5"},
        {0, "00000000"}, {2147483647.0, "7FFFFFFF"}, {2147483648.0, "0"}, {-2147483648.0, "0"},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(DoubleToHex32(c.v), QString::fromLatin1(c.hex)) << c.v;
}

TEST(Hex, InvertiByteHex)
{
    struct Caso { const char* in; const char* out; };
    // Reverses the order of the two-digit pairs after padding odd text with a leading 0: "ABC"
    // becomes 0A BC, then BC 0A; "7" becomes "07".
    const Caso casi[] = {{"1234", "3412"}, {"A1B2C3", "C3B2A1"}, {"ABC", "BC0A"}, {"", ""}, {"7", "07"}};
    for (const Caso& c : casi)
        EXPECT_EQ(InvertiByteHex(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(Hex, LittleEndianReaders)
{
    // HexToByte reads only the first pair, and a lone digit counts as the high one: "A" reads as
    // A0, which is 160; an empty or bad pair gives 0.
    EXPECT_EQ(HexToByte(QStringLiteral("A")), 160);
    EXPECT_EQ(HexToByte(QStringLiteral("FF12")), 255);
    EXPECT_EQ(HexToByte(QString()), 0);
    EXPECT_EQ(HexToByte(QStringLiteral("G1")), 0);

    // Read as a little-endian signed 16-bit word: "FF7F" is 0x7FFF = 32767, "0080" is 0x8000 =
    // -32768, and bad digits give 0.
    EXPECT_EQ(HexToInteger(QStringLiteral("FF7F")), 32767);
    EXPECT_EQ(HexToInteger(QStringLiteral("FFFF")), -1);
    EXPECT_EQ(HexToInteger(QStringLiteral("0080")), -32768);
    EXPECT_EQ(HexToInteger(QStringLiteral("01")), 1);
    EXPECT_EQ(HexToInteger(QStringLiteral("zz00")), 0);

    // The same byte order, unsigned: "3412" is 0x1234 and "FFFF" is 65535.
    EXPECT_EQ(HexToWord(QStringLiteral("FFFF")), 65535);
    EXPECT_EQ(HexToWord(QStringLiteral("3412")), 0x1234);
    EXPECT_EQ(HexToWord(QStringLiteral("0")), 0);

    // An unsigned 32-bit little-endian value as a double. Short text is padded on the right, so
    // "1" reads as byte 0x10, giving 16; any bad digit gives 0.
    EXPECT_EQ(HexToLong32(QStringLiteral("01000000")), 1.0);
    EXPECT_EQ(HexToLong32(QStringLiteral("FFFFFFFF")), 4294967295.0);
    EXPECT_EQ(HexToLong32(QStringLiteral("78563412")), double(0x12345678));
    EXPECT_EQ(HexToLong32(QStringLiteral("1")), 16.0);
    EXPECT_EQ(HexToLong32(QStringLiteral("0100000G")), 0.0);
}

TEST(Hex, EncodedWordReadsBack)
{
    // How the codecs write a signed and an unsigned word.
    for (double v : {0.0, 1.0, -1.0, 1234.0, -1234.0, 32766.0, -32766.0}) {
        // DoubleToHex16 drops leading zeros (1234 gives "4D2"), so the word is padded back to four
        // digits before its bytes are swapped for HexToInteger.
        QString ws = DoubleToHex16(v);
        ws = QString(4 - ws.size(), QLatin1Char('0')) + ws;
        EXPECT_EQ(HexToInteger(InvertiByteHex(ws)), int(v)) << v;
    }
    for (double v : {0.0, 255.0, 256.0, 65535.0}) {
        // DoubleToHex can give only two digits, so zeros are prefixed and the right four kept to
        // make a full word.
        const QString wd = (QStringLiteral("0000") + DoubleToHex(v)).right(4);
        EXPECT_EQ(HexToWord(InvertiByteHex(wd)), long(v)) << v;
    }
}

// ---------------------------------------------------------------- numbers

TEST(Numeri, StringaToDouble)
{
    struct Caso { const char* in; double v; };
    // Parses with a comma as the decimal mark and never fails. Unreadable text gives 0, as "1.5",
    // "1e3" and "abc" show. Spaces around are ignored, a minus before or after gives a negative
    // ("--5" and "5-" are -5), and "1,2,3" gives 0.123.
    const Caso casi[] = {
        {"12,5", 12.5}, {"-0,25", -0.25}, {",5", 0.5}, {"12,", 12}, {"1,2,3", 0.123}, {"1.5", 0},
        {" 8 ", 8}, {"1e3", 0}, {"--5", -5}, {"", 0}, {"-", 0}, {"5-", -5}, {"abc", 0}, {"007", 7},
    };
    for (const Caso& c : casi)
        EXPECT_DOUBLE_EQ(StringaToDouble(QString::fromLatin1(c.in)), c.v) << c.in;
}

TEST(Numeri, FormattaNumero)
{
    struct Caso { double v; long dec; long intere; const char* out; };
    // The value is scaled by 10^dec and rounded down, so 12.3456 gives 12,345 and -0.0001 gives
    // -0,001. intere is the least count of integer digits (7 with 4 gives 0007), and a negative
    // dec writes no decimals.
    const Caso casi[] = {
        {0, 3, 1, "0,000"}, {4.5, 3, 1, "4,500"}, {12.3456, 3, 1, "12,345"}, {-0.5, 3, 1, "-0,500"},
        {-0.0001, 3, 1, "-0,001"}, {0.29, 2, 1, "0,28"}, {7, 0, 4, "0007"}, {123.456, 1, 1, "123,4"},
        {5, -2, 0, "5"}, {2147483647.0, 0, 1, "2147483647"}, {-2147483648.0, 0, 1, "-2147483648"},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(FormattaNumero(c.v, c.dec, c.intere), QString::fromLatin1(c.out)) << c.v;
}

TEST(Numeri, FormattaNumeroOverflowIsReported)
{
    // The scaled value must fit a signed 32-bit integer: 3e6 with 3 decimals is 3e9, past
    // 2147483647, so it throws, and so does NaN.
    EXPECT_THROW(FormattaNumero(2147483648.0, 0, 1), std::overflow_error);
    EXPECT_THROW(FormattaNumero(3e6, 3, 1), std::overflow_error);
    EXPECT_THROW(FormattaNumero(-2147483649.0, 0, 1), std::overflow_error);
    EXPECT_THROW(FormattaNumero(std::nan(""), 2, 1), std::overflow_error);
}

TEST(Numeri, FormattaNumeroUsesDisplaySeparator)
{
    // SeparatoreDecimale is global, so the comma is put back for the tests that follow.
    const QString old = SeparatoreDecimale;
    SeparatoreDecimale = QStringLiteral(".");
    EXPECT_EQ(FormattaNumero(1.25, 2, 1), QStringLiteral("1.25"));
    SeparatoreDecimale = old;
}

TEST(Numeri, Rounding)
{
    // ArrotondaPari sends halves to the even neighbour (-2.5 to -2). Tronca cuts toward zero, and
    // ArrotondaGiu goes toward minus infinity.
    EXPECT_EQ(ArrotondaPari(2.5), 2.0);
    EXPECT_EQ(ArrotondaPari(3.5), 4.0);
    EXPECT_EQ(ArrotondaPari(-2.5), -2.0);
    EXPECT_EQ(Tronca(-2.7), -2.0);
    EXPECT_EQ(ArrotondaGiu(-2.1), -3.0);
    // Floats between 2^22 and 2^23 are spaced 0.5 apart, so 6428571.43 narrows to 6428571.5.
    EXPECT_EQ(Singolo(6428571.43), 6428571.5f);
}

TEST(Numeri, LeggiIntero)
{
    // Only plain decimal integers within the bounds are accepted, with spaces around allowed. On
    // every refusal, including "101" just past 100, the output keeps its earlier 99.
    long long v = 99;
    EXPECT_TRUE(LeggiIntero(QStringLiteral(" -12 "), -100, 100, &v));
    EXPECT_EQ(v, -12);
    for (const char* bad : {"", "-", "1,5", "1.5", "12a", "0x10", "101"}) {
        v = 99;
        EXPECT_FALSE(LeggiIntero(QString::fromLatin1(bad), -100, 100, &v)) << bad;
        EXPECT_EQ(v, 99) << bad;
    }
}

TEST(NumeroSistema, ReadsAndWritesWithTheConfiguredSeparator)
{
    // The test starts from the comma as the configured separator and restores it at its end, after
    // trying '.'.
    ASSERT_EQ(SeparatoreSistema(), QLatin1Char(','));
    struct Caso { const char* in; bool ok; double v; };
    const Caso casi[] = {
        {"0,6", true, 0.6}, {" -12 ", true, -12}, {"1,5E+2", true, 150}, {"+3", true, 3}, {",5", true, 0.5},
        {"1.5", false, 0}, {"1.234,5", false, 0}, {"", false, 0}, {"abc", false, 0}, {"1,2,3", false, 0},
        {"1E", false, 0}, {",", false, 0},
    };
    // v starts at -77, so a refused read is also shown to leave the output alone. An exponent is
    // accepted ("1,5E+2"), but group marks, a second comma or a bare "1E" are not.
    for (const Caso& c : casi) {
        double v = -77;
        EXPECT_EQ(StringaSistemaToDouble(QString::fromLatin1(c.in), &v), c.ok) << c.in;
        EXPECT_DOUBLE_EQ(v, c.ok ? c.v : -77) << c.in;
    }
    // Whole numbers are written with no decimal mark and fractions with no trailing zeros.
    EXPECT_EQ(NumeroSistemaToString(0.6), QStringLiteral("0,6"));
    EXPECT_EQ(NumeroSistemaToString(1.0), QStringLiteral("1"));
    EXPECT_EQ(NumeroSistemaToString(-1.5), QStringLiteral("-1,5"));
    EXPECT_EQ(NumeroSistemaToString(0.0), QStringLiteral("0"));

    // With '.' set, the comma is refused just as '.' was before.
    ImpostaSeparatoreSistema(QLatin1Char('.'));
    double v = 0;
    EXPECT_TRUE(StringaSistemaToDouble(QStringLiteral("2.25"), &v));
    EXPECT_DOUBLE_EQ(v, 2.25);
    EXPECT_FALSE(StringaSistemaToDouble(QStringLiteral("2,25"), &v));
    EXPECT_EQ(NumeroSistemaToString(2.25), QStringLiteral("2.25"));
    ImpostaSeparatoreSistema(QLatin1Char(','));
}

TEST(NumeroSistema, RoundTrips)
{
    // Fifteen significant digits, like the program's files always held.
    for (double x : {0.1, 1.0 / 3.0, 123456.789, -0.008, 1e-7, 4.883, 1e20}) {
        double back = 0;
        // Writing and then reading must return x within a relative 1e-14, which fifteen
        // significant digits allow.
        ASSERT_TRUE(StringaSistemaToDouble(NumeroSistemaToString(x), &back)) << x;
        EXPECT_NEAR(back, x, std::fabs(x) * 1e-14);
    }
    // Large values are written with a capital E and a signed exponent.
    EXPECT_EQ(NumeroSistemaToString(1e20), QStringLiteral("1E+20"));
}

// ---------------------------------------------------------------- text

TEST(Cp1252, EveryByteRoundTrips)
{
    // Every byte maps to exactly one character and back. 0x80 and 0x9F become the euro sign and Y
    // with diaeresis, while 0x81, which the page leaves unassigned, stays U+0081.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString t = DaCp1252(all);
    ASSERT_EQ(t.size(), 256);
    EXPECT_EQ(ACp1252(t), all);
    EXPECT_EQ(t[0x80], QChar(0x20AC));
    EXPECT_EQ(t[0x9F], QChar(0x0178));
    EXPECT_EQ(t[0x81], QChar(0x81));
    EXPECT_EQ(t[0xE8], QChar(0xE8));
}

TEST(Cp1252, CharactersOutsideBecomeQuestionMark)
{
    EXPECT_EQ(ACp1252(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
    EXPECT_EQ(ACp1252(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y")); // one '?' per character
    EXPECT_EQ(ACp1252(QString(QChar(0x80))), QByteArray("?"));                 // U+0080 is not in the page
    // Characters that are in the page go back to their single bytes: the euro sign to 0x80,
    // e-grave to 0xE8.
    EXPECT_EQ(ACp1252(QStringLiteral("\u20AC\u00E8")), QByteArray("\x80\xE8"));
}

// ---------------------------------------------------------------- files

TEST(Files, CartellaSuperiore)
{
    struct Caso { const char* in; const char* out; };
    // Drops the last part after either kind of slash. A trailing separator drops only itself
    // ("C:\A\B\" gives "C:\A\B"), and a one-part path such as "C:\A" or "/BIN" gives empty text.
    const Caso casi[] = {
        {"C:\\A\\B", "C:\\A"}, {"C:\\A", ""}, {"A", ""}, {"", ""}, {"C:\\A\\B\\", "C:\\A\\B"},
        {"/opt/vt/BIN", "/opt/vt"}, {"/BIN", ""}, {"/a/b/c/", "/a/b/c"}, {"C:\\x/y", "C:\\x"},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(CartellaSuperiore(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(Files, ExistenceTests)
{
    // Nothing shipped is copied, so the tree holds only what the test writes.
    TempRoot root(false);
    root.write(QStringLiteral("LNG/a.txt"), "x");
    EXPECT_TRUE(FileEsiste(root.path(QStringLiteral("LNG/a.txt"))));
    // A folder is not a file, and a file is not a folder: each test accepts only its own kind.
    EXPECT_FALSE(FileEsiste(root.path(QStringLiteral("LNG"))));
    EXPECT_FALSE(FileEsiste(root.path(QStringLiteral("LNG/b.txt"))));
    EXPECT_FALSE(FileEsiste(QString()));
    EXPECT_TRUE(CartellaEsiste(root.path(QStringLiteral("LNG"))));
    EXPECT_FALSE(CartellaEsiste(root.path(QStringLiteral("LNG/a.txt"))));
    EXPECT_FALSE(CartellaEsiste(root.path(QStringLiteral("nothing"))));
}

TEST(Files, CreaCartellaSamples)
{
    TempRoot root(false);
    // CreaCartellaSamples works in the tree PathRoot points at, so SAMPLES is removed first to see
    // it made.
    QDir(root.path(QStringLiteral("SAMPLES"))).removeRecursively();
    EXPECT_TRUE(CreaCartellaSamples());
    EXPECT_TRUE(CartellaEsiste(root.path(QStringLiteral("SAMPLES"))));
    EXPECT_TRUE(CreaCartellaSamples()); // already there
    // A file in the way: the folder cannot be made, and the caller hears of it.
    QDir(root.path(QStringLiteral("SAMPLES"))).removeRecursively();
    root.write(QStringLiteral("SAMPLES"), "not a folder");
    EXPECT_FALSE(CreaCartellaSamples());
}

// ---------------------------------------------------------------- error box

TEST(ErrorBox, MessageTexts)
{
    // primo is what TestoErrore always starts with. The cases show what follows it. Numbers above
    // 99999 or below zero are written as eight hex digits after " = &H" (100000 is 186A0). Zero
    // adds nothing, and so does 3146 unless flagged as a system error. A system error shows its
    // number with an empty description.
    const QString cr(QChar(13));
    const QString primo = QStringLiteral("Config errorErrorRiempiCmbSwtch_Err:") + cr;
    struct Caso { long numero; const char* descr; bool sistema; QString atteso; };
    const Caso casi[] = {
        {13, "Type mismatch", false, primo + cr + QStringLiteral("13 - Type mismatch")},
        {5, "ignored", true, primo + cr + QStringLiteral("5 - ")},
        {100000, "Big", false, primo + cr + QStringLiteral(" = &H000186A0 - Big")},
        {-1, "Neg", false, primo + cr + QStringLiteral(" = &HFFFFFFFF - Neg")},
        {0, "none", false, primo},
        {3146, "ODBC", false, primo},
        {3146, "ODBC", true, primo + cr + QStringLiteral("3146 - ")},
        {99999, "x", false, primo + cr + QStringLiteral("99999 - x")},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(TestoErrore(QStringLiteral("RiempiCmbSwtch_Err"), QStringLiteral("Config error"), c.numero,
                              QString::fromLatin1(c.descr), c.sistema),
                  c.atteso)
            << c.numero;
}

TEST(ErrorBox, ShowsWarningWithTitle)
{
    // The recorder takes the boxes so none is shown. The box title is built from
    // TitoloApplicazione, which is restored before the checks.
    RecordingMessages rec;
    const QString oldTitle = TitoloApplicazione;
    TitoloApplicazione = QStringLiteral("VT");
    ImpostaErrore(13, QStringLiteral("Type mismatch"));
    VisualizzaErrore(QStringLiteral("IniziaTipoInj_Err"), QStringLiteral("T"));
    // With the system flag, the number comes from errno, giving "2 - " with no description.
    errno = 2;
    VisualizzaErrore(QStringLiteral("ReadSetCom_Err1"), QStringLiteral("S"), true);
    AzzeraErrore();
    // After AzzeraErrore, this form takes its number and description from the ErroreEsecuzione
    // passed in.
    VisualizzaErrore(QStringLiteral("L"), QStringLiteral("Z"), ErroreEsecuzione{9, QStringLiteral("Subscript")});
    TitoloApplicazione = oldTitle;

    ASSERT_EQ(rec.boxes.size(), 3u);
    for (const auto& b : rec.boxes) {
        EXPECT_EQ(b.title, QStringLiteral("VT: Error"));
        EXPECT_EQ(b.icon, MsgIcon::Warning);
        EXPECT_EQ(b.buttons, MsgButtons::Ok);
    }
    EXPECT_TRUE(rec.boxes[0].text.endsWith(QStringLiteral("13 - Type mismatch")));
    EXPECT_TRUE(rec.boxes[1].text.endsWith(QStringLiteral("\r\r2 - ")));
    EXPECT_TRUE(rec.boxes[2].text.endsWith(QStringLiteral("9 - Subscript")));
}

// ---------------------------------------------------------------- system

TEST(System, VersionRecordIsFilled)
{
    // The record describes whatever machine runs the test, so only its form is checked: a name, a
    // dotted version and a numeric build.
    VersioneWindows v;
    LeggiVersioneWindows(v);
    EXPECT_FALSE(v.NomeSistema.isEmpty());
    EXPECT_TRUE(v.Versione.contains(QLatin1Char('.')));
    bool ok = false;
    v.Build.toLong(&ok);
    EXPECT_TRUE(ok);
}
