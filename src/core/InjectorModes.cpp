#include "core/InjectorModes.h"

#include "core/Records.h"
#include "core/Requests.h"

namespace {

constexpr int NumIniettori = 8;

void Arma() { RitardoScritturaBlk3 = 1.0; }

void Termina()
{
    ModoInjRichiesta = 0;
    ModoInjTarget = -1;
}

void Scrivi(int n, uint8_t modo) { Blk3DaScrivere.ModoInj[n] = modo; }

// On gas (StatoAlim 3).
void PassoInGas(int n)
{
    const int target = ModoInjTarget;
    const int richiesta = ModoInjRichiesta;

    if (richiesta == 2 && target == 3) {
        // Group step: every injector below the count.
        enum { Vuoto, Avviato, Avanzato } segno = Vuoto;
        for (int i = 0; i < n; ++i) {
            switch (Blk3.ModoInj[i]) {
            case 0:
                Scrivi(i, 1);
                segno = Avviato;
                break;
            case 1:
                Scrivi(i, 2);
                if (segno != Avviato)
                    segno = Avanzato;
                break;
            case 4:
                Scrivi(i, 3);
                break;
            default:
                break;
            }
        }
        if (segno == Avviato) {
            Arma();
        } else if (segno == Avanzato) {
            Termina();
            Arma();
        } else {
            Termina();
        }
        return;
    }

    const uint8_t m = Blk3.ModoInj[n];
    switch (target) {
    case 0:
        if (m == 3 || m == 4) {
            Scrivi(n, 0);
            Termina();
            Arma();
        }
        break;
    case 4:
        if (m == 0) {
            Scrivi(n, 1);
            Arma();
        } else if (m == 1) {
            Scrivi(n, 2);
            Arma();
        } else if (m == 3) {
            Scrivi(n, 4);
            Termina();
            Arma();
        }
        break;
    case 3:
        if (richiesta != 1)
            break;
        if (m == 0) {
            Scrivi(n, 1);
            Arma();
        } else if (m == 1) {
            Scrivi(n, 2);
            Termina();
            Arma();
        } else if (m == 4) {
            Scrivi(n, 3);
            Termina();
            Arma();
        } else if (m == 3) {
            Termina();
        }
        break;
    default:
        break;
    }
}

// Not on gas: only with the engine on petrol or the key off.
void PassoNonInGas(int n)
{
    const int target = ModoInjTarget;
    const int richiesta = ModoInjRichiesta;

    if (target == 0) {
        if (Blk3.ModoInj[n] == 1) {
            Scrivi(n, 0);
            Arma();
        }
        Termina();
    } else if (target == 3 && richiesta == 1) {
        if (Blk3.ModoInj[n] == 0) {
            Scrivi(n, 1);
            Arma();
        }
        Termina();
    } else if (target == 3 && richiesta == 2) {
        for (int i = 0; i < n; ++i) {
            if (Blk3.ModoInj[i] == 0) {
                Scrivi(i, 1);
                Arma();
            }
        }
        Termina();
    }
}

} // namespace

void GestioneModoIniettori()
{
    const int n = InjRichiesto;
    const int richiesta = ModoInjRichiesta;
    // The injector index (request 1) or count (request 2) must address an
    // injector that exists; anything else is dropped.
    // A group request towards gas uses it as a count (0..8); every other
    // request uses it as an injector index (0..7).
    const bool gruppo = richiesta == 2 && ModoInjTarget == 3;
    const bool valido = gruppo ? n <= NumIniettori : n < NumIniettori;
    if (richiesta != 0 && !valido) {
        Termina();
    } else if (richiesta == 1 || richiesta == 2) {
        const uint8_t stato = Blk2.StatoAlim;
        if (stato == 3) {
            if (gruppo && n == 0)
                Termina();
            else
                PassoInGas(n);
        } else if (stato == 0 || DatiRT.Key == 0) {
            // A group request with no injectors waits (pending) off gas.
            if (!(gruppo && n == 0))
                PassoNonInGas(n);
        }
    }

    if (Blk3DaScrivere.Cilindri != Blk3.Cilindri)
        Arma();
}
