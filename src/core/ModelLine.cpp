/*
 * Holds the program's model line and the factory base times, and computes the points of a line
 * from its base times, shifts, slope and offset.
 */
#include "core/ModelLine.h"

TipoLineaMod LineaMod;

const std::array<float, NumPuntiLineaMod> XBaseFabbrica = {0.0f, 3.84f, 8.064f, 12.032f, 16.0f, 20.096f, 23.68f};

void CalcolaLineaMod(TipoLineaMod& linea)
{
    for (int i = 0; i < NumPuntiAttivi; ++i) {
        // Sums in double precision, stored in single: the record holds floats.
        linea.X[i] = static_cast<float>(double(linea.XBase[i]) + double(linea.DeltaX[i]));
        // Y uses the X just stored as a float, so the rounding of X carries into Y.
        linea.Y[i] = static_cast<float>(double(linea.Alfa) * double(linea.X[i]) + double(linea.DeltaY[i])
                                        + double(linea.Offset));
    }
}

void CalcolaLineaMod()
{
    CalcolaLineaMod(LineaMod);
}
