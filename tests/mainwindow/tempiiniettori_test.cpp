// Smoothed injection times, their means and history, and what the injector
// bars and time boxes show.

#include "core/Records.h"
#include "mainwindow/TempiIniettori.h"
#include "util/GlobFunct.h"

#include <gtest/gtest.h>

namespace {

struct Tempi : ::testing::Test {
    void SetUp() override
    {
        SeparatoreDecimale = QStringLiteral(",");
        DatiRT = DatiRealTime{};
        DatiRT.Key = 1;
        Blk2 = BloccoParametri2{};
        Blk3 = BloccoParametri3{};
        Blk3.Cilindri = 4;
        AzzeraTempiIniettori();
    }
    // The same raw times on every cylinder.
    static void Grezzi(double bnz, double agg)
    {
        DatiRT.TempiInjBnz.fill(bnz);
        DatiRT.TempiInjGasAgg.fill(agg);
    }
    // Runs until the smoothed values have reached the raw ones.
    static VistaTempiIniettori Stabile(int voce = 0)
    {
        VistaTempiIniettori v;
        for (int k = 0; k < 60; ++k)
            v = CalcolaTempiIniettori(voce);
        return v;
    }
};

TEST_F(Tempi, EachRunHalvesTheDistance)
{
    Grezzi(4.0, 0);
    const double attesi[] = {2.0, 3.0, 3.5, 3.75};
    for (double atteso : attesi) {
        CalcolaTempiIniettori(0);
        EXPECT_DOUBLE_EQ(TempiInjBnzMedi[0], atteso);
        EXPECT_DOUBLE_EQ(TempiInjBnzMedi[7], atteso);
    }
    // The means use the raw times, the first cylinder the smoothed one.
    EXPECT_DOUBLE_EQ(MediaTempiBnz, 4.0);
    EXPECT_DOUBLE_EQ(MediaTempiBnzMedi, 3.75);
    EXPECT_DOUBLE_EQ(TempoBnzInj1, 3.75);
    EXPECT_EQ(StoricoBnzInj1[0], 3.75);
    EXPECT_EQ(StoricoBnzInj1[3], 2.0);
}

TEST_F(Tempi, GasCountsOnlyInGasModesWithGasRequested)
{
    // Cylinder 1 mode 3, cylinder 2 mode 2, the rest off gas; 5 ms petrol + 1.
    Grezzi(5.0, 1.0);
    Blk3.ModoInj = {3, 2, 0, 0, 0, 0, 0, 0};
    Blk2.RichiestaAlim = 3;
    const VistaTempiIniettori v = Stabile();
    EXPECT_EQ(v.barraBnz[0], 5);
    EXPECT_EQ(v.barraGas[0], 6);
    EXPECT_EQ(v.barraGas[1], 6); // the transition mode draws a gas bar
    EXPECT_EQ(v.barraGas[2], 0);
    // Four cylinders, one on gas: the gas sum is divided by four.
    EXPECT_DOUBLE_EQ(MediaTempiGas, 6.0 / 4);
    EXPECT_EQ(v.TxtInjTimeGas0, QStringLiteral("01,50"));
    EXPECT_EQ(v.TxtInjTimePet0, QStringLiteral("05,00"));
    EXPECT_DOUBLE_EQ(TempoGasInj1, 6.0);
    EXPECT_EQ(v.TxtInjTimeGas1, QStringLiteral("06,00"));

    // One injector chosen: its own times, the gas time only when on gas.
    EXPECT_EQ(Stabile(1).TxtInjTimeGas0, QStringLiteral("06,00"));
    EXPECT_EQ(Stabile(2).TxtInjTimeGas0, QStringLiteral("00,00"));
    EXPECT_EQ(Stabile(2).TxtInjTimePet0, QStringLiteral("05,00"));

    // Petrol requested: nothing counts on gas, the mode-3 bar still shows.
    Blk2.RichiestaAlim = 0;
    const VistaTempiIniettori p = Stabile();
    EXPECT_EQ(MediaTempiGas, 0.0);
    EXPECT_EQ(TempoGasInj1, 0.0);
    EXPECT_EQ(p.TxtInjTimeGas0, QStringLiteral("00,00"));
    EXPECT_EQ(p.barraGas[0], 6);

    // Gas requested with every injector off gas: no gas anywhere.
    Blk2.RichiestaAlim = 3;
    Blk3.ModoInj.fill(0);
    const VistaTempiIniettori z = Stabile();
    EXPECT_EQ(z.TxtInjTimeGas0, QStringLiteral("00,00"));
    EXPECT_EQ(z.barraGas, (std::array<int16_t, 8>{}));
}

TEST_F(Tempi, KeyOffEmptiesBarsAndMeansButTheHistoryMoves)
{
    Grezzi(4.0, 0);
    Stabile();
    DatiRT.Key = 0;
    const VistaTempiIniettori v = CalcolaTempiIniettori(1);
    EXPECT_EQ(v.barraBnz, (std::array<int16_t, 8>{}));
    EXPECT_EQ(MediaTempiBnz, 0.0);
    EXPECT_EQ(MediaTempiBnzMedi, 0.0);
    EXPECT_EQ(TempoBnzInj1, 0.0);
    EXPECT_EQ(v.TxtInjTimePet0, QStringLiteral("00,00"));
    EXPECT_EQ(v.TxtInjTimeGas0, QStringLiteral("00,00"));
    EXPECT_EQ(StoricoMediaBnz[0], 0.0);
    EXPECT_EQ(StoricoMediaBnz[1], 4.0);
    // The smoothing itself goes on.
    EXPECT_GT(TempiInjBnzMedi[0], 3.9);
}

TEST_F(Tempi, CutOffShowsOnTheBoxesByItsCode)
{
    Grezzi(3.0, 0);
    Blk2.CutOff = 2;
    VistaTempiIniettori v = Stabile();
    EXPECT_EQ(v.TxtInjTimePet1, QStringLiteral("C.OFF"));
    EXPECT_EQ(v.TxtInjTimeGas1, QStringLiteral("C.OFF"));
    EXPECT_EQ(v.TxtInjTimePet0, QStringLiteral("03,00"));
    Blk2.CutOff = 1;
    v = CalcolaTempiIniettori(0);
    EXPECT_EQ(v.TxtInjTimePet0, QStringLiteral("C.OFF"));
    EXPECT_EQ(v.TxtInjTimeGas0, QStringLiteral("C.OFF"));
}

TEST_F(Tempi, HistoryKeepsTheLastSeventeen)
{
    for (int k = 1; k <= 20; ++k) {
        Grezzi(k, 0);
        CalcolaTempiIniettori(0);
    }
    EXPECT_EQ(StoricoMediaBnz[0], 20.0);
    EXPECT_EQ(StoricoMediaBnz[16], 4.0);
}

TEST_F(Tempi, CylinderCountsOutsideTheArraysAreSafe)
{
    Grezzi(4.0, 0);
    Blk3.Cilindri = 0;
    Stabile();
    EXPECT_EQ(MediaTempiBnz, 0.0);
    EXPECT_EQ(TempoBnzInj1, 0.0);

    // More cylinders than injectors: the eight that exist are summed.
    Blk3.Cilindri = 10;
    const VistaTempiIniettori v = Stabile(10);
    EXPECT_DOUBLE_EQ(MediaTempiBnz, 8 * 4.0 / 10);
    EXPECT_TRUE(v.TxtInjTimePet0.isEmpty()); // no injector 10: the box is left alone

    // A time too large to show leaves the box alone instead of failing.
    Blk3.Cilindri = 4;
    Grezzi(1e12, 0);
    EXPECT_TRUE(Stabile().TxtInjTimePet0.isEmpty());
}

} // namespace
