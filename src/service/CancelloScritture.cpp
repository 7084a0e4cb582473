#include "service/CancelloScritture.h"

VerdettoCancello DecidiEcuDeiValori(const RitrattoEcu& ora, uint32_t silenziOra, const std::optional<ProvaEcu>& valori)
{
    if (!valori)
        return VerdettoCancello::AltraEcu; // the first car on the line
    const RitrattoEcu& prima = valori->ritratto;
    // Test data read on both sides: one that tells a serial and one that
    // tells none are two cars.
    if (prima.collaudoLetto && ora.collaudoLetto && prima.matricola.isEmpty() != ora.matricola.isEmpty())
        return VerdettoCancello::AltraEcu;
    const std::optional<QString> matricola =
        prima.collaudoLetto ? std::optional<QString>(prima.matricola) : std::nullopt;
    // The car's writes go into a running car, as the calibration's do.
    const VerdettoCancello v = DecidiCancello(ora, silenziOra, valori, matricola, MomentoCancello::Taratura);
    // Test data not read after a break leave a calibration waiting for them;
    // the edits waiting for their car are the installer's to give or drop.
    if (v == VerdettoCancello::Muta && ora.modo == RitrattoEcu::Modo::Funzionante && !ora.altraPorta
        && !ora.collaudoLetto)
        return VerdettoCancello::Chiedi;
    return v;
}
