#include "requests/CorrectionTableEcu.h"

#include "core/CorrectionTable.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "util/GlobFunct.h"

TabellaEcuConosciuta TabCorrezioneConosciuta;
bool ModelloDallaEcu = false;

bool ModelloInAttesa()
{
    return ObjComm && ObjComm->ComState != ComFermo && !ModelloDallaEcu;
}

namespace {

bool InviaTabella(ClsComm& Comm, const QByteArray& msg)
{
    const bool ok = InviaAttendi(Comm, msg);
    return ok && !Comm.WDogPresente;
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

bool ScriviTabellaCorrezione(ClsComm& Comm) { return ScriviTabellaCorrezione(Comm, TabCorrezione); }

bool ScriviTabellaCorrezione(ClsComm& Comm, const TabellaCorrezione& Tabella)
{
    for (int s = 0; s < NumVociTabCorr; s += NumVociBloccoTabCorr) {
        QByteArray dati;
        dati.append(char(s));
        dati.append(char(NumVociBloccoTabCorr));
        const QByteArray blocco = CodificaBloccoTabCorr(Tabella, s);
        dati.append(blocco);
        TabCorrezioneConosciuta.Inviato(s, blocco);
        if (!InviaTabella(Comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_WRT_TBL_COR, dati)))
            return false;
    }
    return true;
}

namespace {

constexpr int TentativiTabCorr = 3;
constexpr double PausaTentativoUs = 250000.0;

// A write is tried again only on the connection it began on: the ECU found
// after a reconnection has had nothing of its table read yet.
bool ConTentativi(ClsComm& Comm, bool (*trasferimento)(ClsComm&), bool soloSuQuestaConnessione = false)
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
    const TabellaCorrezione copia = TabCorrezione;
    bool esito = false;
    if (ConTentativi(Comm, ScriviTabellaCorrezione, true)) {
        esito = ConTentativi(Comm, LeggiTabellaCorrezione);
        if (!esito) {
            // Every chunk was acknowledged: the ECU holds what was written.
            TabCorrezione = copia;
            TabCorrezioneEcu = copia;
        }
    } else {
        // Some chunks may have reached the ECU and others not: its table is
        // not known any more. Keep the table in use as it was and ask the ECU
        // what it now holds, so that what is shown is what it has.
        TabCorrezione = copia;
        ConTentativi(Comm, LeggiTabellaCorrezione);
    }
    if (VistaEsperto)
        SalvaTempi4(PercorsoTempi4());
    return esito;
}
