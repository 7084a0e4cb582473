/*
 * Remembers the car of the values when built, then lets a Yes write only while EcuDeiValori still
 * names that car.
 */
#include "requests/DomandaPerEcu.h"

#include "core/EcuDelleScritture.h"
#include "link/ClsComm.h"

DomandaPerEcu::DomandaPerEcu(SenzaEcu senza) : ecu_(EcuDeiValori), senza_(senza) {}

MsgResult DomandaPerEcu::Chiedi(const QString& testo, const QString& titolo, MsgIcon icona, MsgButtons pulsanti) const
{
    const MsgResult r = MostraMessaggio(testo, titolo, icona, pulsanti);
    if (ObjComm)
        ObjComm->LoadWDogSend();
    return r;
}

bool DomandaPerEcu::PerEcuChiesta() const
{
    // With no car at the start (ecu_ 0), PerLaPrima accepts any car now on the line, while
    // PerNessuna accepts only if EcuDeiValori is still 0.
    if (ecu_ == 0 && senza_ == SenzaEcu::PerLaPrima)
        return true;
    return ecu_ == EcuDeiValori;
}

bool DomandaPerEcu::Vale(bool scelta, const std::function<void()>& scarta) const
{
    if (!scelta)
        return false;
    if (PerEcuChiesta())
        return true;
    // Reached only for a Yes whose car has changed; a No never calls scarta.
    if (scarta)
        scarta();
    return false;
}

bool DomandaPerEcu::Si(const QString& testo, const QString& titolo, MsgIcon icona,
                       const std::function<void()>& scarta) const
{
    return Vale(Chiedi(testo, titolo, icona, MsgButtons::YesNo) == MsgResult::Yes, scarta);
}
