#pragma once
// The configuration commands of the main window (File menu and Modeling page):
// choose and queue a configuration file for loading, queue the factory
// configuration, load a queued file into the ECU, and save the current
// configuration. The window supplies its dialogs and refreshes as small
// callbacks; an empty callback is skipped.
//
// Click handlers never load: they queue the path in FileConfigInAttesa, and
// the main scheduler (online) or the link pump (offline) hands it to
// ApriConfigurazione.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>

struct AzioniConfigurazione {
    // Stops (false) and starts again (true) the main scheduler timer.
    std::function<void(bool)> abilitaTimer2;
    // Brings the cylinder-dependent controls in line with Blk3.
    std::function<void()> cambiaCilindri;
    // Redraws the model line and its points after NormalizzaTabellaCorrezione
    // (PlottaLineaRifMod, PlottaMatricePuntiMod(false), AggiornaStatoPuntoMod).
    std::function<void()> ridisegnaModello;
    // Sets the window caption to TitoloApplicazione.
    std::function<void()> aggiornaTitolo;
    // The open and save dialogs: file name "", folder PathRoot, filter
    // FiltroFileConfigurazione (core/ConfigFiles.h), index 1. The chosen
    // path, "" when cancelled.
    std::function<QString()> dialogoApri;
    std::function<QString()> dialogoSalva;
};

// A configuration file in the queue (FileConfigInAttesa) is for the ECU whose
// values the program held as its dialog or question opened
// (core/EcuDelleScritture.h): one queued before any ECU was accepted goes to
// the first one. quando: when it was queued. attesa: it waited (queued while
// no ECU was accepted, or a try of it was cut short), so that once written
// the installer is told when and into which ECU.
struct ConfigurazioneInCoda {
    QString file;
    quint64 ecu = 0;
    QDateTime quando;
    bool attesa = false;
};
// The record of the file queued now (file "" when none is); a file queued
// otherwise than by the commands below is taken as queued now.
const ConfigurazioneInCoda& CodaConfigurazione();
// Another car is on the line (before it gets its number): a file queued for
// the car before leaves the queue, kept for the window to name
// (ScritturaPendente::Configurazione, ConfigurazioneScartata), and so does
// the gas its failed tries owed that car. A file queued before any ECU was
// accepted stays, for this one.
void ConfigurazionePerAltraEcu();
// What the last try of the file dropped that way got into the car before
// (UltimeScrittureConfigurazione as it stood, requests/ConfigFilesEcu.h),
// for the window to name with it. Takes it (and clears it); empty when
// nothing of it went out.
struct ScrittureConfigurazione;
ScrittureConfigurazione PrendiScrittureConfigurazioneScartata();

// Lets pending events run, shows the open dialog, then restarts the link's
// reply deadline (the time in the dialog does not count against a reply).
QString ScegliFileConfigurazione(const AzioniConfigurazione& azioni);

// "Load configuration": when nothing is queued, queues the chosen file (a
// cancelled dialog queues nothing; a file that cannot be read, missing
// included, queues nothing and is said in a box with the reason). A file
// chosen while another car came on the line is not queued: the dialog was
// opened for the car before (it is named as dropped).
void ComandoCaricaConfigurazione(const AzioniConfigurazione& azioni);
// "Reset All": when nothing is queued, queues LNG/Default.Xar, which
// replaces the ECU's whole configuration. It asks first (MsgConfigFabbrica,
// Yes/No; No queues nothing), then offers to save the current configuration
// (MsgSalvaPrimaDiFabbrica, Yes/No/Cancel: Yes saves through the save
// command and queues only when the file was written, No queues without
// saving, Cancel queues nothing). A missing file is reported in a box before
// any question and nothing is queued. The answers hold only for the ECU they
// were asked about: when another car came on the line meanwhile nothing is
// queued (it is named as dropped).
void ComandoConfigurazioneDefault(const AzioniConfigurazione& azioni);
// "Save configuration": save dialog, then SalvaFileConfigurazione and the
// caption; a cancelled dialog does nothing. True when the file was written.
bool ComandoSalvaConfigurazione(const AzioniConfigurazione& azioni);

// Loads a configuration into the ECU with the main scheduler stopped: a
// running engine is switched to petrol for the load (and back to gas when it
// succeeded), the file is loaded and written, the correction table read
// back, the model redrawn and the ECU's flash saved; the blocks are read
// again afterwards (LetturaIniziale). True when the file was loaded, written,
// read back and saved. While the link is stopped nothing is sent, the
// current copies and the model show the file, and the result is false.
// A damaged file is reported once and taken out of FileConfigInAttesa, so
// that it is not tried again; a missing file stays queued.
// A missing file is reported likewise and taken out of the queue. When the
// load switched an ECU that ran on gas to petrol and then failed, gas is
// owed: the tries that follow run on petrol, and gas is asked for once,
// through the scheduler's block-2 write, when no try follows (the file left
// the queue, the link is stopped, or ServiConfigurazioneInAttesa gives the
// load up), so the fuel does not flip at every try and a failed load does
// not leave the engine on petrol (going offline drops that request with
// every other pending write).
bool ApriConfigurazione(const QString& percorso, const AzioniConfigurazione& azioni);

// Loads that fail on the link are retried at each run of the scheduler's
// slot, this many times in a row at most.
constexpr int MaxTentativiCaricamento = 5;

// How a turn of the queue ended.
enum class EsitoCodaConfigurazione {
    Nessuna,     // nothing queued
    Caricata,    // loaded: the queue is empty
    DaRitentare, // the try failed; the file stays queued for the next run
    Uscita,      // the load took the file out of the queue (damaged, missing)
    Abbandonata, // given up: the queue is empty
};

// The main scheduler's turn at a queued configuration: with
// caricamentoInCorso raised it hands FileConfigInAttesa to apri; success
// clears the queue and the flag. A file that left the queue (damaged or
// missing) clears the flag as well. A try that the ECU refused
// (UltimeScrittureConfigurazione, requests/ConfigFilesEcu.h) is not
// repeated, nor one that fails once the program is closing (RichiestaUscita:
// nothing stays queued for a run that ends), and after
// MaxTentativiCaricamento failures in a row the load is given up as well: the gas a failed try owes is asked for, a box shows
// testoAbbandono() (MsgComunicazione without it), the queue and the flag are
// cleared. A failed try marks the queued file as having waited.
EsitoCodaConfigurazione ServiConfigurazioneInAttesa(bool& caricamentoInCorso,
                                                    const std::function<bool(const QString&)>& apri,
                                                    const std::function<QString()>& testoAbbandono = {});
