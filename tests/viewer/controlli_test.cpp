// The viewer's display controls: the steps of the seconds per division with
// their buttons, the gain and offset limits, the time slider's set-up.

#include "viewer/ControlliView.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlliView, SecondsPerDivisionStepsAndButtons)
{
    double v = 20;
    bool giu = true, su = false;
    for (double atteso : {10.0, 7.5, 5.0, 2.0, 1.0}) {
        const PassoSecDiv p = SecDivGiu(v, giu, su);
        EXPECT_TRUE(p.cambiato);
        EXPECT_EQ(p.valore, atteso);
        EXPECT_TRUE(p.abilitaSu);
        EXPECT_EQ(p.abilitaGiu, atteso > 1) << atteso;
        v = p.valore, giu = p.abilitaGiu, su = p.abilitaSu;
    }
    PassoSecDiv fermo = SecDivGiu(1, true, false);
    EXPECT_FALSE(fermo.cambiato);
    EXPECT_EQ(fermo.valore, 1);
    EXPECT_FALSE(fermo.abilitaGiu);
    EXPECT_TRUE(fermo.abilitaSu);

    for (double atteso : {2.0, 5.0, 7.5, 10.0, 20.0}) {
        const PassoSecDiv p = SecDivSu(v, giu, su);
        EXPECT_TRUE(p.cambiato);
        EXPECT_EQ(p.valore, atteso);
        EXPECT_TRUE(p.abilitaGiu);
        EXPECT_EQ(p.abilitaSu, atteso < 20) << atteso;
        v = p.valore, giu = p.abilitaGiu, su = p.abilitaSu;
    }
    fermo = SecDivSu(20, false, true);
    EXPECT_FALSE(fermo.cambiato);
    EXPECT_FALSE(fermo.abilitaSu);
    EXPECT_TRUE(fermo.abilitaGiu);
}

TEST(ControlliView, GainAndOffsetLimits)
{
    struct Caso { double da, a; bool in; };
    for (const Caso& c : {Caso{1536, 2048, true}, Caso{2048, 2048, true}, Caso{64, 128, true},
                          Caso{0.25, 0.125, false}, Caso{0.125, 0.125, false}, Caso{1, 0.5, false}})
        EXPECT_EQ(c.in ? ZoomIn(c.da) : ZoomOut(c.da), c.a) << c.da;

    EXPECT_EQ(OffsetSu(0), -73.125);
    EXPECT_EQ(OffsetSu(-73.125), -105);
    const double tetto = 7170 - 240 - 15;
    EXPECT_EQ(OffsetGiu(0, 7170, 240), 73.125);
    EXPECT_EQ(OffsetGiu(tetto - 10, 7170, 240), tetto);
    EXPECT_EQ(OffsetGiu(tetto, 7170, 240), tetto);
}

TEST(ControlliView, SliderSetUp)
{
    struct Caso {
        int32_t primo, ultimo;
        bool live, reset;
        Cursore prima, dopo;
        bool cambiato;
    };
    for (const Caso& c : {
             Caso{100, 101, false, true, {500, 7, 300}, {500, 7, 300}, false},     // span of 1 ms
             Caso{100, 60100, false, false, {90000, 1, 70000}, {60000, 15000, 60000}, true}, // smaller maximum
             Caso{100, 60100, false, false, {90000, 1, 500}, {60000, 15000, 500}, true},
             Caso{100, 60100, false, true, {90000, 1, 500}, {60000, 15000, 0}, true},
             Caso{100, 60100, true, false, {90000, 1, 500}, {60000, 15000, 0}, true}}) {
        Cursore s = c.prima;
        EXPECT_EQ(ImpostaScalaTemporale(s, 5.0, c.primo, c.ultimo, c.live, c.reset), c.cambiato);
        EXPECT_EQ(s.massimo, c.dopo.massimo);
        EXPECT_EQ(s.passoGrande, c.dopo.passoGrande);
        EXPECT_EQ(s.valore, c.dopo.valore) << c.prima.valore;
    }
    Cursore s;
    ImpostaScalaTemporale(s, 7.5, 0, 100000, false, true);
    EXPECT_EQ(s.passoGrande, 22500) << "three divisions of 7.5 s";
}

} // namespace
