// The injector type's recipe: reading the text and reshaping the model line.

#include "mapmodel/TaraturaRicetta.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void Uguali(const TipoLineaMod& a, const TipoLineaMod& b, const char* ricetta)
{
    for (int i = 0; i < NumPuntiLineaMod; ++i) {
        EXPECT_FLOAT_EQ(a.X[i], b.X[i]) << ricetta << " point " << i;
        EXPECT_FLOAT_EQ(a.DeltaX[i], b.DeltaX[i]) << ricetta << " point " << i;
        EXPECT_FLOAT_EQ(a.DeltaY[i], b.DeltaY[i]) << ricetta << " point " << i;
        EXPECT_FLOAT_EQ(a.Y[i], b.Y[i]) << ricetta << " point " << i;
    }
}

} // namespace

TEST(RicettaTaratura, ShiftThenStraightLineAppliesTheYShiftOnceMore)
{
    TipoLineaMod l = LineaFabbrica();
    l.DeltaY[3] = 0.5f; // point 3 off the line: the R item brings it back
    CalcolaLineaMod(l);
    int vincoli = 0;
    ApplicaRicetta(LeggiRicetta(QStringLiteral(" P2|+0,256|-0,104 ; R0|1|4 ")), l,
                   [&](TipoLineaMod&) { ++vincoli; });
    EXPECT_EQ(vincoli, 2);
    EXPECT_NEAR(l.X[2], XBaseFabbrica[2] + 0.256, 1e-5);
    EXPECT_NEAR(l.DeltaX[2], 0.256, 1e-5);
    // -0.104 from the P item, put back on the line, then -0.104 again.
    EXPECT_NEAR(l.DeltaY[2], -0.104, 1e-5);
    EXPECT_NEAR(l.DeltaY[3], 0.0, 1e-5);
    for (int i : {0, 1, 4, 5})
        EXPECT_FLOAT_EQ(l.DeltaY[i], 0.0f) << i;
}

// After the R item puts point 2 back on the line from P1 to P4, its Y
// operation is applied again, evaluated on Y(2) as it stood before that
// interpolation: "+" and "-" add their value once more, "*" scales that Y
// again, and "#" adds nothing (that Y already held its value).
TEST(RicettaTaratura, YOperationAgainAfterTheStraightLineForEveryOperator)
{
    const double y2 = XBaseFabbrica[2]; // factory line: Y = X
    struct Caso {
        const char* ricetta;
        double deltaY2;
    };
    const Caso casi[] = {
        {"P2|0|+0,208;R0|1|4", 0.208},
        {"P2|0|-0,208;R0|1|4", -0.208},
        {"P2|0|*2;R0|1|4", 2 * y2},      // Y(2) = 2 y2 before the line: + 2 y2
        {"P2|0|*0,5;R0|1|4", -y2 / 4},   // Y(2) = y2 / 2 before the line: - y2 / 4
        {"P2|0|#10;R0|1|4", 0.0},        // Y(2) = 10 before the line: # 10 adds nothing
    };
    for (const Caso& c : casi) {
        TipoLineaMod l = LineaFabbrica();
        ApplicaRicetta(LeggiRicetta(QString::fromLatin1(c.ricetta)), l);
        EXPECT_NEAR(l.DeltaY[2], c.deltaY2, 1e-4) << c.ricetta;
        EXPECT_NEAR(l.DeltaY[3], 0.0, 1e-6) << c.ricetta; // on the line, no operation of its own
    }
}

TEST(RicettaTaratura, OperationsAndLaterItemsReplaceEarlier)
{
    struct Caso {
        const char* ricetta;
        int punto;
        double x; // expected X of the point
        double deltaY;
    };
    const double x3 = XBaseFabbrica[3];
    const Caso casi[] = {
        {"P3|-0,128|+0,208", 3, x3 - 0.128, 0.208},
        {"P3|*2|*2", 3, x3 * 2, x3 * 2}, // Y doubles from the new X
        {"P3|#10|#1", 3, 10.0, 1.0 - 10.0},
        {"P3|+1|+1;P3|+0,128|R5", 3, x3 + 0.128, 0.0}, // the later item holds; opY R: no Y shift
        {"P1|+0,128|0;;P3|+1|+1", 1, XBaseFabbrica[1] + 0.128, 0.0}, // stops at the empty item
    };
    for (const Caso& c : casi) {
        TipoLineaMod l = LineaFabbrica();
        ApplicaRicetta(LeggiRicetta(QString::fromLatin1(c.ricetta)), l);
        EXPECT_NEAR(l.X[c.punto], c.x, 1e-4) << c.ricetta;
        EXPECT_NEAR(l.DeltaY[c.punto], c.deltaY, 1e-4) << c.ricetta;
        if (c.punto == 1) {
            EXPECT_FLOAT_EQ(l.X[3], XBaseFabbrica[3]) << c.ricetta;
        }
    }
}

// Recipes that are damaged, out of range or of another kind change nothing
// and never crash.
TEST(RicettaTaratura, BadRecipesLeaveTheLine)
{
    const char* ricette[] = {
        "", ";;", "P9|+1|-1", "R7|0|4", "P2|+0,256", "P2|x1|y1", "R0|3|3", "R0|4|1",
        "P2|+0.256|-0.104", "Q1|+1|+1", "|+1|+1", "P|+1|+1", "Px|+1|+1", "P-1|+1|+1",
        "P6|+1|+1", "R5|0|6", "R0|x|4", "R0|0|9", "P2|+1|+1|+1", "P2|+99999999999999999999|0",
    };
    for (const char* r : ricette) {
        TipoLineaMod l = LineaFabbrica();
        ApplicaRicetta(LeggiRicetta(QString::fromLatin1(r)), l);
        Uguali(l, LineaFabbrica(), r);
    }
}

TEST(RicettaTaratura, BadValueOnOneAxisKeepsTheOther)
{
    TipoLineaMod l = LineaFabbrica();
    ApplicaRicetta(LeggiRicetta(QStringLiteral("P2|+abc|-0,104")), l);
    EXPECT_FLOAT_EQ(l.X[2], XBaseFabbrica[2]);
    EXPECT_NEAR(l.DeltaY[2], -0.104, 1e-6);
}

TEST(RicettaTaratura, TwoPointsAtOneTimeDivideByNothing)
{
    TipoLineaMod l = LineaFabbrica();
    l.DeltaY[2] = 0.312f;
    l.XBase[1] = l.XBase[3];
    CalcolaLineaMod(l);
    ApplicaRicetta(LeggiRicetta(QStringLiteral("R0|1|3")), l);
    EXPECT_FLOAT_EQ(l.DeltaY[2], 0.312f); // no line to put it on
    for (int i = 0; i < NumPuntiLineaMod; ++i)
        EXPECT_TRUE(std::isfinite(l.Y[i]) && std::isfinite(l.DeltaY[i])) << i;
}
