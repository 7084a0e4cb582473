#include "requests/CorrectionTableEcu.h"

#include "core/CorrectionTable.h"
#include "core/EcuDelleScritture.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "util/GlobFunct.h"

#include <algorithm>

TabellaEcuConosciuta TabCorrezioneConosciuta;
bool ModelloDallaEcu = false;

bool ModelloInAttesa()
{
    return ObjComm && ObjComm->ComState != ComFermo && !ModelloDallaEcu;
}

namespace {

// A saved copy being given back owns the table: how many restores are under
// way, and how many began (a write that sees either move stops).
int restituzioniInCorso = 0;
quint64 restituzioniIniziate = 0;

EsitoScritturaTabella ultimaScrittura;

bool InviaTabella(ClsComm& Comm, const QByteArray& msg)
{
    const bool ok = InviaAttendi(Comm, msg);
    return ok && !Comm.WDogPresente;
}

// A chunk that failed went out without its answer (or with one the link
// did not trust): the car may have taken it.
bool ChunkForse(bool risposto)
{
    return risposto || UltimoEsitoInvio().esito == EsitoInvio::Forse;
}

} // namespace

bool LeggiTabellaCorrezione(ClsComm& Comm)
{
    for (int s = 0; s < NumVociTabCorr; s += NumVociBloccoTabCorr) {
        QByteArray dati;
        dati.append(char(s));
        dati.append(char(NumVociBloccoTabCorr));
        if (!InviaTabella(Comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_TBL_COR, dati)))
            return false;
        // A chunk that came back short is a failed read: the entries it should
        // have carried are not known.
        const QByteArray risposta = EstraiCodaRisposte();
        if (!DecodificaBloccoTabCorr(TabCorrezioneEcu, s, risposta))
            return false;
        TabCorrezioneConosciuta.Letto(s, risposta);
    }
    return true;
}


namespace {

// A restore under way, or one begun since the count was inizio.
bool Superata(quint64 inizio) { return restituzioniInCorso > 0 || restituzioniIniziate != inizio; }

// The four chunks; a write that is not a restore (inizio given) stops before
// a chunk once a restore has taken the table over.
bool ScriviChunk(ClsComm& Comm, const TabellaCorrezione& Tabella, const quint64* inizio, int* presi = nullptr,
                 bool* forse = nullptr)
{
    if (presi)
        *presi = 0;
    if (forse)
        *forse = false;
    for (int s = 0; s < NumVociTabCorr; s += NumVociBloccoTabCorr) {
        if (inizio && Superata(*inizio))
            return false;
        QByteArray dati;
        dati.append(char(s));
        dati.append(char(NumVociBloccoTabCorr));
        const QByteArray blocco = CodificaBloccoTabCorr(Tabella, s);
        dati.append(blocco);
        TabCorrezioneConosciuta.Inviato(s, blocco);
        const bool risposto = InviaAttendi(Comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_WRT_TBL_COR, dati));
        if (!risposto || Comm.WDogPresente) {
            if (forse)
                *forse = ChunkForse(risposto);
            return false;
        }
        if (presi)
            ++*presi;
    }
    return true;
}

} // namespace

bool ScriviTabellaCorrezione(ClsComm& Comm)
{
    EsitoScritturaTabella e{EcuDeiValori, TabCorrezione, 0, false};
    const quint64 inizio = restituzioniIniziate;
    const bool ok = ScriviChunk(Comm, e.tabella, &inizio, &e.prese, &e.forse);
    ultimaScrittura = e;
    return ok;
}

const EsitoScritturaTabella& UltimaScritturaTabella() { return ultimaScrittura; }

void ImpostaUltimaScritturaTabella(const EsitoScritturaTabella& esito) { ultimaScrittura = esito; }

bool ScriviTabellaCorrezione(ClsComm& Comm, const TabellaCorrezione& Tabella, int* chunkPresi)
{
    const quint64 inizio = restituzioniIniziate;
    return ScriviChunk(Comm, Tabella, &inizio, chunkPresi);
}

bool TabellaInRestituzione() { return restituzioniInCorso > 0; }

namespace {

constexpr int TentativiTabCorr = 3;
constexpr double PausaTentativoUs = 250000.0;

// A write is tried again only on the connection it began on: the ECU found
// after a reconnection has had nothing of its table read yet.
template <typename Trasferimento>
bool ConTentativi(ClsComm& Comm, Trasferimento trasferimento, bool soloSuQuestaConnessione = false)
{
    const quint64 connessione = TabCorrezioneConosciuta.Connessione();
    for (int tentativo = 1; tentativo <= TentativiTabCorr; ++tentativo) {
        if (soloSuQuestaConnessione && TabCorrezioneConosciuta.Connessione() != connessione)
            return false;
        if (trasferimento(Comm))
            return true;
        if (tentativo < TentativiTabCorr)
            AttesaMicrosecondi(PausaTentativoUs);
    }
    return false;
}

} // namespace

bool AggiornaTabellaCorrezione(ClsComm& Comm)
{
    // A saved copy given back meanwhile decides what the ECU holds: this
    // write has nothing more to do, and what it began is overwritten whole.
    const quint64 restituzioni = restituzioniIniziate;
    const auto superata = [restituzioni] { return Superata(restituzioni); };
    ultimaScrittura = {EcuDeiValori, TabCorrezione, 0, false};
    const quint64 connessione = TabCorrezioneConosciuta.Connessione();
    if (superata())
        return true;
    const TabellaCorrezione copia = TabCorrezione;
    bool esito = false;
    // What the car took of it over the tries: the parts acknowledged, and
    // the farthest part that went out without its answer.
    EsitoScritturaTabella parti{EcuDeiValori, copia, 0, false};
    int giunte = 0;
    // Every try stops once a restore has begun since this write did.
    const auto scrivi = [restituzioni, &parti, &giunte](ClsComm& c) {
        int presi = 0;
        bool forse = false;
        const bool ok = ScriviChunk(c, TabCorrezione, &restituzioni, &presi, &forse);
        parti.prese = std::max(parti.prese, presi);
        giunte = std::max(giunte, presi + (forse ? 1 : 0));
        parti.forse = giunte > parti.prese;
        return ok;
    };
    const bool scritta = ConTentativi(Comm, scrivi, true);
    ultimaScrittura = parti;
    if (scritta) {
        if (superata())
            return true;
        esito = ConTentativi(Comm, LeggiTabellaCorrezione);
        if (!esito) {
            // Every chunk was acknowledged: the ECU holds what was written.
            TabCorrezione = copia;
            TabCorrezioneEcu = copia;
        }
    } else if (superata()) {
        return true;
    } else {
        // Some chunks may have reached the ECU and others not: its table is
        // not known any more. Keep the table in use as it was and ask the ECU
        // what it now holds, so that what is shown is what it has.
        TabCorrezione = copia;
        // Read on the connection the write began on, the table the car
        // holds may be the whole one.
        if (ConTentativi(Comm, LeggiTabellaCorrezione) && TabCorrezioneConosciuta.Connessione() == connessione
            && TabellaInChunk(TabCorrezioneEcu) == TabellaInChunk(copia))
            ultimaScrittura.prese = NumVociTabCorr / NumVociBloccoTabCorr; // every part reached it
    }
    if (VistaEsperto)
        SalvaTempi4(PercorsoTempi4());
    return esito;
}

bool RestituisciTabellaCorrezione(ClsComm& Comm, const TabellaCorrezione& Salvata, const std::function<bool()>& permesso)
{
    // Held here, apart from TabCorrezione, which the scheduler, the editor
    // and the line's rendering use meanwhile.
    const TabellaCorrezione copia = Salvata;
    ++restituzioniInCorso;
    ++restituzioniIniziate;
    const quint64 connessione = TabCorrezioneConosciuta.Connessione();
    bool scritta = false;
    for (int tentativo = 1; tentativo <= TentativiTabCorr && !scritta; ++tentativo) {
        if (TabCorrezioneConosciuta.Connessione() != connessione || (permesso && !permesso()))
            break;
        scritta = ScriviChunk(Comm, copia, nullptr);
        if (!scritta && tentativo < TentativiTabCorr)
            AttesaMicrosecondi(PausaTentativoUs);
    }
    // Read back whatever the writes did: what is shown is what the ECU holds.
    const bool letta = ConTentativi(Comm, LeggiTabellaCorrezione);
    --restituzioniInCorso;
    if (VistaEsperto)
        SalvaTempi4(PercorsoTempi4());
    return scritta && letta && TabellaInChunk(TabCorrezioneEcu) == TabellaInChunk(copia);
}
