#pragma once
// How the firmware update window ended, and what a recovery flash is given:
// what the update window and the main window, which runs it, share.

#include <QString>

// How the firmware update window ended.
enum class EsitoAggiornamento {
    NonAvviato,  // closed before anything was written to the ECU
    Completato,  // new firmware written and the configuration written back
    Interrotto,  // the update began (flash erased or written) and did not complete
    AltraEcu,    // another ECU than the one the settings belong to is connected:
                 // nothing of those settings was written; it is to be examined afresh
};

// What a recovery flash writes back and which record it closes.
struct PianoRecupero {
    // The settings file to write back; "" for the factory settings.
    QString copie;
    // The settings file whose "update in progress" record a verified recovery
    // closes; "" for none. Apart from copie: the installer may choose the
    // factory settings for the ECU a record names.
    QString record;
    // The connected ECU was shown to be the one these settings and that
    // record belong to: by its serial, or by the installer's answer.
    bool accertata = false;
};
