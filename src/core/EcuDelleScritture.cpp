/*
 * Keeps the number of the ECU whose values are held, and clears every write waiting for it once
 * another car is on the line. A line break sets EcuDaDecidere; StessaEcuSullaLinea or
 * AltraEcuSullaLinea then settles it.
 */
#include "core/EcuDelleScritture.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/Requests.h"
#include "core/ScrittureForse.h"

#include <initializer_list>

quint64 EcuDeiValori = 0;
bool EcuDaDecidere = false;
SlaveDato SlaveDallExpert;

namespace {

// Last number given out; it only grows, so no two cars share one.
quint64 ultimoNumero = 0;

} // namespace

void LineaInterrotta() { EcuDaDecidere = true; }

void StessaEcuSullaLinea() { EcuDaDecidere = false; }

bool ScrittureDellEcuInSospeso()
{
    for (int id : {3, 5, 2})
        if (ModificaBloccoInSospeso(id))
            return true;
    return RitardoScritturaTabCorr > 0 || ModoInjRichiesta != 0 || RichiestaCambioStatoEcu
           || RichiestaCommutazione != 0 || RichiestaCancPuntiBnz || RichiestaCancPuntiGas;
}

void AltraEcuSullaLinea()
{
    ScrittureForsePerAltraEcu(EcuDeiValori);
    for (int id : {3, 5, 2})
        ScartaModificaBlocco(id);
    if (RitardoScritturaTabCorr > 0) {
        RitardoScritturaTabCorr = 0;
        ModificheScartate |= ScritturaPendente::Tabella;
    }
    if (ModoInjRichiesta != 0) {
        ModoInjRichiesta = 0;
        // The injector index and target are cleared with the request, so GestioneModoIniettori
        // finds nothing pending.
        InjRichiesto = 0;
        ModoInjTarget = -1;
        NotaModificaScartata(3, {QStringLiteral("ModoInj")});
    }
    if (RichiestaCambioStatoEcu) {
        RichiestaCambioStatoEcu = false;
        NotaModificaScartata(2, {QStringLiteral("StatoEcu")});
    }
    if (RichiestaCommutazione != 0) {
        RichiestaCommutazione = 0;
        NotaModificaScartata(2, {QStringLiteral("RichiestaAlim")});
    }
    if (RichiestaCancPuntiBnz || RichiestaCancPuntiGas) {
        RichiestaCancPuntiBnz = RichiestaCancPuntiGas = false;
        ModificheScartate |= ScritturaPendente::CancPunti;
    }
    // Pre-increment: the first car accepted gets 1, leaving 0 for no ECU yet.
    EcuDeiValori = ++ultimoNumero;
    EcuDaDecidere = false;
}
