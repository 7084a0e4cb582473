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

#include <QString>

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

// Lets pending events run, shows the open dialog, then restarts the link's
// reply deadline (the time in the dialog does not count against a reply).
QString ScegliFileConfigurazione(const AzioniConfigurazione& azioni);

// "Load configuration": when nothing is queued, queues the chosen file (a
// cancelled dialog or a file that does not exist queues nothing).
void ComandoCaricaConfigurazione(const AzioniConfigurazione& azioni);
// "Reset All": when nothing is queued, queues LNG/Default.Xar, which
// replaces the ECU's whole configuration. It asks first (MsgConfigFabbrica,
// Yes/No; No queues nothing), then offers to save the current configuration
// (MsgSalvaPrimaDiFabbrica, Yes/No/Cancel: Yes saves through the save
// command and queues only when the file was written, No queues without
// saving, Cancel queues nothing). A missing file is reported in a box before
// any question and nothing is queued.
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

// The main scheduler's turn at a queued configuration: with
// caricamentoInCorso raised it hands FileConfigInAttesa to apri; success
// clears the queue and the flag. A file that left the queue (damaged or
// missing) clears the flag as well; after MaxTentativiCaricamento failures
// in a row the load is given up: the gas a failed try owes is asked for,
// MsgComunicazione is shown, the queue and the flag are cleared.
void ServiConfigurazioneInAttesa(bool& caricamentoInCorso, const std::function<bool(const QString&)>& apri);
