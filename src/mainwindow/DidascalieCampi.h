#pragma once
// The settings of the parameter blocks by the captions the windows show for
// them: for each field of a block's to-write copy (by the names
// CampiDaScrivere gives), the control whose caption names it on the page or
// window where the installer edits it. The caption is taken from the same
// source that captions the control (the main window's own control, the
// Expert, injector and gas level windows' caption tables), so the two
// cannot drift apart.

#include <QString>
#include <QStringList>

#include <vector>

enum class FinestraCampo {
    Principale, // the main window's pages
    Expert,     // the Expert window
    Iniettori,  // the injector window
    Livello,    // the gas level sensor window
};

struct ControlloCampo {
    int blocco;          // 2, 3 or 5
    const char* campo;   // as CampiDaScrivere names it
    FinestraCampo finestra;
    const char* controllo; // the object name of the captioned control
};

// Every field a window edits, with its control.
const std::vector<ControlloCampo>& ControlliCampi();

// The caption of a field of block blocco, in the language in use; empty for
// a field no control names, or (on the main window's pages) while that
// window is not there.
QString DidascaliaCampo(int blocco, const QString& campo);

// The captions of the fields, each once, in the order given; fields without
// one are left out.
QStringList DidascalieCampi(int blocco, const QStringList& campi);
