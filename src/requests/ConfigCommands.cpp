#include "requests/ConfigCommands.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/ConfigFiles.h"
#include "core/CorrectionTable.h"
#include "core/EcuDelleScritture.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/SendWait.h"
#include "requests/ConfigFilesEcu.h"
#include "requests/DomandaPerEcu.h"
#include "requests/Scheduler.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/MessageService.h"

#include <utility>

namespace {

template <class F, class... A>
void Chiama(const F& f, A&&... a)
{
    if (f)
        f(std::forward<A>(a)...);
}

QString Dialogo(const std::function<QString()>& dialogo)
{
    waiter().processOnce();
    const QString percorso = dialogo ? dialogo() : QString();
    if (ObjComm)
        ObjComm->LoadWDogSend();
    return percorso;
}

} // namespace

namespace {

ConfigurazioneInCoda g_coda;

// The file queued now, for ecu; it waits when no ECU accepted is on the line.
void Registra(const QString& file, quint64 ecu)
{
    g_coda = {file, ecu, QDateTime::currentDateTime(), !FirmwareVerificato || EcuDaDecidere};
}

// Kept for the window to name as dropped.
void Scarta(const QString& file)
{
    ConfigurazioneScartata = file;
    ModificheScartate |= ScritturaPendente::Configurazione;
}

// The file chosen as its dialog or question was shown goes into the queue,
// unless another car came on the line meanwhile: the choice was made for the
// car before, and is named as dropped.
void Accoda(const QString& file, const DomandaPerEcu& scelta)
{
    if (!scelta.Vale(true, [&file] { Scarta(file); }))
        return;
    FileConfigInAttesa = file;
    Registra(file, EcuDeiValori);
}

} // namespace

const ConfigurazioneInCoda& CodaConfigurazione()
{
    if (FileConfigInAttesa.isEmpty())
        g_coda = {};
    else if (g_coda.file != FileConfigInAttesa)
        Registra(FileConfigInAttesa, EcuDeiValori);
    return g_coda;
}

QString ScegliFileConfigurazione(const AzioniConfigurazione& azioni) { return Dialogo(azioni.dialogoApri); }

void ComandoCaricaConfigurazione(const AzioniConfigurazione& azioni)
{
    if (!FileConfigInAttesa.isEmpty())
        return;
    const DomandaPerEcu scelta(DomandaPerEcu::SenzaEcu::PerLaPrima);
    const QString file = ScegliFileConfigurazione(azioni);
    if (file.isEmpty())
        return; // cancelled
    if (!FileEsiste(file)) {
        // Chosen, but it cannot be read: said, and nothing is queued.
        SegnalaFileDanneggiato(file, PercheFileNonLeggibile(file));
        if (ObjComm)
            ObjComm->LoadWDogSend();
        return;
    }
    // (A load queued meanwhile, from a box left open, keeps its turn.)
    if (FileConfigInAttesa.isEmpty())
        Accoda(file, scelta);
}

namespace {
void FileMancante(const QString& percorso)
{
    MostraMessaggio(QStringLiteral("SISTEM ERROR\r\n\r\nFile: ") + percorso + QStringLiteral(" not found!"),
                    QStringLiteral("SYSTEM ERROR"), MsgIcon::Critical);
    if (ObjComm)
        ObjComm->LoadWDogSend();
}

// A failed load switched the ECU from gas to petrol: gas is owed to it once
// the load is over (it succeeded, or no try follows).
bool g_gasDaRidare = false;

// Asks for the gas that a failed load owes through the scheduler's block-2
// write, which goes out as soon as the link is back.
void RidaiGas()
{
    if (!g_gasDaRidare)
        return;
    g_gasDaRidare = false;
    Blk2DaScrivere.RichiestaAlim = 3;
    RitardoScritturaBlk2 = 1.0;
}

// Failed tries in a row of the queued file.
int g_tentativi = 0;
QString g_fileTentato;
// What the last try of a file dropped for another car got into the car before.
ScrittureConfigurazione g_scritteScartata;
} // namespace

void ComandoConfigurazioneDefault(const AzioniConfigurazione& azioni)
{
    if (!FileConfigInAttesa.isEmpty())
        return;
    const DomandaPerEcu domande(DomandaPerEcu::SenzaEcu::PerLaPrima);
    const QString percorso = PercorsoDefaultXar();
    if (!FileEsiste(percorso)) {
        FileMancante(percorso);
        return;
    }
    if (domande.Chiedi(MsgConfigFabbrica, TitoloApplicazione, MsgIcon::Question) != MsgResult::Yes)
        return;
    switch (domande.Chiedi(MsgSalvaPrimaDiFabbrica, TitoloApplicazione, MsgIcon::Question, MsgButtons::YesNoCancel)) {
    case MsgResult::Yes:
        if (!ComandoSalvaConfigurazione(azioni))
            return; // not saved: the configuration stays as it is
        break;
    case MsgResult::No:
        break;
    default:
        return;
    }
    // A load queued meanwhile (from the File menu while a box was open) keeps its turn.
    if (FileConfigInAttesa.isEmpty())
        Accoda(percorso, domande);
}

void ConfigurazionePerAltraEcu()
{
    if (EcuDeiValori == 0)
        return; // no car before: a file queued now is for this one
    if (g_gasDaRidare) {
        g_gasDaRidare = false;
        NotaModificaScartata(2, {QStringLiteral("RichiestaAlim")});
    }
    if (FileConfigInAttesa.isEmpty())
        return;
    // Its last try may have left part of it in the car before.
    if (g_fileTentato == FileConfigInAttesa && UltimeScrittureConfigurazione.Inviata()
        && UltimeScrittureConfigurazione.ecu == EcuDeiValori)
        g_scritteScartata = UltimeScrittureConfigurazione;
    Scarta(FileConfigInAttesa);
    FileConfigInAttesa.clear();
    g_coda = {};
    g_fileTentato.clear();
}

ScrittureConfigurazione PrendiScrittureConfigurazioneScartata()
{
    ScrittureConfigurazione s;
    std::swap(s, g_scritteScartata);
    return s;
}

EsitoCodaConfigurazione ServiConfigurazioneInAttesa(bool& caricamentoInCorso,
                                                    const std::function<bool(const QString&)>& apri,
                                                    const std::function<QString()>& testoAbbandono)
{
    if (FileConfigInAttesa.isEmpty())
        return EsitoCodaConfigurazione::Nessuna;
    CodaConfigurazione(); // a file queued otherwise is recorded as queued now
    const QString file = FileConfigInAttesa;
    if (file != g_fileTentato) {
        g_fileTentato = file;
        g_tentativi = 0;
    }
    caricamentoInCorso = true;
    UltimeScrittureConfigurazione = {};
    if (apri && apri(file)) {
        FileConfigInAttesa.clear();
        caricamentoInCorso = false;
        g_fileTentato.clear();
        return EsitoCodaConfigurazione::Caricata;
    }
    if (FileConfigInAttesa != file) { // taken out of the queue by the load itself
        caricamentoInCorso = false;
        g_fileTentato.clear();
        RidaiGas();
        return EsitoCodaConfigurazione::Uscita;
    }
    g_coda.attesa = true;
    // A write the ECU refused is its answer: trying the file again would
    // write the same blocks again and meet the same refusal. A program that
    // closes makes no next try: the queue ends with it.
    if (++g_tentativi < MaxTentativiCaricamento && !UltimeScrittureConfigurazione.rifiutata && !RichiestaUscita)
        return EsitoCodaConfigurazione::DaRitentare; // the next try runs on petrol as well
    FileConfigInAttesa.clear();
    caricamentoInCorso = false;
    g_fileTentato.clear();
    RidaiGas();
    MostraMessaggio(testoAbbandono ? testoAbbandono() : MsgComunicazione, TitoloApplicazione, MsgIcon::Warning);
    if (ObjComm)
        ObjComm->LoadWDogSend();
    return EsitoCodaConfigurazione::Abbandonata;
}

bool ComandoSalvaConfigurazione(const AzioniConfigurazione& azioni)
{
    const QString percorso = Dialogo(azioni.dialogoSalva);
    if (percorso.isEmpty())
        return false;
    const bool salvato = SalvaFileConfigurazione(percorso);
    Chiama(azioni.aggiornaTitolo);
    return salvato;
}

bool ApriConfigurazione(const QString& percorso, const AzioniConfigurazione& azioni)
{
    if (ObjComm == nullptr)
        return false;
    ClsComm& comm = *ObjComm;
    Chiama(azioni.abilitaTimer2, false);

    // Stopped, the link sends nothing at all.
    const bool offline = comm.ComState == ComFermo;
    // An earlier try left the ECU on petrol with gas owed: this one runs on
    // petrol too, and gives the gas back when it is the last.
    bool eraGas = g_gasDaRidare;
    g_gasDaRidare = false;
    const QString file = percorso; // percorso may be the queue itself
    // A file that cannot be loaded changes nothing, the fuel included: its
    // load only reports it.
    if (!offline && Blk2.StatoAlim == 3 && FileConfigurazioneIntegro(file, CilindriDefaultXar(file, comm))) {
        ProceduraBlocco2(); // asks for petrol
        eraGas = true;
    }

    const EsitoCaricamento esito = CaricaConfigurazione(file, comm);
    bool risultato = esito == EsitoCaricamento::Riuscito;
    // A damaged file has been reported once; trying it again at every run of
    // the scheduler would only repeat the box. A missing one never appears.
    if (esito == EsitoCaricamento::FileMancante)
        FileMancante(file);
    if ((esito == EsitoCaricamento::FileDanneggiato || esito == EsitoCaricamento::FileMancante)
        && FileConfigInAttesa == file)
        FileConfigInAttesa.clear();

    if (offline)
        Chiama(azioni.cambiaCilindri);
    if (risultato)
        risultato = EseguiLetturaTabella(comm);
    if (offline || risultato) {
        NormalizzaTabellaCorrezione();
        Chiama(azioni.ridisegnaModello);
    }
    if (risultato)
        risultato = InviaSalvaFlash(comm);
    if (!risultato && esito == EsitoCaricamento::Riuscito) {
        // Every part was written; it was not read back or not saved.
        UltimeScrittureConfigurazione.nonSalvata = true;
        UltimeScrittureConfigurazione.rifiutata = UltimaRichiestaRifiutata();
    }
    if (risultato && eraGas) {
        ProceduraBlocco2(); // back to gas
    } else if (eraGas) {
        // The load failed: gas is owed. Asked for now when no try of this
        // file follows (it left the queue, or the link is stopped); otherwise
        // after the last try, so that the fuel does not flip at every try.
        g_gasDaRidare = true;
        if (offline || FileConfigInAttesa != file)
            RidaiGas();
    }

    Chiama(azioni.aggiornaTitolo);
    Chiama(azioni.abilitaTimer2, true);
    LetturaIniziale = true;
    return risultato;
}
