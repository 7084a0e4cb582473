#pragma once
// How the firmware update window ended, and what a recovery flash is given:
// what the update window and the main window, which runs it, share.

#include "service/CancelloEcu.h"

#include <QString>

#include <optional>

// How the firmware update window ended.
enum class EsitoAggiornamento {
    NonAvviato,  // closed before anything was written to the ECU
    Completato,  // new firmware written and the configuration written back
    Interrotto,  // the update began (flash erased or written) and did not complete
    AltraEcu,    // another ECU than the one the settings belong to is connected:
                 // nothing of those settings was written; it is to be examined afresh
};

// What the update window leaves for the words the program says after it.
struct FineAggiornamento {
    // The settings file of the car the update was for: read from it before
    // its erase, or the one a recovery gave back ("" for the factory
    // settings or none).
    QString copieAuto;
    // What each other file the window saved holds, and a serial the ECU just
    // written no longer tells ("" nothing).
    QString nota;
};

// The program's words as it ends after an update that did not complete: the
// file of the car it was for, then what the window's other files hold.
QString TestoUscitaInterrotta(const FineAggiornamento& fine);

// What a recovery flash writes back and which record it closes.
struct PianoRecupero {
    // The settings file to write back; "" for the factory settings.
    QString copie;
    // The settings file whose "update in progress" record a verified recovery
    // closes; "" for none. Apart from copie: the installer may choose the
    // factory settings for the ECU a record names.
    QString record;
    // The serial of the ECU those settings or that record are for ("" for
    // test data that said nothing); none when nothing names one.
    std::optional<QString> matricola;
    // The installer answered for the ECU then on the line: what it said of
    // itself and the line's silence count when the question was shown. The
    // answer holds only while the line stays unbroken and that ECU says the
    // same.
    std::optional<ProvaEcu> prova;
};
