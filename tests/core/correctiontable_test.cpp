#include "core/CorrectionTable.h"
#include "core/ScaleSettings.h"
#include "core/TabellaEcuConosciuta.h"
#include "support/TestSupport.h"
#include "util/NumeroSistema.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

class TabellaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        K_Time_Inj = 0.008;
        ImpostaSeparatoreSistema(QLatin1Char(','));
        LineaMod = TipoLineaMod{};
    }
};

TEST_F(TabellaTest, FactoryLineGivesNoCorrection)
{
    TabellaCorrezione t;
    t.fill(9.0);
    CalcolaCorrezione(t, LineaFabbrica());
    for (int w = 0; w <= UltimaVoceCorrezione; ++w)
        EXPECT_DOUBLE_EQ(t[w], 0.0) << w;
    EXPECT_DOUBLE_EQ(t[VoceOffsetTabCorr], 0.0);
    EXPECT_DOUBLE_EQ(t[VoceAlfaTabCorr], 1.0);
    const double indici[] = {0, 30, 63, 94, 125, 157};
    for (int k = 0; k < 6; ++k)
        EXPECT_DOUBLE_EQ(t[PrimaVocePuntiTabCorr + k], indici[k]) << k;

    // And back: the factory line again.
    TabCorrezione = t;
    NormalizzaTabellaCorrezione();
    for (int h = 0; h < 6; ++h) {
        EXPECT_EQ(LineaMod.XBase[h], XBaseFabbrica[h]) << h;
        EXPECT_EQ(LineaMod.DeltaY[h], 0.0f) << h;
        EXPECT_EQ(LineaMod.Y[h], LineaMod.X[h]) << h;
    }
    EXPECT_EQ(LineaMod.Alfa, 1.0f);
}

TEST_F(TabellaTest, SlopeAndOffsetGiveWorkedCorrections)
{
    TabellaCorrezione t{};
    CalcolaCorrezione(t, LineaFabbrica(1.1f, 0.5f));
    EXPECT_NEAR(t[0], 0.5, 1e-12);
    EXPECT_NEAR(t[100], 1.78, 1e-12); // 12.8 ms on the segment 12.032 .. 16
    EXPECT_NEAR(t[30], 0.884, 1e-12); // on point 1 (3.84 ms): 0.384 + 0.5
    for (int w = VoceCodaTabCorr; w <= UltimaVoceCorrezione; ++w)
        EXPECT_NEAR(t[w], 2.51, 1e-12) << w;
    EXPECT_FLOAT_EQ(float(t[VoceAlfaTabCorr]), 1.1f);
    EXPECT_DOUBLE_EQ(t[VoceOffsetTabCorr], 0.5);
}

TEST_F(TabellaTest, EntriesOutsideTheLineKeepTheirValues)
{
    TipoLineaMod l = LineaFabbrica();
    l.DeltaX[0] = 2 * PassoTempoBnz; // the line starts at 0.256 ms
    CalcolaLineaMod(l);
    TabellaCorrezione t;
    t.fill(9.0);
    CalcolaCorrezione(t, l);
    EXPECT_DOUBLE_EQ(t[0], 9.0);
    EXPECT_DOUBLE_EQ(t[1], 9.0);
    EXPECT_DOUBLE_EQ(t[2], 0.0);
    EXPECT_DOUBLE_EQ(t[PrimaVocePuntiTabCorr], 0.256);
}

TEST_F(TabellaTest, PointsAtTheSamePetrolTimeNeverDivideByZero)
{
    struct Caso {
        int punto;      // point moved onto (nearly) the one before it
        float spinta;   // extra distance left between them, ms
    };
    const Caso casi[] = {{2, 0.0f}, {2, 0.0003f}, {5, 0.0f}, {5, 0.0004f}};
    for (const Caso& c : casi) {
        TipoLineaMod l = LineaFabbrica(1.1f, 0.5f);
        l.DeltaX[c.punto] = l.XBase[c.punto - 1] - l.XBase[c.punto] + c.spinta;
        CalcolaLineaMod(l);
        TabellaCorrezione t;
        t.fill(9.0);
        CalcolaCorrezione(t, l);
        for (int w = 0; w < NumVociTabCorr; ++w)
            ASSERT_TRUE(std::isfinite(t[w])) << c.punto << " " << w;
        // The tail takes point 5's own correction, now at 16 ms: 0.1 x 16 + 0.5.
        if (c.punto == 5) {
            EXPECT_NEAR(t[VoceCodaTabCorr], 2.1, 1e-12);
            EXPECT_NEAR(t[UltimaVoceCorrezione], 2.1, 1e-12);
        }
    }
}

TEST_F(TabellaTest, NormalisationBoundsThePointIndicesAndRebuildsPointsOnTheTable)
{
    TabellaCorrezione& T = TabCorrezione;
    CalcolaCorrezione(T, LineaFabbrica(1.1f, 0.5f));
    T[1] = -0.3; // a negative correction is a correction, not an index
    T[2] = -0.2;
    T[186] = 5;
    T[187] = -4;  // below point 0
    T[188] = 20;
    T[189] = 10;  // before point 2: raised to it
    T[190] = 300; // beyond point 5
    T[191] = 160;
    NormalizzaTabellaCorrezione();

    const double attesi[] = {0, 0, 20, 20, 157, 157};
    for (int k = 0; k < 6; ++k)
        EXPECT_DOUBLE_EQ(T[186 + k], attesi[k]) << k;
    EXPECT_DOUBLE_EQ(T[1], -0.3);
    EXPECT_DOUBLE_EQ(T[2], -0.2);
    EXPECT_FLOAT_EQ(LineaMod.Alfa, 1.1f);
    EXPECT_FLOAT_EQ(LineaMod.Offset, 0.5f);
    for (int h = 0; h < 6; ++h) {
        const int n = int(attesi[h]);
        EXPECT_FLOAT_EQ(LineaMod.XBase[h], float(n * 0.128)) << h;
        EXPECT_FLOAT_EQ(LineaMod.X[h], LineaMod.XBase[h]) << h;
        EXPECT_FLOAT_EQ(LineaMod.DeltaX[h], 0.0f) << h;
        // The point lies on the table, to within its rounding (a shift that
        // close to a whole number of editor steps is taken as those steps).
        EXPECT_NEAR(LineaMod.Y[h] - LineaMod.X[h], T[n], 0.0045) << h;
    }
}

TEST_F(TabellaTest, NegativeSlopeAndOffsetBecomeZero)
{
    TabellaCorrezione& T = TabCorrezione;
    CalcolaCorrezione(T, LineaFabbrica());
    T[VoceOffsetTabCorr] = -0.2;
    T[VoceAlfaTabCorr] = -1;
    NormalizzaTabellaCorrezione();
    EXPECT_DOUBLE_EQ(T[VoceOffsetTabCorr], 0);
    EXPECT_DOUBLE_EQ(T[VoceAlfaTabCorr], 0);
    EXPECT_FLOAT_EQ(LineaMod.Offset, 0.0f);
    EXPECT_FLOAT_EQ(LineaMod.Alfa, 0.0f);
}

TEST_F(TabellaTest, TableBuiltFromLineSurvivesNormaliseAndRebuild)
{
    TipoLineaMod l = LineaFabbrica(1.07f, 0.312f);
    l.DeltaX[2] = 4 * PassoTempoBnz;
    l.DeltaX[3] = -3 * PassoTempoBnz;
    l.DeltaY[1] = 0.208f;
    l.DeltaY[3] = -0.312f;
    l.DeltaY[5] = 0.104f;
    CalcolaLineaMod(l);
    TabellaCorrezione prima{};
    CalcolaCorrezione(prima, l);

    TabCorrezione = prima;
    NormalizzaTabellaCorrezione();
    TabellaCorrezione dopo{};
    CalcolaCorrezione(dopo, LineaMod);
    for (int w = 0; w < NumVociTabCorr; ++w)
        EXPECT_NEAR(dopo[w], prima[w], 0.0011) << w;
    for (int h = 0; h < 6; ++h)
        EXPECT_NEAR(LineaMod.Y[h], l.Y[h], 0.0011) << h;
}

TEST_F(TabellaTest, ChunkWireFormIsSigned16BitLowByteFirst)
{
    TabellaCorrezione t{};
    t[0] = 0.5;     // 62.5 counts: the hex conversion rounds half to even
    t[1] = -0.104;  // -13
    t[2] = 1.533;   // 191.625 counts: 192, not 191
    t[3] = 0.127;   // 15.875 counts: 16
    t[4] = -262.136; // -32767: the word's own form, not -1
    t[5] = -262.144; // -32768
    t[6] = 262.136;  // 32767
    t[47] = 1.0;    // 125
    t[144] = 0.6;   // 75
    t[184] = 0.312; // 312 us
    t[185] = 1.1;   // 1100
    t[187] = 30;
    t[191] = 157;

    const QByteArray b0 = CodificaBloccoTabCorr(t, 0);
    ASSERT_EQ(b0.size(), 96);
    EXPECT_EQ(b0.left(8), QByteArray::fromHex("3e00f3ffc0001000"));
    EXPECT_EQ(b0.mid(8, 6), QByteArray::fromHex("01800080ff7f"));
    EXPECT_EQ(b0.mid(94, 2), QByteArray::fromHex("7d00"));
    const QByteArray b3 = CodificaBloccoTabCorr(t, 144);
    EXPECT_EQ(b3.left(2), QByteArray::fromHex("4b00"));
    EXPECT_EQ(b3.mid(80, 4), QByteArray::fromHex("38014c04"));
    EXPECT_EQ(b3.mid(86, 2), QByteArray::fromHex("1e00"));
    EXPECT_EQ(b3.mid(94, 2), QByteArray::fromHex("9d00"));

    TabellaCorrezione letta;
    letta.fill(9.0);
    ASSERT_TRUE(DecodificaBloccoTabCorr(letta, 144, b3));
    EXPECT_NEAR(letta[144], 0.6, 1e-12);
    EXPECT_NEAR(letta[184], 0.312, 1e-12);
    EXPECT_NEAR(letta[185], 1.1, 1e-12);
    EXPECT_DOUBLE_EQ(letta[187], 30);
    EXPECT_DOUBLE_EQ(letta[143], 9.0);
    ASSERT_TRUE(DecodificaBloccoTabCorr(letta, 0, b0));
    EXPECT_NEAR(letta[0], 0.496, 1e-12);
    EXPECT_NEAR(letta[1], -0.104, 1e-12);
}

TEST_F(TabellaTest, ShortChunkIsNotTaken)
{
    TabellaCorrezione t;
    t.fill(9.0);
    for (int n : {0, 48, 95}) {
        EXPECT_FALSE(DecodificaBloccoTabCorr(t, 48, QByteArray(n, '\x01'))) << n;
        EXPECT_DOUBLE_EQ(t[48], 9.0);
    }
}

TEST_F(TabellaTest, DumpWritesOneQuotedLinePerEntry)
{
    TempRoot root(false);
    RecordingMessages boxes;
    TabCorrezione.fill(0);
    TabCorrezione[0] = 1.5;
    TabCorrezione[185] = 1.1;
    ASSERT_TRUE(SalvaTempi4(PercorsoTempi4()));
    const QList<QByteArray> righe = root.read("BIN/TEMPI4.TXT").split('\n');
    ASSERT_EQ(righe.size(), 193);
    EXPECT_EQ(righe[0], "\"Val_corTempiGas[0] = #1,5@\"\r");
    EXPECT_EQ(righe[1], "\"Val_corTempiGas[1] = #0@\"\r");
    EXPECT_EQ(righe[185], "\"Val_corTempiGas[185] = #1,1@\"\r");
    EXPECT_TRUE(boxes.boxes.empty());

    // One box per run of failures.
    EXPECT_FALSE(SalvaTempi4(root.path("manca/TEMPI4.TXT")));
    EXPECT_FALSE(SalvaTempi4(root.path("manca/TEMPI4.TXT")));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(SalvaTempi4(PercorsoTempi4()));
    EXPECT_FALSE(SalvaTempi4(root.path("manca/TEMPI4.TXT")));
    EXPECT_EQ(boxes.boxes.size(), 2u);
}

// Whether the ECU found on a new connection holds, chunk by chunk, a table
// the program knew it could hold: the one the line stands on, or one sent
// since.
TEST(TabellaEcuConosciuta, RiconosceSoloCioCheLaCentralinaPuoTenere)
{
    K_Time_Inj = 0.008;
    // The table named by a letter: every entry a value of its own.
    auto tabella = [](char nome) {
        TabellaCorrezione t;
        t.fill((nome - 'A' + 1) * 0.008);
        return t;
    };
    auto leggi = [&](TabellaEcuConosciuta& t, const char* tabelle) {
        for (int i = 0; tabelle[i]; ++i) {
            const int s = (i % 4) * NumVociBloccoTabCorr;
            t.Letto(s, CodificaBloccoTabCorr(tabella(tabelle[i]), s));
        }
    };
    auto invia = [&](TabellaEcuConosciuta& t, char nome) {
        for (int s = 0; s < NumVociTabCorr; s += NumVociBloccoTabCorr)
            t.Inviato(s, CodificaBloccoTabCorr(tabella(nome), s));
    };
    struct Caso {
        const char* nome;
        std::function<void(TabellaEcuConosciuta&)> prima; // after the line was taken from table A
        const char* letti;                                // chunks read on the new connection, from chunk 0 on
        bool riconosciuta;
    };
    const Caso casi[] = {
        {"the same table", [](auto&) {}, "AAAA", true},
        {"the table sent", [&](auto& t) { invia(t, 'B'); }, "BBBB", true},
        {"a write cut short", [&](auto& t) { invia(t, 'B'); }, "BBAA", true},
        {"two writes cut short", [&](auto& t) { invia(t, 'B'); invia(t, 'C'); }, "CBAA", true},
        {"another table", [&](auto& t) { invia(t, 'B'); }, "AABX", false},
        {"not read whole", [](auto&) {}, "AAA", false},
        {"sent before the last read", [&](auto& t) { invia(t, 'B'); leggi(t, "AAAA"); }, "BBBB", false},
        {"a chunk of another table, read again", [](auto&) {}, "XAAAX", false},
        // Another table read on a connection lost before its first reads
        // ended: the line still stands on A.
        {"another table, read before a reconnection",
         [&](auto& t) {
             t.NuovaConnessione();
             leggi(t, "XXXX");
         },
         "XXXX", false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        TabellaEcuConosciuta t;
        t.Adotta(tabella('A'));
        c.prima(t);
        t.NuovaConnessione();
        EXPECT_FALSE(t.Riconosciuta());
        leggi(t, c.letti);
        EXPECT_EQ(t.Riconosciuta(), c.riconosciuta);
    }

    // Nothing is known before a line was taken from a table; once it is, that
    // table is.
    TabellaEcuConosciuta t;
    t.NuovaConnessione();
    leggi(t, "XXXX");
    EXPECT_FALSE(t.Riconosciuta());
    t.Adotta(tabella('X'));
    t.NuovaConnessione();
    leggi(t, "XXXX");
    EXPECT_TRUE(t.Riconosciuta());
}

} // namespace
