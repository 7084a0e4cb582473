/*
 * Carries out the configuration commands: it picks, queues, saves and loads configuration files
 * around the caller's optional UI callbacks. Load commands only put a path in FileConfigInAttesa,
 * and only when nothing is queued yet; ApriConfigurazione later does the actual load. During a
 * load, timer 2 is off. The steps are chained so that each runs only after the previous one
 * succeeded.
 */
#include "core/ConfigCommands.h"

#include "core/Clock.h"
#include "core/ConfigFiles.h"
#include "core/CorrectionTable.h"
#include "core/GlobFunct.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/Scheduler.h"
#include "link/ClsComm.h"

namespace {

// Runs the callback only when it is set, so any action the caller leaves empty is skipped.
template <class F, class... A>
void Chiama(const F& f, A&&... a)
{
    if (f)
        f(std::forward<A>(a)...);
}

QString Dialogo(const std::function<QString()>& dialogo)
{
    // Pending waiter work runs once before the dialog, and LoadWDogSend on the link runs after it
    // returns. With no dialog set, the result is an empty path.
    waiter().processOnce();
    const QString percorso = dialogo ? dialogo() : QString();
    if (ObjComm)
        ObjComm->LoadWDogSend();
    return percorso;
}

} // namespace

QString ScegliFileConfigurazione(const AzioniConfigurazione& azioni) { return Dialogo(azioni.dialogoApri); }

void ComandoCaricaConfigurazione(const AzioniConfigurazione& azioni)
{
    // A file that is already queued stays queued. A chosen path is kept only when FileEsiste
    // accepts it.
    if (!FileConfigInAttesa.isEmpty())
        return;
    FileConfigInAttesa = ScegliFileConfigurazione(azioni);
    if (!FileEsiste(FileConfigInAttesa))
        FileConfigInAttesa.clear();
}

void ComandoConfigurazioneDefault()
{
    if (FileConfigInAttesa.isEmpty())
        FileConfigInAttesa = PercorsoDefaultXar();
}

void ComandoSalvaConfigurazione(const AzioniConfigurazione& azioni)
{
    const QString percorso = Dialogo(azioni.dialogoSalva);
    if (percorso.isEmpty())
        return;
    SalvaFileConfigurazione(percorso);
    Chiama(azioni.aggiornaTitolo);
}

bool ApriConfigurazione(const QString& percorso, const AzioniConfigurazione& azioni)
{
    if (ObjComm == nullptr)
        return false;
    ClsComm& comm = *ObjComm;
    // Timer 2 stays off for the whole load and is switched back on at every exit past the
    // null-link check.
    Chiama(azioni.abilitaTimer2, false);

    // Stopped, the link sends nothing at all.
    const bool offline = comm.ComState == ComFermo;
    bool eraGas = false;
    if (!offline && Blk2.StatoAlim == 3) {
        ProceduraBlocco2(); // asks for petrol
        eraGas = true;
    }

    const QString file = percorso; // percorso may be the queue itself
    const EsitoCaricamento esito = CaricaConfigurazione(file, comm);
    bool risultato = esito == EsitoCaricamento::Riuscito;
    // A damaged file has been reported once; trying it again at every run of
    // the scheduler would only repeat the box.
    if (esito == EsitoCaricamento::FileDanneggiato && FileConfigInAttesa == file)
        FileConfigInAttesa.clear();

    // When offline, the cylinder callback runs whatever the load's outcome.
    if (offline)
        Chiama(azioni.cambiaCilindri);
    if (risultato)
        risultato = EseguiLetturaTabella(comm);
    // Offline, the table is normalized and the model redrawn even after a failed load. Online, the
    // flash save and the switch back to gas happen only after the table read succeeded.
    if (offline || risultato) {
        NormalizzaTabellaCorrezione();
        Chiama(azioni.ridisegnaModello);
    }
    if (risultato)
        risultato = InviaSalvaFlash(comm);
    if (risultato && eraGas)
        ProceduraBlocco2(); // back to gas

    Chiama(azioni.aggiornaTitolo);
    Chiama(azioni.abilitaTimer2, true);
    LetturaIniziale = true;
    return risultato;
}
