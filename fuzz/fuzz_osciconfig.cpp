// The viewer's settings file LNG/OsciConfig.ini.
//
// Input: the file. Whatever it holds, the channels keep values within their
// ranges; what was read is written back whole and reads again to the same
// file.

#include "FuzzSupport.h"

#include "viewer/CanaliView.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Environment& env = fuzz::environment();
    env.root.write(QStringLiteral("LNG/OsciConfig.ini"), fuzz::bytes(data, size));

    CanaliView letto;
    QString errore;
    letto.LeggiOsciConfig(env.root.path(QStringLiteral("LNG/OsciConfig.ini")), &errore);
    for (const Canale& c : letto.canali)
        if (!(c.guadagno > 0) || !std::isfinite(c.guadagno) || c.colore > 0xFFFFFF || c.offset < OffsetMinimo
            || c.offset > OffsetMassimo)
            std::abort();
    if (!letto.SalvaOsciConfig(env.root.path(QStringLiteral("LNG/OsciConfig2.ini"))))
        std::abort();
    CanaliView ancora;
    if (!ancora.LeggiOsciConfig(env.root.path(QStringLiteral("LNG/OsciConfig2.ini")), &errore))
        std::abort();
    if (ancora.TestoOsciConfig() != letto.TestoOsciConfig())
        std::abort();
    return 0;
}
