#include "core/MappedPoints.h"
#include "core/ScaleSettings.h"
#include "link/Frames.h"
#include "support/TestSupport.h"
#include "util/NumeroSistema.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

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

// A map file of the 240 lines a save writes: the lines given, then "0".
QByteArray FileMappa(const QList<QByteArray>& prime)
{
    QByteArray f;
    for (int i = 0; i < NumRigheFileMappa; ++i)
        f += (i < prime.size() ? prime[i] : QByteArray("0")) + "\r\n";
    return f;
}

// A map file is taken whole or refused: a file cut after any of its lines,
// an empty one, a line longer than a map file holds (2 MB of it), binary
// junk or text after the last point's line is refused with one box that
// names the line and the reason, in a few dozen characters a line, and the
// map stays as it was. No more than a map file can hold is ever read.
TEST_F(PuntiMappa, MapFileIsTakenWholeOrRefusedNamingTheLineAndWhy)
{
    TempRoot root(false);
    const QByteArray intero = FileMappa({"100", "1", "200", "2"});
    ArrayPuntiMappa sette;
    sette.fill(7.0);
    struct Caso {
        QByteArray contenuto;
        int riga; // named in the box, 0: none
        QString motivo;
    };
    std::vector<Caso> casi;
    // Cut after each line (the last one read whole).
    qsizetype fine = 0;
    for (int n = 1; n < NumRigheFileMappa; ++n) {
        fine = intero.indexOf("\r\n", fine) + 2;
        casi.push_back({intero.left(fine), n + 1,
                        QStringLiteral("the file ends before this line: a map file has 240 lines.")});
    }
    casi.push_back({QByteArray(), 0, QStringLiteral("The file is empty.")});
    casi.push_back({FileMappa({"100", "1", QByteArray(2 * 1024 * 1024, '5')}), 3,
                    QStringLiteral("the line is longer than any line of a map file (64 characters at most).")});
    casi.push_back({FileMappa({"100", QByteArray("\x00\x01\xFF\x9D" "ab", 6)}), 2,
                    QStringLiteral("\"\\x00\\x01\u00ff\\x9Dab\" is not a number.")});
    casi.push_back({FileMappa({"100", "2.4"}), 2,
                    QStringLiteral("\"2.4\" is not a number: the decimal mark is \",\".")});
    casi.push_back({FileMappa({"100", "-2,4"}), 2, QStringLiteral("the value -2,4 is below 0.")});
    casi.push_back({FileMappa({}) + "7\r\n", 241, QStringLiteral("the file goes on after the 240 lines of a map file.")});
    casi.push_back({FileMappa({}) + QByteArray(3 * MassimoFileMappa, '\n'), 0,
                    QStringLiteral("the file goes on beyond the 15840 bytes a map file can hold.")});
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.contenuto.left(40).toStdString());
        root.write("SAMPLES/rotto.cal", c.contenuto);
        boxes.boxes.clear();

        // What the load reads of it.
        QByteArray copia = c.contenuto;
        QBuffer dispositivo(&copia);
        ASSERT_TRUE(dispositivo.open(QIODevice::ReadOnly));
        EXPECT_FALSE(CaricaPuntiDaDispositivo(root.path("SAMPLES/rotto.cal"), dispositivo));
        EXPECT_LE(dispositivo.pos(), MassimoFileMappa + 1);

        EXPECT_FALSE(CaricaFilePunti(root.path("SAMPLES/rotto.cal")));
        ASSERT_EQ(boxes.boxes.size(), 2u);
        const QString& testo = boxes.boxes[1].text;
        EXPECT_TRUE(testo.contains(c.riga > 0 ? QStringLiteral("Line %1: ").arg(c.riga) + c.motivo : c.motivo))
            << testo.toStdString();
        EXPECT_TRUE(testo.contains(QStringLiteral("The map has not been changed."))) << testo.toStdString();
        EXPECT_LE(RigaPiuLunga(testo), 120) << testo.toStdString();
        for (const auto* a : {&X_VacmBnz, &Y_TinjBnz, &X_VacmGas, &Y_TinjGas})
            EXPECT_EQ(*a, sette);
    }
    // The whole file loads.
    boxes.boxes.clear();
    root.write("SAMPLES/intero.cal", intero);
    ASSERT_TRUE(CaricaFilePunti(root.path("SAMPLES/intero.cal")));
    EXPECT_DOUBLE_EQ(X_VacmBnz[0], 100);
    EXPECT_DOUBLE_EQ(Y_TinjGas[0], 2);
    EXPECT_DOUBLE_EQ(X_VacmBnz[1], 0);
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
