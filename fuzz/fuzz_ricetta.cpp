// The injector type's recipe: the input is the recipe text (Latin-1), read
// and applied to the factory line and then to a line with shifted points, and
// the result goes through the final check. The line must stay finite.

#include "FuzzSupport.h"

#include "core/CorrectionTable.h"
#include "mapmodel/TaraturaRicetta.h"
#include "mapmodel/TaraturaVerifica.h"

#include <cmath>
#include <cstdlib>

namespace {

void Applica(const RicettaTaratura& r, TipoLineaMod l)
{
    ApplicaRicetta(r, l);
    for (int i = 0; i < NumPuntiLineaMod; ++i)
        if (!std::isfinite(l.X[i]) || !std::isfinite(l.Y[i]) || !std::isfinite(l.DeltaY[i]))
            std::abort();
    LimitiTaratura lim;
    lim.Valore4 = 8.0;
    lim.Valore5 = 1.5;
    lim.TInjRifMin = 2.5;
    TabellaCorrezione lavoro{};
    if (VerificaLimitiMod(TabCorrezione, lavoro, l, lim) > EsitoSopraCurva)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::environment();
    const RicettaTaratura r = LeggiRicetta(QString::fromLatin1(fuzz::bytes(data, size)));

    TipoLineaMod l;
    l.XBase = XBaseFabbrica;
    l.Alfa = 1.0f;
    CalcolaLineaMod(l);
    Applica(r, l);

    l.Offset = 1.248f;
    l.DeltaX[2] = 0.256f;
    l.DeltaY[3] = -0.312f;
    l.XBase[4] = l.XBase[3]; // two points at one petrol time
    l.DeltaX[4] = 0.0f;
    l.DeltaX[3] = 0.0f;
    CalcolaLineaMod(l);
    Applica(r, l);
    return 0;
}
