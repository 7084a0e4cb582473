/*
 * ConfrontaBlocco3 must report a difference in any single field of block 3, whichever argument
 * holds the changed copy.
 */
#include "core/Records.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(Records, ConfrontaBlocco3SeesEveryField)
{
    BloccoParametri3 base;
    base.Bobine = 4;
    base.Cilindri = 4;
    base.SwtchRpm = 1500.0;
    base.OffsetGasInj.fill(0.5);
    // Identical blocks compare equal.
    EXPECT_FALSE(ConfrontaBlocco3(base, base));

    // Each case changes one field of a copy. The 1e-12 change to an offset shows that doubles are
    // compared with no tolerance.
    struct Caso { const char* nome; std::function<void(BloccoParametri3&)> cambia; };
    const Caso casi[] = {
        {"ByteRiservato", [](BloccoParametri3& b) { b.ByteRiservato = 1; }},
        {"SoglieLivello(6)", [](BloccoParametri3& b) { b.SoglieLivello[6] = 1; }},
        {"ModoInj(7)", [](BloccoParametri3& b) { b.ModoInj[7] = 3; }},
        {"OffsetGasInj(0) by a hair", [](BloccoParametri3& b) { b.OffsetGasInj[0] += 1e-12; }},
        {"BadBit", [](BloccoParametri3& b) { b.BadBit = 2; }},
        {"Cilindri", [](BloccoParametri3& b) { b.Cilindri = 6; }},
    };
    for (const Caso& c : casi) {
        BloccoParametri3 altro = base;
        c.cambia(altro);
        EXPECT_TRUE(ConfrontaBlocco3(altro, base)) << c.nome;
        // The same check with the arguments swapped.
        EXPECT_TRUE(ConfrontaBlocco3(base, altro)) << c.nome;
    }
}

} // namespace
