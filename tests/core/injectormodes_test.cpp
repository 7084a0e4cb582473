/*
 * Each case checks what one call of GestioneModoIniettori does to a pending injector-mode request.
 * A case sets the power state, the key, the request kind, an injector number or count, the target
 * mode and the modes last read from block 3, then makes a single call. It then checks three
 * things: which to-write mode slots were filled, whether the request was cleared, and whether the
 * block-3 write delay was armed. The request kinds used are 1 for one injector and 2 for a group
 * given by a count. The two tests after the table cover eight injectors and a pending cylinder
 * change.
 */
#include "core/InjectorModes.h"
#include "core/Records.h"
#include "core/Requests.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace {

constexpr int K = 255; // to-write slot left alone

// One row of the table: the inputs of a single call and the outcome the test expects from it.
struct Caso {
    const char* nome;
    uint8_t stato;     // Blk2.StatoAlim
    uint8_t chiave;    // DatiRT.Key
    uint8_t richiesta; // ModoInjRichiesta
    uint8_t n;         // InjRichiesto
    int target;        // ModoInjTarget
    std::array<uint8_t, 8> m;  // Blk3.ModoInj as last read
    std::array<int, 8> w;      // expected Blk3DaScrivere.ModoInj
    bool finito;               // request finished
    bool armato;               // block-3 write armed
};

// ctest names a parameterised test by its printed parameter: the case's name.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

// Every injector at mode 0.
const std::array<uint8_t, 8> M0{};

// Last-read modes with every injector at 0 except injector i, which is at v.
std::array<uint8_t, 8> conModo(int i, uint8_t v)
{
    std::array<uint8_t, 8> m{};
    m[i] = v;
    return m;
}
// Expected to-write slots where only injector i is written, with v; the rest stay K.
std::array<int, 8> scritto(int i, int v)
{
    std::array<int, 8> w;
    w.fill(K);
    w[i] = v;
    return w;
}
// Expected to-write slots where no injector is written.
std::array<int, 8> nulla()
{
    std::array<int, 8> w;
    w.fill(K);
    return w;
}

class ModiIniettoreTest : public ::testing::TestWithParam<Caso> {};

TEST_P(ModiIniettoreTest, UnPasso)
{
    const Caso& c = GetParam();
    // Every global the call reads is reset here, because the cases share them and a value left by
    // an earlier case would change the outcome.
    AzzeraRichiesteScrittura();
    Blk2 = {};
    Blk2.StatoAlim = c.stato;
    DatiRT = {};
    DatiRT.Key = c.chiave;
    Blk3 = {};
    Blk3.Cilindri = 4;
    Blk3.ModoInj = c.m;
    Blk3DaScrivere.Cilindri = 4; // no cylinder change pending
    // Starts at 0 so that the check at the end sees only what this call armed.
    RitardoScritturaBlk3 = 0.0;
    ModoInjRichiesta = c.richiesta;
    InjRichiesto = c.n;
    ModoInjTarget = c.target;

    GestioneModoIniettori();

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Blk3DaScrivere.ModoInj[i], c.w[i]) << "injector " << i;
    // A finished request is cleared to 0 with its target set to -1; a pending one keeps both as
    // they were given.
    if (c.finito) {
        EXPECT_EQ(ModoInjRichiesta, 0);
        EXPECT_EQ(ModoInjTarget, -1);
    } else {
        EXPECT_EQ(ModoInjRichiesta, c.richiesta);
        EXPECT_EQ(ModoInjTarget, c.target);
    }
    EXPECT_EQ(RitardoScritturaBlk3, c.armato ? 1.0 : 0.0);
}

// Toward target 4, the table expects mode 0 to become 1 and 1 to become 2. Mode 3 becomes 4 and
// finishes; 2 and 4 write nothing and wait. Toward 3, 0 becomes 1, while 1 becomes 2 and finishes.
// Mode 4 becomes 3 and finishes, 3 finishes with no write, and 2 waits. In state 1 only a key of 0
// acts. Injector 8 or 200, and a count of 9, drop the request. The lambda names each test after
// its case.
INSTANTIATE_TEST_SUITE_P(
    Tabella, ModiIniettoreTest,
    ::testing::Values(
        // On gas, one injector.
        Caso{"gas_off_from3", 3, 1, 1, 2, 0, conModo(2, 3), scritto(2, 0), true, true},
        Caso{"gas_off_from4", 3, 1, 1, 2, 0, conModo(2, 4), scritto(2, 0), true, true},
        Caso{"gas_off_already0_waits", 3, 1, 1, 2, 0, M0, nulla(), false, false},
        Caso{"gas_to4_from0", 3, 1, 1, 1, 4, M0, scritto(1, 1), false, true},
        Caso{"gas_to4_from1", 3, 1, 1, 1, 4, conModo(1, 1), scritto(1, 2), false, true},
        Caso{"gas_to4_from3", 3, 1, 1, 1, 4, conModo(1, 3), scritto(1, 4), true, true},
        Caso{"gas_to4_from4_waits", 3, 1, 1, 1, 4, conModo(1, 4), nulla(), false, false},
        Caso{"gas_to4_from2_waits", 3, 1, 1, 1, 4, conModo(1, 2), nulla(), false, false},
        Caso{"gas_to3_from0", 3, 1, 1, 0, 3, M0, scritto(0, 1), false, true},
        Caso{"gas_to3_from1", 3, 1, 1, 0, 3, conModo(0, 1), scritto(0, 2), true, true},
        Caso{"gas_to3_from4", 3, 1, 1, 0, 3, conModo(0, 4), scritto(0, 3), true, true},
        Caso{"gas_to3_already", 3, 1, 1, 0, 3, conModo(0, 3), nulla(), true, false},
        Caso{"gas_to3_from2_waits", 3, 1, 1, 0, 3, conModo(0, 2), nulla(), false, false},
        // On gas, group of injectors.
        Caso{"gas_group_started", 3, 1, 2, 3, 3, {0, 1, 4, 0, 0, 0, 0, 0}, {1, 2, 3, K, K, K, K, K}, false, true},
        Caso{"gas_group_advanced", 3, 1, 2, 2, 3, {1, 3, 0, 0, 0, 0, 0, 0}, {2, K, K, K, K, K, K, K}, true, true},
        Caso{"gas_group_all_there", 3, 1, 2, 2, 3, {3, 3, 0, 0, 0, 0, 0, 0}, nulla(), true, false},
        Caso{"gas_group_count0", 3, 1, 2, 0, 3, M0, nulla(), true, false},
        // Off gas (petrol, or key off).
        Caso{"petrol_off_from1", 0, 1, 1, 5, 0, conModo(5, 1), scritto(5, 0), true, true},
        Caso{"petrol_off_from3_finishes", 0, 1, 1, 5, 0, conModo(5, 3), nulla(), true, false},
        Caso{"petrol_to3_from0", 0, 1, 1, 5, 3, M0, scritto(5, 1), true, true},
        Caso{"petrol_to3_from3", 0, 1, 1, 5, 3, conModo(5, 3), nulla(), true, false},
        Caso{"petrol_group", 0, 1, 2, 3, 3, {0, 3, 0, 0, 0, 0, 0, 0}, {1, K, 1, K, K, K, K, K}, true, true},
        Caso{"petrol_group_count0_waits", 0, 1, 2, 0, 3, M0, nulla(), false, false},
        Caso{"petrol_to4_waits", 0, 1, 1, 1, 4, M0, nulla(), false, false},
        Caso{"other_state_key_on_waits", 1, 1, 1, 1, 3, M0, nulla(), false, false},
        Caso{"other_state_key_off_acts", 1, 0, 1, 1, 3, M0, scritto(1, 1), true, true},
        // Injector numbers outside the injectors drop the request.
        Caso{"index8_dropped", 3, 1, 1, 8, 4, M0, nulla(), true, false},
        Caso{"index200_dropped_off_gas", 0, 1, 1, 200, 0, M0, nulla(), true, false},
        Caso{"count9_dropped", 3, 1, 2, 9, 3, M0, nulla(), true, false},
        Caso{"group_off_index8_dropped", 3, 1, 2, 8, 0, M0, nulla(), true, false}),
    [](const auto& info) { return std::string(info.param.nome); });

// With eight cylinders and a count of 8 from all-zero modes, every slot must become 1. This shows
// the count reaches injector 7.
TEST(ModiIniettore, GroupOfEightReachesTheLastInjector)
{
    AzzeraRichiesteScrittura();
    Blk2 = {};
    Blk2.StatoAlim = 3;
    Blk3 = {};
    Blk3.Cilindri = 8;
    Blk3DaScrivere.Cilindri = 8;
    ModoInjRichiesta = 2;
    InjRichiesto = 8;
    ModoInjTarget = 3;
    GestioneModoIniettori();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Blk3DaScrivere.ModoInj[i], 1);
}

// The to-write cylinder count stays at its marker while block 3 reads 4. State 1 with the key on
// leaves the request untouched, as in other_state_key_on_waits, yet the delay must still reach
// 1.0.
TEST(ModiIniettore, PendingCylinderChangeArmsTheWriteOnEveryCall)
{
    AzzeraRichiesteScrittura(); // to-write Cilindri at its marker -1
    Blk2 = {};
    Blk2.StatoAlim = 1;
    DatiRT = {};
    DatiRT.Key = 1;
    Blk3 = {};
    Blk3.Cilindri = 4;
    RitardoScritturaBlk3 = 0.0;
    ModoInjRichiesta = 1;
    InjRichiesto = 0;
    ModoInjTarget = 3;
    GestioneModoIniettori(); // nothing to do in this state...
    EXPECT_EQ(ModoInjRichiesta, 1);
    EXPECT_EQ(RitardoScritturaBlk3, 1.0); // ...but the final step still arms
}

} // namespace
