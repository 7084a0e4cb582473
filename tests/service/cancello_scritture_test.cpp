// Whether the ECU accepted on the line after a break is the car the waiting
// edits were made for: the rule alone, as a table, without a link.

#include "service/CancelloScritture.h"

#include <gtest/gtest.h>

namespace {

using Modo = RitrattoEcu::Modo;
using Prodotto = RitrattoEcu::Prodotto;
using V = VerdettoCancello;

// A running ECU of this product; its test data read (a serial, or "" for
// test data that say nothing), or not read at all.
RitrattoEcu Ecu(std::optional<QString> matricola, Modo modo = Modo::Funzionante, Prodotto prodotto = Prodotto::Questo)
{
    RitrattoEcu r;
    r.modo = modo;
    r.collaudoLetto = matricola.has_value();
    r.matricola = matricola.value_or(QString());
    r.prodotto = prodotto;
    r.codice = prodotto == Prodotto::Taciuto ? QString() : QStringLiteral("6W4410");
    return r;
}

TEST(CancelloScritture, ASerialDecidesABlankCarOnlyThroughTheLineOrTheInstaller)
{
    const QString a = "TQL16 0000123456";
    const QString b = "TQL16 0000654321";
    const QString vuota; // test data that say nothing
    constexpr uint32_t Prova = 7;  // the line's silence count when the car was shown
    constexpr uint32_t Rotta = 9;  // after a break
    const auto valori = [](const RitrattoEcu& r) { return std::optional(ProvaEcu{r, Prova}); };
    struct Riga {
        const char* nome;
        RitrattoEcu ora;
        uint32_t silenzi;
        std::optional<ProvaEcu> valori;
        V atteso;
    };
    const Riga righe[] = {
        {"the first ECU of the run", Ecu(a), Rotta, std::nullopt, V::AltraEcu},
        {"the same serial after a break", Ecu(a), Rotta, valori(Ecu(a)), V::Passa},
        {"another serial after a break", Ecu(b), Rotta, valori(Ecu(a)), V::AltraEcu},
        {"another serial on an unbroken line", Ecu(b), Prova, valori(Ecu(a)), V::AltraEcu},
        {"blank after a car that told a serial", Ecu(vuota), Rotta, valori(Ecu(a)), V::AltraEcu},
        {"blank after a car that told a serial, line unbroken", Ecu(vuota), Prova, valori(Ecu(a)), V::AltraEcu},
        {"a serial after a blank car", Ecu(a), Rotta, valori(Ecu(vuota)), V::AltraEcu},
        {"a serial after a blank car, line unbroken", Ecu(a), Prova, valori(Ecu(vuota)), V::AltraEcu},
        {"blank after blank, line unbroken", Ecu(vuota), Prova, valori(Ecu(vuota)), V::Passa},
        {"blank after blank, after a break", Ecu(vuota), Rotta, valori(Ecu(vuota)), V::Chiedi},
        {"test data unread after a break", Ecu(std::nullopt), Rotta, valori(Ecu(a)), V::Chiedi},
        {"another product", Ecu(a, Modo::Funzionante, Prodotto::Altro), Rotta, valori(Ecu(a)), V::AltraEcu},
        {"in its boot loader", Ecu(a, Modo::BootLoader), Rotta, valori(Ecu(a)), V::AltraEcu},
    };
    for (const Riga& r : righe)
        EXPECT_EQ(DecidiEcuDeiValori(r.ora, r.silenzi, r.valori), r.atteso) << r.nome;
}

} // namespace
