#pragma once
// How the firmware update window ended: what the update window gives the
// main window, which runs it.

// How the firmware update window ended.
enum class EsitoAggiornamento {
    NonAvviato,  // closed before anything was written to the ECU
    Completato,  // new firmware written and the configuration written back
    Interrotto,  // the update began (flash erased or written) and did not complete
};
