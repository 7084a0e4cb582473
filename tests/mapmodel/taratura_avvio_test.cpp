// The calibration's start guard against parameters that divide by zero.

#include "mapmodel/TaraturaAvvio.h"

#include <gtest/gtest.h>

TEST(AvvioTaratura, ParametersThatWouldDivideByZero)
{
    struct Caso {
        int parametro;
        double valore;
        int atteso;
    };
    // Each case sets one parameter and expects back the index reported as invalid, or 0 when none
    // is; e.g. parameter 3 fails at 1, 0 and -4 but passes at 2.
    const Caso casi[] = {
        {0, 0, 0},      // the defaults start
        {3, 1, 3}, {3, 0, 3}, {3, -4, 3}, {3, 2, 0},
        {5, 1, 5}, {5, 2, 0},
        {10, 0, 10}, {10, 800, 0},
    };
    for (const Caso& c : casi) {
        TipoParametriTaratura p = ParametriTaraturaDefault();
        // Index 0 marks the untouched defaults, so Valore[0] is never written.
        if (c.parametro)
            p.Valore[c.parametro] = c.valore;
        EXPECT_EQ(ParametroTaraturaNonValido(p), c.atteso) << c.parametro << " = " << c.valore;
    }
    TipoParametriTaratura p = ParametriTaraturaDefault();
    // Parameters 3 and 10 are both invalid here.
    p.Valore[3] = 1;
    p.Valore[10] = 0;
    EXPECT_EQ(ParametroTaraturaNonValido(p), 3); // one message, the first one
    EXPECT_EQ(MessaggioParametroTaratura(p, 3), QStringLiteral("[PARAMETRI DI TARATURA] 3 = 1"));
}
