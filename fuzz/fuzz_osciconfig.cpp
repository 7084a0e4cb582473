// The viewer's settings file LNG/OsciConfig.ini.
//
// Input: the file. Whatever it holds, the channels keep values within their
// ranges; what was read is written back whole and reads again to the same
// file. The bytes go from and to memory through the forms the file-reading
// load and the save call.

#include "FuzzSupport.h"

#include "viewer/CanaliView.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::environment();
    CanaliView letto;
    QString errore;
    letto.LeggiOsciConfigDaTesto(fuzz::bytes(data, size), &errore);
    for (const Canale& c : letto.canali)
        if (!(c.guadagno > 0) || !std::isfinite(c.guadagno) || c.colore > 0xFFFFFF || c.offset < OffsetMinimo
            || c.offset > OffsetMassimo)
            std::abort();
    // What is saved reads back without a fault, to the same settings.
    const QByteArray salvato = letto.TestoOsciConfig();
    CanaliView ancora;
    if (!ancora.LeggiOsciConfigDaTesto(salvato, &errore))
        std::abort();
    if (ancora.TestoOsciConfig() != salvato)
        std::abort();
    return 0;
}
