#include "core/Calibration.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The file values of the defaults, in file order.
QStringList ValoriShipped()
{
    return QStringList{"50", "40", "8",  "30", "8",  "10", "10",   "2",    "6",   "2200", "10",
                       "20", "75", "4000", "10", "40", "10", "6", "2",    "3",   "75",   "8",
                       "2000", "5000", "500", "50", "8", "10", "6", "3",    "1250", "750",  "0"};
}

// A ConfigScale.ini with some other key, then the section with the values,
// each after a label line.
QByteArray FileSezione(const QStringList& valori, bool conSezione = true)
{
    QByteArray f = "[K_Time_Inj_us]\r\n8\r\n";
    if (conSezione)
        f += "[PARAMETRI DI TARATURA]\r\n";
    for (int i = 0; i < valori.size(); ++i)
        f += "P" + QByteArray::number(i + 1) + "\r\n" + valori[i].toLatin1() + "\r\n";
    return f;
}

class ParametriTaraturaTest : public ::testing::Test {
protected:
    void SetUp() override { ParametriTaratura = ParametriTaraturaDefault(); }
    TempRoot root{false};
    RecordingMessages boxes;
};

TEST_F(ParametriTaraturaTest, ShippedFileHoldsTheDefaults)
{
    TempRoot shipped(true);
    ParametriTaratura.Valore[14] = 99;
    LeggiParametriTaratura();
    const TipoParametriTaratura d = ParametriTaraturaDefault();
    for (int n = 1; n <= NumParametriTaratura; ++n)
        EXPECT_DOUBLE_EQ(ParametriTaratura.Valore[n], d.Valore[n]) << n;
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ParametriTaraturaTest, ValuesAreScaledAndRoundedByTheirKind)
{
    struct Caso {
        int n;
        const char* testo;
        double atteso;
    };
    const Caso casi[] = {
        {14, "5000", 5.0},  // thousandths
        {1, "7,6", 8},      // Integer: nearest whole number
        {2, "2,5", 2},      // halves to even
        {3, "3,5", 4},
        {10, "2150,5", 2150.5}, // as read
        {12, "25", 0.25},   // hundredths
        {31, "1300", 1.3},
    };
    for (const Caso& c : casi) {
        QStringList valori = ValoriShipped();
        valori[c.n - 1] = QString::fromLatin1(c.testo);
        root.write("LNG/ConfigScale.ini", FileSezione(valori));
        LeggiParametriTaratura();
        EXPECT_DOUBLE_EQ(ParametriTaratura.Valore[c.n], c.atteso) << c.n << " " << c.testo;
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ParametriTaraturaTest, ValuesThatAreNotNumbersKeepTheirDefaultsAndAreNamed)
{
    QStringList valori = ValoriShipped();
    valori[4] = "abc";   // parameter 5
    valori[12] = "0.75"; // parameter 13: a point where the comma belongs
    valori[13] = "4 000"; // parameter 14
    valori[0] = "60";
    for (int n : {5, 13, 14})
        ParametriTaratura.Valore[n] = -1;
    root.write("LNG/ConfigScale.ini", FileSezione(valori));
    LeggiParametriTaratura();
    const TipoParametriTaratura d = ParametriTaraturaDefault();
    for (int n : {5, 13, 14})
        EXPECT_DOUBLE_EQ(ParametriTaratura.Valore[n], d.Valore[n]) << n;
    EXPECT_DOUBLE_EQ(ParametriTaratura.Valore[1], 60);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains("values 5,13,14")) << boxes.boxes[0].text.toStdString();
}

TEST_F(ParametriTaraturaTest, MissingFileKeepsDefaultsSilently)
{
    ParametriTaratura.Valore[24] = 1;
    LeggiParametriTaratura();
    EXPECT_DOUBLE_EQ(ParametriTaratura.Valore[24], 5.0);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ParametriTaraturaTest, IncompleteSectionKeepsDefaultsOfWhatItLacksAndSaysSoOnce)
{
    QStringList valori = ValoriShipped();
    valori[0] = "60";
    valori[13] = "3000";
    valori[26] = "40000"; // parameter 27: beyond 16 bits
    valori = valori.mid(0, 30);

    root.write("LNG/ConfigScale.ini", FileSezione(valori));
    LeggiParametriTaratura();
    EXPECT_DOUBLE_EQ(ParametriTaratura.Valore[1], 60);
    EXPECT_DOUBLE_EQ(ParametriTaratura.Valore[14], 3.0);
    EXPECT_DOUBLE_EQ(ParametriTaratura.Valore[27], 8);    // default
    EXPECT_DOUBLE_EQ(ParametriTaratura.Valore[30], 0.03); // last one present
    EXPECT_DOUBLE_EQ(ParametriTaratura.Valore[31], 1.25); // defaults from here on
    EXPECT_DOUBLE_EQ(ParametriTaratura.Valore[33], 0.0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains("LeggiParametriTaratura_Err"));
    EXPECT_TRUE(boxes.boxes[0].text.contains("values 27,31,32,33")) << boxes.boxes[0].text.toStdString();

    boxes.boxes.clear();
    root.write("LNG/ConfigScale.ini", FileSezione(ValoriShipped(), false));
    ParametriTaratura.Valore[1] = 1;
    LeggiParametriTaratura();
    EXPECT_DOUBLE_EQ(ParametriTaratura.Valore[1], 50);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains(" not found, defaults kept")) << boxes.boxes[0].text.toStdString();
}

class CalcoloTaratura : public ::testing::Test {
protected:
    void SetUp() override
    {
        ParametriTaratura = ParametriTaraturaDefault();
        EsitoTaratura = 0;
    }
};

TEST_F(CalcoloTaratura, CorrectionsComeInWholeStepsOf104Microseconds)
{
    struct Caso {
        int routine;
        double p, q, r, s;
        double atteso;
    };
    const double alto = (1.0 + 0.2) * 5.0; // upper edge of the band of routine 1
    const Caso casi[] = {
        {2, 5.3, 5.0, 0, 0, 0.208},  // 0.225 -> 2.16 steps -> 2
        {2, 4.7, 5.0, 0, 0, -0.208},
        {2, 5.1, 5.0, 0, 0, 0.0},    // within 3 %
        {2, 20.0, 5.0, 0, 0, 1.976}, // capped at 2 ms: 19.23 steps -> 19
        {3, 5.3, 5.0, 0, 0, 0.208},  // band of parameter 30, gain of 21
        {3, 5.1, 5.0, 0, 0, 0.0},
        {1, alto, 5.0, 2000, 2000, 0.0}, // edge of the band counts as in band
        {1, 5.5, 5.0, 3000, 2000, 0.416}, // time in band, speed out: positive
        {1, 3.0, 5.0, 2000, 2000, -1.456}, // 1.5 -> 14.42 steps -> 14
        {1, 20.0, 5.0, 2000, 2000, 3.952}, // capped at 4 ms: 38.46 steps -> 38
    };
    for (const Caso& c : casi) {
        double r = 0;
        switch (c.routine) {
        case 1: r = CalcolaTaratura1(c.p, c.q, c.r, c.s); break;
        case 2: r = CalcolaTaratura2(c.p, c.q); break;
        default: r = CalcolaTaratura3(c.p, c.q); break;
        }
        EXPECT_DOUBLE_EQ(r, c.atteso) << c.routine << " p=" << c.p << " q=" << c.q;
    }
}

TEST_F(CalcoloTaratura, LineThroughTwoPointsWithinTheLimits)
{
    struct Caso {
        double x1, y1, x2, y2;
        float alfa, offset;
        int esito, risultato;
    };
    const Caso casi[] = {
        {2, 2.5, 10, 11.3, 1.1f, 0.312f, 0, 0},  // slope 1.1, offset 0.3 -> 3 steps
        {4, 7, 4, 9, 1.0f, 0.0f, 0, 0},          // same x: slope 1, offset 0
        {2, 1.7, 10, 9.7, 1.0f, 0.0f, 1, 1},     // offset -0.3 raised to 0
        {0, 6, 10, 16, 1.0f, 4.992f, 2, 1},      // offset 6 lowered to 5 -> 48 steps
        {0, 1, 10, 6, 0.75f, 1.04f, 3, 1},       // slope 0.5 raised to 0.75; offset 1 -> 10 steps
        {0, 1, 10, 13.5, 1.25f, 1.04f, 4, 1},    // slope 1.25 itself counts as too high
        {2, 0.5, 10, 14.5, 1.25f, 0.0f, 4, 1},   // both: the slope's code is the last word
    };
    for (const Caso& c : casi) {
        EsitoTaratura = 0;
        TipoLineaMod linea;
        EXPECT_EQ(CalcolaTaratura4(c.x1, c.y1, c.x2, c.y2, linea), c.risultato) << c.x1 << "," << c.y1;
        EXPECT_EQ(EsitoTaratura, c.esito) << c.x1 << "," << c.y1;
        EXPECT_FLOAT_EQ(linea.Alfa, c.alfa) << c.x1 << "," << c.y1;
        EXPECT_FLOAT_EQ(linea.Offset, c.offset) << c.x1 << "," << c.y1;
    }
    // The code of an earlier computation is not cleared.
    EsitoTaratura = 3;
    TipoLineaMod linea;
    EXPECT_EQ(CalcolaTaratura4(2, 2.5, 10, 11.3, linea), 1);
    EXPECT_EQ(EsitoTaratura, 3);
}

} // namespace
