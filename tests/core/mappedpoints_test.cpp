#include "core/MappedPoints.h"
#include "core/ScaleSettings.h"
#include "link/Frames.h"
#include "support/TestSupport.h"
#include "util/NumeroSistema.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Punto {
    quint16 tempo;
    quint16 vacuum;
};

// A sample reply frame: header, address, length, command, status OK, data, checksum.
QByteArray RispostaPunti(uint8_t comando, const QByteArray& dati)
{
    QByteArray f;
    f += char(HeaderRisposta);
    f += char(IndirizzoPc);
    f += char(dati.size() + 4);
    f += char(comando);
    f += char(StatoOk);
    f += dati;
    f += char(CalcCheckSum(f));
    return f;
}

QByteArray DatiPunti(const std::vector<Punto>& punti)
{
    QByteArray d(LunghezzaDatiPunti, '\0');
    for (size_t i = 0; i < punti.size() && i < 30; ++i) {
        d[int(1 + 4 * i)] = char(punti[i].tempo & 0xFF);
        d[int(2 + 4 * i)] = char(punti[i].tempo >> 8);
        d[int(3 + 4 * i)] = char(punti[i].vacuum & 0xFF);
        d[int(4 + 4 * i)] = char(punti[i].vacuum >> 8);
    }
    return d;
}

class PuntiMappa : public ::testing::Test {
protected:
    void SetUp() override
    {
        K_Time_Inj = 0.008;
        SommaTempoInj = 0.6;
        AbilSommaTempoInj = 0;
        ImpostaSeparatoreSistema(QLatin1Char(','));
        for (auto* a : {&X_VacmGas, &Y_TinjGas, &X_VacmBnz, &Y_TinjBnz})
            a->fill(7.0); // anything a decoder must not leave behind
        RidisegnaMappa = false;
    }
    RecordingMessages boxes;
};

TEST_F(PuntiMappa, DecodesTimesAndVacuumRoundedToTheirSteps)
{
    struct Caso {
        quint16 tempo, vacuum;
        quint8 somma;
        double y, x;
    };
    const Caso casi[] = {
        {75, 1234, 0, 0.6, 1240},  // vacuum to the nearest 20
        {75, 1230, 1, 1.2, 1240},  // 61.5 -> 62; the petrol-time addition applies
        {0, 1250, 1, 0.0, 1240},   // 62.5 -> 62; nothing added to a zero time
        {6250, 6000, 0, 50, 6000}, // the limits themselves stay
        {6275, 1000, 0, 0, 0},     // 50.2 ms: empty point
        {75, 6020, 0, 0, 0},       // vacuum 6020: empty point
    };
    for (const Caso& c : casi) {
        AbilSommaTempoInj = c.somma;
        DecodificaPuntiBnz(RispostaPunti(CMD_READ_SMPL_BNZ, DatiPunti({{c.tempo, c.vacuum}})), 0);
        EXPECT_NEAR(Y_TinjBnz[0], c.y, 1e-9) << c.tempo << " " << c.vacuum;
        EXPECT_DOUBLE_EQ(X_VacmBnz[0], c.x) << c.tempo << " " << c.vacuum;
    }
    EXPECT_TRUE(RidisegnaMappa);
}

TEST_F(PuntiMappa, SecondHalfFillsPoints30To59Only)
{
    EXPECT_TRUE(DecodificaPuntiGas(RispostaPunti(CMD_READ_SMPL_GAS1, DatiPunti({{250, 2000}, {500, 3000}})), 1));
    EXPECT_DOUBLE_EQ(Y_TinjGas[30], 2.0);
    EXPECT_DOUBLE_EQ(X_VacmGas[30], 2000);
    EXPECT_DOUBLE_EQ(Y_TinjGas[31], 4.0);
    EXPECT_DOUBLE_EQ(X_VacmGas[59], 0);
    EXPECT_DOUBLE_EQ(X_VacmGas[29], 7.0);
    EXPECT_DOUBLE_EQ(Y_TinjGas[0], 7.0);
    EXPECT_DOUBLE_EQ(X_VacmGas[60], 7.0);
    EXPECT_DOUBLE_EQ(Y_TinjBnz[30], 7.0); // the other fuel is untouched
}

TEST_F(PuntiMappa, ReplyOfWrongLengthChangesNoPoint)
{
    for (int lunghezza : {0, 60, LunghezzaDatiPunti - 1, LunghezzaDatiPunti + 1}) {
        QByteArray d = DatiPunti({{250, 2000}});
        d.resize(lunghezza, '\0');
        RidisegnaMappa = false;
        EXPECT_FALSE(DecodificaPuntiBnz(RispostaPunti(CMD_READ_SMPL_BNZ, d), 0));
        EXPECT_DOUBLE_EQ(X_VacmBnz[0], 7.0) << lunghezza;
        EXPECT_DOUBLE_EQ(Y_TinjBnz[29], 7.0) << lunghezza;
        EXPECT_TRUE(RidisegnaMappa);
    }
}

TEST_F(PuntiMappa, ClearingLeavesElement60AndTheOtherFuel)
{
    AzzeraPuntiGas();
    EXPECT_DOUBLE_EQ(X_VacmGas[0], 0);
    EXPECT_DOUBLE_EQ(Y_TinjGas[59], 0);
    EXPECT_DOUBLE_EQ(X_VacmGas[60], 7.0);
    EXPECT_DOUBLE_EQ(X_VacmBnz[0], 7.0);
    AzzeraPuntiBnz();
    EXPECT_DOUBLE_EQ(Y_TinjBnz[59], 0);
    EXPECT_DOUBLE_EQ(Y_TinjBnz[60], 7.0);
}

TEST_F(PuntiMappa, MergesPetrolPointsPerVacuumStepAndCountsGasMatches)
{
    AzzeraPuntiGas();
    AzzeraPuntiBnz();
    X_VacmBnz[0] = 1000; Y_TinjBnz[0] = 2;
    X_VacmBnz[3] = 1010; Y_TinjBnz[3] = 4; // step 50.5 rounds to 50: merges with point 0
    X_VacmBnz[5] = 1040; Y_TinjBnz[5] = 6; // step 52 stays
    X_VacmGas[2] = 1040; Y_TinjGas[2] = 5;
    X_VacmGas[4] = 1045; Y_TinjGas[4] = 5; // second gas point in the same step counts once

    EXPECT_EQ(OrdinaPuntiMappati(), 1); // only 1040 has gas points in its step
    EXPECT_DOUBLE_EQ(PuntiSelezionati[SelVacmBnz][0], 1005);
    EXPECT_DOUBLE_EQ(PuntiSelezionati[SelTinjBnz][0], 3);
    EXPECT_DOUBLE_EQ(PuntiSelezionati[SelVacmBnz][3], 0);
    EXPECT_DOUBLE_EQ(PuntiSelezionati[SelTinjBnz][3], 0);
    EXPECT_DOUBLE_EQ(PuntiSelezionati[SelVacmBnz][5], 1040);
    EXPECT_DOUBLE_EQ(PuntiSelezionati[SelVacmGas][4], 1045); // gas points are never merged
    EXPECT_DOUBLE_EQ(X_VacmBnz[3], 1010);                     // the samples themselves stay
}

TEST_F(PuntiMappa, MapFileRoundTripsInTheSystemNumberFormat)
{
    TempRoot root(false);
    AzzeraPuntiGas();
    AzzeraPuntiBnz();
    X_VacmBnz[0] = 1240; Y_TinjBnz[0] = 1.2;
    X_VacmGas[59] = 6000; Y_TinjGas[59] = 50;
    const QString file = root.path("SAMPLES/prova.cal");
    ASSERT_TRUE(SalvaFilePunti(file));

    const QByteArray testo = root.read("SAMPLES/prova.cal");
    EXPECT_TRUE(testo.startsWith("1240\r\n1,2\r\n0\r\n0\r\n0\r\n"));
    EXPECT_TRUE(testo.endsWith("\r\n0\r\n0\r\n6000\r\n50\r\n"));
    EXPECT_EQ(testo.count("\r\n"), 240);

    const auto salvati = std::make_tuple(X_VacmBnz, Y_TinjBnz, X_VacmGas, Y_TinjGas);
    for (auto* a : {&X_VacmGas, &Y_TinjGas, &X_VacmBnz, &Y_TinjBnz})
        a->fill(3.0);
    ASSERT_TRUE(CaricaFilePunti(file));
    for (int i = 0; i < NumPuntiMappa; ++i) {
        EXPECT_NEAR(X_VacmBnz[i], std::get<0>(salvati)[i], 1e-9) << i;
        EXPECT_NEAR(Y_TinjBnz[i], std::get<1>(salvati)[i], 1e-9) << i;
        EXPECT_NEAR(X_VacmGas[i], std::get<2>(salvati)[i], 1e-9) << i;
        EXPECT_NEAR(Y_TinjGas[i], std::get<3>(salvati)[i], 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(X_VacmBnz[60], 3.0);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PuntiMappa, ShortMapFileRepeatsItsLastLineAndEmptyFileGivesZeros)
{
    TempRoot root(false);
    // Ten lines: points 0 and 1 from lines 1-8, point 2 takes lines 9 and
    // 10, then the tenth line again, rounded as X or as Y.
    root.write("SAMPLES/corto.cal", "100\r\n1\r\n200\r\n2\r\n300\r\n3\r\n400\r\n4\r\n510\r\n5,25\r\n");
    ASSERT_TRUE(CaricaFilePunti(root.path("SAMPLES/corto.cal")));
    EXPECT_DOUBLE_EQ(X_VacmBnz[0], 100);
    EXPECT_DOUBLE_EQ(Y_TinjGas[1], 4);
    EXPECT_DOUBLE_EQ(X_VacmBnz[2], 520);     // 510 -> 25.5 -> 26 steps
    EXPECT_NEAR(Y_TinjBnz[2], 5.2, 1e-9);    // line 10: 5.25 / 0.2 = 26.25 -> 26 steps
    EXPECT_DOUBLE_EQ(X_VacmGas[2], 0);       // 5.25 as a vacuum: 0.26 steps -> 0
    EXPECT_NEAR(Y_TinjGas[59], 5.2, 1e-9);

    root.write("SAMPLES/vuoto.cal", "");
    ASSERT_TRUE(CaricaFilePunti(root.path("SAMPLES/vuoto.cal")));
    for (int i = 0; i < NumPuntiMappa; ++i) {
        EXPECT_DOUBLE_EQ(X_VacmBnz[i], 0);
        EXPECT_DOUBLE_EQ(Y_TinjGas[i], 0);
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PuntiMappa, BadMapFileIsRefusedWholeWithOneMessage)
{
    TempRoot root(false);
    const QByteArray contenuti[] = {
        "1000\r\n2,4\r\nabc\r\n",
        "1000\r\n-2,4\r\n",
        "1000\r\n2.4.1\r\n",
        "1000\r\n+3\r\n",
    };
    for (const QByteArray& c : contenuti) {
        root.write("SAMPLES/rotto.cal", c);
        boxes.boxes.clear();
        EXPECT_FALSE(CaricaFilePunti(root.path("SAMPLES/rotto.cal"))) << c.constData();
        EXPECT_EQ(boxes.boxes.size(), 1u) << c.constData();
        EXPECT_DOUBLE_EQ(X_VacmBnz[0], 7.0) << c.constData();
        EXPECT_DOUBLE_EQ(Y_TinjGas[59], 7.0) << c.constData();
    }
    boxes.boxes.clear();
    EXPECT_FALSE(CaricaFilePunti(root.path("SAMPLES/assente.cal")));
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(PuntiMappa, SaveFailureIsReported)
{
    TempRoot root(false);
    // A folder where the file should be: the write cannot replace it.
    QDir().mkpath(root.path("SAMPLES/cartella.cal"));
    EXPECT_FALSE(SalvaFilePunti(root.path("SAMPLES/cartella.cal")));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    // The points log is written again and again: one box per run of failures.
    EXPECT_FALSE(SalvaPuntiMappati(root.path("manca/Map.txt")));
    EXPECT_FALSE(SalvaPuntiMappati(root.path("manca/Map.txt")));
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(SalvaPuntiMappati(root.path("BIN/Map.txt")));
    EXPECT_FALSE(SalvaPuntiMappati(root.path("manca/Map.txt")));
    EXPECT_EQ(boxes.boxes.size(), 3u);
}

TEST_F(PuntiMappa, PointsLogHoldsSamplesThenSelectedPoints)
{
    TempRoot root(false);
    AzzeraPuntiGas();
    AzzeraPuntiBnz();
    X_VacmBnz[0] = 1000; Y_TinjBnz[0] = 2;
    X_VacmBnz[1] = 1010; Y_TinjBnz[1] = 4;
    X_VacmGas[0] = 1000; Y_TinjGas[0] = 2.4;
    OrdinaPuntiMappati();
    ASSERT_TRUE(SalvaPuntiMappati(PercorsoMapTxt()));
    const QList<QByteArray> righe = root.read("BIN/Map.txt").split('\n');
    ASSERT_EQ(righe.size(), 126); // 125 lines and the end after the last CR LF
    EXPECT_EQ(righe[0], "\"Punti Mappati\"\r");
    EXPECT_EQ(righe[1], "\"X_VacmBnz | Y_TinjBnz | X_VacmGas(i) | Y_TinjGas(i)\"\r");
    EXPECT_EQ(righe[2], "\"1000 | 2 | 1000 | 2,4\"\r");
    EXPECT_EQ(righe[3], "\"1010 | 4 | 0 | 0\"\r");
    EXPECT_EQ(righe[62], "\"\"\r");
    EXPECT_EQ(righe[63], "\"Punti Selezionati\"\r");
    EXPECT_EQ(righe[65], "\"1005 | 3 | 1000 | 2,4\"\r");
    EXPECT_EQ(righe[66], "\"0 | 0 | 0 | 0\"\r");
    EXPECT_EQ(righe[125], "");
}

} // namespace
