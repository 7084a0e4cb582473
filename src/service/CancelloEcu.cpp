/*
 * Implements the write gate. DecidiCancello takes its checks in a fixed order: a mute ECU or one
 * on another port first, then the rules of the moment, then a serial that says something, then an
 * unbroken line with concordant observations. Anything left becomes Chiedi. LineaContinua adds the
 * link's state and the ECU mode it last saw to the bare silence-count check of ContinuitaCancello.
 */
#include "service/CancelloEcu.h"

#include "link/ClsComm.h"

using Modo = RitrattoEcu::Modo;
using Prodotto = RitrattoEcu::Prodotto;
using Firmware = RitrattoEcu::Firmware;

bool RitrattiConcordi(const RitrattoEcu& prima, const RitrattoEcu& ora)
{
    // A mute observation tells no mode, so only two known modes that differ contradict: BootLoader
    // then Funzionante fails, Muta then Funzionante does not.
    if (prima.modo != Modo::Muta && ora.modo != Modo::Muta && prima.modo != ora.modo)
        return false;
    if (prima.collaudoLetto && ora.collaudoLetto && prima.matricola != ora.matricola)
        return false;
    // Product and code are compared only when both observations read them, and the code ignores
    // case: "ab1" and "AB1" agree.
    const bool prodotti = prima.prodotto != Prodotto::NonLetto && ora.prodotto != Prodotto::NonLetto;
    return !prodotti || (prima.prodotto == ora.prodotto && prima.codice.toUpper() == ora.codice.toUpper());
}

bool ContinuitaCancello(const std::optional<ProvaEcu>& prova, uint32_t silenziOra)
{
    // With no proof there is never continuity, and a single silence counted since the proof breaks
    // it.
    return prova && prova->silenzi == silenziOra;
}

bool LineaContinua(const std::optional<ProvaEcu>& prova, uint32_t silenziOra, uint8_t statoLink, uint8_t statoEcu)
{
    if (!ContinuitaCancello(prova, silenziOra))
        return false;
    // Any other link state means a request failed and the port is awaiting reopen.
    if (statoLink != ComPronto && statoLink != ComInvio && statoLink != ComAttesaRisposta)
        return false;
    const bool bootLoader = statoEcu == EcuPrg || statoEcu == EcuFlash;
    switch (prova->ritratto.modo) {
    case Modo::BootLoader:
        return bootLoader;
    case Modo::Funzionante:
        return !bootLoader;
    // A proof taken while the ECU was mute fixes no mode, so any ECU state is accepted.
    case Modo::Muta:
        break;
    }
    return true;
}

VerdettoCancello DecidiCancello(const RitrattoEcu& ora, uint32_t silenziOra, const std::optional<ProvaEcu>& prova,
                                const std::optional<QString>& matricolaInMano, MomentoCancello momento)
{
    // Checked before every moment's rules, so a mute ECU or one on another port can never pass.
    if (ora.modo == Modo::Muta || ora.altraPorta)
        return VerdettoCancello::Muta;
    switch (momento) {
    case MomentoCancello::Cancellazione:
        if (ora.prodotto == Prodotto::Altro)
            return VerdettoCancello::AltroProdotto;
        // Only an ECU that cannot run may be flashed without naming itself.
        if (ora.modo == Modo::Funzionante && ora.prodotto != Prodotto::Questo)
            return VerdettoCancello::ProdottoTaciuto;
        break;
    case MomentoCancello::Flash:
        if (ora.prodotto == Prodotto::Altro)
            return VerdettoCancello::AltroProdotto;
        // The erased ECU cannot run: one that does is another.
        if (ora.modo == Modo::Funzionante)
            return VerdettoCancello::AltraEcu;
        break;
    case MomentoCancello::Ripristino:
        if (ora.prodotto == Prodotto::Altro)
            return VerdettoCancello::AltroProdotto;
        if (ora.modo != Modo::Funzionante || ora.firmware != Firmware::ComeFile)
            return VerdettoCancello::FirmwareDiverso;
        break;
    case MomentoCancello::Taratura:
        if (ora.prodotto == Prodotto::Altro || ora.modo != Modo::Funzionante)
            return VerdettoCancello::AltraEcu;
        // A car that told its serial is never one that tells none: test data
        // that say nothing are another car's; test data not read leave it
        // undecided (unless the line stayed unbroken).
        if (matricolaInMano && !matricolaInMano->isEmpty() && ora.matricola.isEmpty()
            && !ContinuitaCancello(prova, silenziOra))
            return ora.collaudoLetto ? VerdettoCancello::AltraEcu : VerdettoCancello::Muta;
        break;
    }
    // The serial is checked before continuity, so a serial other than the one in hand gives
    // AltraEcu even over an unbroken line.
    if (!ora.matricola.isEmpty()) {
        // A serial that says something decides: the one in hand, or another ECU.
        if (matricolaInMano)
            return *matricolaInMano == ora.matricola ? VerdettoCancello::Passa : VerdettoCancello::AltraEcu;
        // With no serial in hand, the proof's serial decides, but only if the proof read test
        // data.
        if (prova && prova->ritratto.collaudoLetto && prova->ritratto.matricola != ora.matricola)
            return VerdettoCancello::AltraEcu;
    }
    if (ContinuitaCancello(prova, silenziOra))
        return RitrattiConcordi(prova->ritratto, ora) ? VerdettoCancello::Passa : VerdettoCancello::AltraEcu;
    return VerdettoCancello::Chiedi;
}
