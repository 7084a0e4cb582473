#pragma once
// Start-up: fills the program-wide state in a fixed order, then shows the main
// window and starts its first two timers through the hook the window library
// installs. From then on the program runs from timer and user events.

#include <QString>

#include <functional>

// Shows the main window without waiting (its load runs to the end first),
// then enables its Timer1 and Timer2. Installed by the main window library.
extern std::function<void()> MostraFinestraPrincipale;

// Chooses the language of the program's own texts from the dictionary just
// loaded, so that what the settings files' readers say at start-up is said
// in it. Installed by the main window library; empty: English.
extern std::function<void()> ScegliLinguaAvvio;

// The start routine. cartellaProgramma is the folder that holds the running
// program (<root>/BIN); the installation root is its parent.
void Main(const QString& cartellaProgramma);

// Steps of Main before the main window is shown (for callers that show the
// window themselves).
void PreparaStatoProgramma(const QString& cartellaProgramma);
