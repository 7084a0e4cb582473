#pragma once
// Texts of the windows that the dictionary has no entry for, in each
// language the program knows by the name of its dictionary section (English
// for any other), and Qt's own translations (standard buttons, file dialogs)
// for the language chosen in the Language menu.

#include <QString>

enum class TestoProprio {
    FileEsistente,      // %1: file name; the save dialog's overwrite question
    LogNonApribile,     // %1: path of the traffic log that cannot be opened
    // Buttons of the Modeling and Map pages.
    Apri,
    Salva,
    AzzeraLinea,
    Ripristina,
    // The injector window's slider group.
    Sensibilita,
    // The calibration: a stop or a RUN the ECU did not answer.
    TaraNonInRun,
    TaraNonRipristinati, // %1: what the ECU did not get back (one of the four below)
    TaraMancanti352,
    TaraMancanti32,
    TaraMancanti52,
    TaraMancanti2,
    TaraInizioErr,       // no injector type chosen at the start
    // The Expert page's confirmations and its pressure sensor caption.
    ExpertAzzeraOre,
    ExpertInRun,
    ExpertInSlave,
    ExpertSensorePressione,
    ControllaCavoChiave, // what to check while no ECU answers
    // Firmware update and its recovery.
    AggCosaFare,            // hint after a communication failure
    AggZonaNonScritta,      // %1: zone address; the Retry/Cancel question
    AggCopieNonSalvate,     // %1: path, %2: why; the update stops before the ECU is touched
    AggRilettura,           // the bar's caption while the written zones are read back
    AggRiletturaRifiutata,  // the ECU refuses memory reads: acknowledgements only
    AggRiletturaDiversa,    // %1: zone address; what was read back differs from the file
    AggIdentitaDiversa,     // the identity after writing differs from the file's
    RecIdentita,            // recovery: the ECU answers no usable identity
    RecProgrammazione,      // recovery: the ECU is in its programming or flash-write state
    RecInSospeso,           // %1: saved on; recovery: the record of an unfinished update names this ECU
    RecCopieProprie,        // %1: serial, %2: saved on, %3: file; its own settings will be written back
    RecCopieDaConfermare,   // %1: serial, %2: saved on, %3: file; settings of an ECU that cannot be named
    RecFabbrica,            // the car's own settings are missing: factory values replace them
    RecDomanda,             // write the firmware again? No ends the program
    RecUscita,              // a recovery left without completing: the program ends
    UscitaNonAggiornata,    // an older ECU left without the update: the program ends
    UscitaInterrotta,       // %1: settings file; an update that did not complete: the program ends
    // Who is connected, in the update window.
    AggCopieIlleggibili,    // %1: file; the recovery's settings file went bad: nothing written
    AggRiletturaMancata,    // %1: zone address; no good answer to its read-back
    AggNonVerificato,       // the final message when the ECU refused the read-back
    AggSenzaMatricola,      // how a serial that says nothing is shown
    AggAltroProdotto,       // %1: its product, %2: its serial; never flashed
    AggCosaCopie,           // %1: file, %2: serial, %3: saved on; what a confirmation writes back
    AggCosaFabbrica,        // what a confirmation writes back: the factory settings
    AggConfermaEcu,         // %1: AggCosaCopie or AggCosaFabbrica; Yes/No
    AggAltraEcu,            // %1: its serial; another ECU before the erase: nothing written
    AggAltraEcuDopo,        // %1: its serial; another ECU after the flash: no settings written
    AggRecordResta,         // %1: file; the first ECU's settings and record stay
    AggEscRiesamina,        // Esc: the program looks at the connected ECU afresh
    // The start-up recovery question, in parts.
    RecSenzaMatricola,      // the ECU cannot tell its serial
    RecCopieDanneggiate,    // %1: file, %2: saved on; the saved settings cannot be read
    RecOpzioniConferma,     // Yes and No of the confirmation
    RecAnnullaFine,         // Cancel, for an ECU without sound firmware
    RecAnnullaProsegue,     // Cancel, for an ECU that runs its firmware
    RecOpzioniDanneggiate,  // Yes, No and Cancel for damaged settings
    RecSeNullaFine,         // nothing written: the program ends
    RecSeNullaProsegue,     // nothing written: the program goes on
    RecDomandaProsegue,     // RecDomanda for an ECU that runs its firmware
    // The close: edits the ECU did not acknowledge before the program closed.
    ChiusuraNonScritte,     // %1: what was not written (the names below, joined)
    ChiusuraBlocco3,
    ChiusuraBlocco5,
    ChiusuraBlocco2,
    ChiusuraTabella,
};

// Chooses the language of the texts below and of Qt's dialogs from the
// dictionary name of the language ("Italiano"; "English"). Qt's translations
// come from the system's Qt translation folder; when a language has none
// there, Qt's dialogs stay English.
void ImpostaLinguaTestiPropri(const QString& nomeLingua);

// The text in the chosen language.
QString TestoPropri(TestoProprio testo);

// The code of the chosen language ("it", "en").
QString CodiceLinguaTestiPropri();
