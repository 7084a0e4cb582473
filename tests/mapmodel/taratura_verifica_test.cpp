// The calibration's final check of the model line and its log "TaraCorr.txt".

#include "mapmodel/TaraturaVerifica.h"

#include "link/TrafficLog.h"
#include "util/NumeroSistema.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Default limits, no cap from the injector type, curves compared everywhere.
LimitiTaratura Limiti()
{
    // Each test copies these limits and overrides only the fields it probes; the wide Valore4 and
    // Valore5 keep both limit curves from firing, so only the slope and offset limits decide the
    // result.
    LimitiTaratura l;
    l.Valore4 = 100.0;
    l.Valore5 = -100.0;
    l.TInjRifMin = -1.0;
    return l;
}

} // namespace

TEST(VerificaTaratura, SlopeAndOffsetLimitsInTheirOrder)
{
    // Each case gives the input line, the smallest allowed offset, the expected result and the
    // line afterwards; the cases show the offset is held between OffsetMin and 5 and the slope
    // between 0.75 and 1.25.
    struct Caso {
        float alfa, offset;
        double offsetMin;
        quint8 esito;
        float alfaDopo, offsetDopo;
        bool cambiata;
    };
    const Caso casi[] = {
        {1.0f, 1.248f, 0.0, EsitoEntroLimiti, 1.0f, 1.248f, false},
        {1.0f, 0.0f, 0.0, EsitoEntroLimiti, 1.0f, 0.0f, false}, // smallest offset 0: no test
        {1.0f, 0.5f, 0.5, EsitoOffsetAlzato, 1.0f, 0.5f, false},
        {1.0f, 0.312f, 0.5, EsitoOffsetAlzato, 1.0f, 0.5f, true},
        {1.0f, 5.0f, 0.0, EsitoOffsetAbbassato, 1.0f, 5.0f, false},
        {1.3f, 6.0f, 0.0, EsitoOffsetAbbassato, 1.3f, 5.0f, true}, // only the first finding
        {0.75f, 1.0f, 0.0, EsitoAlfaAlzato, 0.75f, 1.0f, false},
        {0.7f, 1.0f, 0.0, EsitoAlfaAlzato, 0.75f, 1.0f, true},
        {1.3f, 1.0f, 0.0, EsitoAlfaAbbassato, 1.25f, 1.0f, true},
    };
    for (const Caso& c : casi) {
        LimitiTaratura lim = Limiti();
        lim.OffsetMin = c.offsetMin;
        TipoLineaMod l = LineaFabbrica(c.alfa, c.offset);
        TabellaCorrezione lavoro{};
        // The flag starts as the opposite of the expected value, so a case passes only if the
        // check writes it.
        bool cambiata = !c.cambiata;
        EXPECT_EQ(VerificaLimitiMod(TabCorrezione, lavoro, l, lim, &cambiata), c.esito) << c.alfa << " " << c.offset;
        EXPECT_FLOAT_EQ(l.Alfa, c.alfaDopo);
        EXPECT_FLOAT_EQ(l.Offset, c.offsetDopo);
        EXPECT_EQ(cambiata, c.cambiata) << c.alfa << " " << c.offset;
    }
}

// An offset of 7 is held at the upper limit 5, and the test follows that value into the line
// points and the working table.
TEST(VerificaTaratura, ClampedOffsetReachesTheCorrections)
{
    TipoLineaMod l = LineaFabbrica(1.0f, 7.0f);
    TabellaCorrezione lavoro{};
    ASSERT_EQ(VerificaLimitiMod(TabCorrezione, lavoro, l, Limiti()), EsitoOffsetAbbassato);
    // With slope 1 each point's Y is its X plus the offset, so Y[3] is X[3] + 5.
    EXPECT_NEAR(l.Y[3], l.X[3] + 5.0, 1e-4);
    EXPECT_NEAR(lavoro[100], 5.0, 1e-3);
    EXPECT_NEAR(lavoro[VoceOffsetTabCorr], 5.0, 1e-6);
}

TEST(VerificaTaratura, LimitCurvesAboveTheIdleReference)
{
    struct Caso {
        double valore4, valore5, tInjRifMin;
        quint8 esito;
    };
    const Caso casi[] = {
        {0.5, -100.0, -1.0, EsitoSopraCurva},   // corrections 1.248 above a cap of 0.5
        {100.0, 10.0, -1.0, EsitoSottoCurva},   // gas time at least 10 ms at low petrol times
        {0.5, -100.0, 183 * double(PassoTempoBnz), EsitoEntroLimiti}, // nothing above the reference is compared
        {0.5, -100.0, 182 * double(PassoTempoBnz), EsitoSopraCurva},  // the last compared entry is 183
    };
    for (const Caso& c : casi) {
        LimitiTaratura lim = Limiti();
        lim.Valore4 = c.valore4;
        lim.Valore5 = c.valore5;
        lim.TInjRifMin = c.tInjRifMin;
        TipoLineaMod l = LineaFabbrica(1.0f, 1.248f);
        TabellaCorrezione lavoro{};
        EXPECT_EQ(VerificaLimitiMod(TabCorrezione, lavoro, l, lim), c.esito) << c.valore4 << " " << c.valore5;
        EXPECT_FLOAT_EQ(l.Offset, 1.248f); // the line is not touched by the curves
        // A failing curve check also clamps the working table: entry 183 is held at the 0.5 cap.
        if (c.esito == EsitoSopraCurva) {
            EXPECT_DOUBLE_EQ(lavoro[183], 0.5);
        }
        if (c.esito == EsitoSottoCurva) {
            // Below the lower curve, entry 0 is raised to exactly the curve's value there.
            EXPECT_DOUBLE_EQ(lavoro[0], CurvaInferiore(0, lim));
        }
    }
    LimitiTaratura lim = Limiti();
    // With the default limits the lower curve is index times PassoTempoBnz times (0.75 - 1), for
    // example 100 steps giving -25 steps, and the upper curve is index times PassoTempoBnz times
    // 1.25 plus 5.
    EXPECT_DOUBLE_EQ(CurvaInferiore(100, lim), 100 * double(PassoTempoBnz) * (0.75 - 1.0));
    EXPECT_DOUBLE_EQ(CurvaSuperiore(10, lim), 10 * double(PassoTempoBnz) * 1.25 + 5.0);
}

TEST(LogTaratura, RecordTextInTheSystemNumberFormat)
{
    // Numbers use a comma separator and drop trailing zeros; the label's own trailing space gives
    // the double space before TInjRef.
    EXPECT_EQ(RigaDatiTaratura(QStringLiteral("TaraMax Ciclo 1 "), 4.0, 5.248, 0.936, 0.0, 60.0, 1200.0),
              QStringLiteral("TaraMax Ciclo 1  TInjRef 4 TInjMed 5,248 TCorr 0,936 Offset 0 TempVap 60 PressVap 1200"));
    // Values round to four decimals, so 1.23456 prints 1,2346 and both 0.00004 and -0.00004 print
    // 0, with no minus sign.
    EXPECT_EQ(RigaDatiTaratura(QStringLiteral("TaraMin Ciclo 3 "), double(0.104f), -1.2480000257, 0.00004,
                               -0.00004, 1.23456, 1200.00004),
              QStringLiteral("TaraMin Ciclo 3  TInjRef 0,104 TInjMed -1,248 TCorr 0 Offset 0 TempVap 1,2346 PressVap 1200"));
    // The separator is process-wide, so it is set back to a comma afterwards for the other tests.
    ImpostaSeparatoreSistema(QLatin1Char('.'));
    EXPECT_TRUE(RigaDatiTaratura(QStringLiteral("x "), 0.104, 0, 0, 0, 0, 0).contains(QStringLiteral("TInjRef 0.104 ")));
    ImpostaSeparatoreSistema(QLatin1Char(','));
}

TEST(LogTaratura, RecordsAppendedAndAnUnwritableLogIsSkipped)
{
    TempRoot root(false);
    ASSERT_TRUE(ScriviDatiTaratura(QStringLiteral("TaraMax Ciclo 1 "), 4, 4, 0, 0, 60, 1200));
    ASSERT_TRUE(ScriviDatiTaratura(QStringLiteral("TaraMax Ciclo 2 "), 4, 4, 0, 0, 60, 1200));
    // Each record is wrapped in double quotes and ends with CRLF, and a second call appends after
    // the first.
    const QByteArray r = " TInjRef 4 TInjMed 4 TCorr 0 Offset 0 TempVap 60 PressVap 1200\"\r\n";
    EXPECT_EQ(root.read(QStringLiteral("BIN/TaraCorr.txt")),
              "\"TaraMax Ciclo 1 " + r + "\"TaraMax Ciclo 2 " + r);

    // A folder in the log's place cannot be opened, whoever runs the test.
    root.remove(QStringLiteral("BIN/TaraCorr.txt"));
    ASSERT_TRUE(QDir(root.root()).mkpath(QStringLiteral("BIN/TaraCorr.txt")));
    // The traffic log is opened so the failed write can leave its trace there.
    ASSERT_TRUE(ApriLogRxTx());
    EXPECT_FALSE(ScriviDatiTaratura(QStringLiteral("TaraMin Ciclo 1 "), 1, 1, 0, 0, 60, 1200));
    ChiudiLogRxTx();
    const QList<QByteArray> righe = root.read(QStringLiteral("BIN/RxTx.TXT")).split('\n');
    int trovate = 0;
    for (const QByteArray& riga : righe)
        trovate += riga.contains("TaraCorr.txt");
    // The failed write is reported exactly once in RxTx.TXT, by a line naming the log file.
    EXPECT_EQ(trovate, 1);
}
