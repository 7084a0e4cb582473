/*
 * Holds the program's own texts in each language it offers and sets which language TestoPropri
 * returns. Tabella gives each language a code, the two dictionary names that pick it and one UTF-8
 * string per TestoProprio value, and a compile-time check requires every string to be there.
 * ImpostaLinguaTestiPropri looks a name up and points g_lingua at its row. For a row other than
 * the first, it also installs two translators: one that answers the lower layers' texts from
 * TraduzioniSotto, and one loaded from Qt's qtbase translations. TestoPropri and
 * CodiceLinguaTestiPropri read g_lingua, so they follow the language set last, and they give
 * English until a call changes it.
 */
#include "service/TestiPropri.h"

#include "util/TestiTradotti.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <array>
#include <memory>

namespace {

// The count is one more than the value of RifiutoCancPuntiGas, so each row has a slot for every
// value from 0 up to it. A TestoProprio value passed to TestoPropri must not exceed it.
constexpr size_t NumTesti = size_t(TestoProprio::RifiutoCancPuntiGas) + 1;

// One row per language. The first row in Tabella is English, the fallback of cerca and the
// starting value of g_lingua.
struct TestiLingua {
    // Short language code: it forms the qtbase_ file name, selects the TraduzioniSotto entries and
    // is what CodiceLinguaTestiPropri returns.
    const char* codice;
    // cerca compares these names with the trimmed name, ignoring case. The array size fixes
    // exactly two names per language.
    std::array<const char*, 2> nomi;         // dictionary names that select it
    // Aggregate initialisation leaves any slot without a string null, which OgniTestoDato rejects,
    // and more strings than NumTesti fail to compile. Callers fill the %1, %2 … placeholders by
    // number with arg, so each language must keep the same placeholders as the English text at
    // that position.
    std::array<const char*, NumTesti> testi; // in TestoProprio order, UTF-8, every one given
};

// English comes first, then Italian. For a language other than English, ImpostaLinguaTestiPropri
// also loads qtbase_ plus its code from Qt's translations path, and takes the lower layers' texts
// from the TraduzioniSotto entries with its code. A new language needs all three: a full row here,
// that qtbase file and those entries. The last string of each row is the text of
// RifiutoCancPuntiGas.
constexpr TestiLingua Tabella[] = {
    {"en",
     {"English", "Inglese"},
     {"%1 already exists.\nReplace it?",
      "The traffic log %1 cannot be opened.\r\nThe program runs without a traffic log until it can be written; "
      "the status line says so meanwhile.",
      "Open",
      "Save",
      "Reset Line",
      "Reset",
      "Sensitivity",
      "The ECU did not answer: it could not be switched back to RUN.",
      "The ECU did not answer: not restored: %1.",
      "blocks 3 and 5, the correction table, block 2 (petrol), RUN",
      "block 3, the correction table, block 2 (petrol), RUN",
      "block 5, the correction table, block 2 (petrol), RUN",
      "block 2 (petrol), RUN",
      "TaraInizio_Err - Subscript out of range",
      "Clear both work-hour counters of the ECU?",
      "Put the ECU back in RUN?",
      "Switch the ECU to SLAVE? It stops driving the injectors on its own until it is put back in RUN.",
      "Pressure sensor",
      "The car the Expert page switched to SLAVE could not be put back in RUN: it was left in SLAVE (%1). At its "
      "next connection the program offers to put it back in RUN.",
      "The car the Expert page switched to SLAVE did not acknowledge every switch and could not be put back in "
      "RUN: it may be in SLAVE (%1). If it is, the program offers to put it back in RUN at its next connection.",
      "The ECU on the line is in SLAVE: it does not drive its injectors on its own until it is put back in RUN."
      "\r\nThe ECU on the line: %1.\r\n\r\nYes: put it back in RUN now.\r\nNo: leave it in SLAVE.\r\n\r\nPut it back "
      "in RUN now?",
      "Check the cable and the ignition key.",
      "COM%1 is in use by another program",
      "Check that the cable is plugged in and the ignition key is off, then press Next to try again.",
      "Zone %1 not written. RETRY TO TRY AGAIN, CANCEL TO ABANDON!",
      "The ECU's settings cannot be saved to %1:\r\n%2\r\n\r\nThe update stops: nothing was written to the ECU.",
      "Read Back",
      "The ECU does not allow its memory to be read back: the update relies on the ECU's acknowledgements.",
      "The zone %1 read back differs from the firmware file: the update has failed.",
      "The ECU's firmware identity after writing differs from the file's: the update has failed.",
      "The ECU is still in its programming state: an earlier firmware update did not complete.",
      "A firmware update of this ECU began on %1 and did not complete.",
      "The car's own settings (test data %1, saved on %2, file %3) will be written back.",
      "The car's own settings are not available: they will be replaced by the factory settings (LNG/Default.Xar).",
      "Write the firmware file into the ECU again?\r\n(No: nothing is written and the program ends.)",
      "The ECU still has no sound firmware: the program ends now. At the next start it offers to write the firmware again.",
      "The ECU's firmware is older than the firmware file and was not updated: the program ends now.",
      "The firmware update did not complete. The car's settings are saved in %1.\r\n"
      "The program ends now; at the next start it offers to write the firmware again and to give the car back its settings.",
      "The settings file %1 is damaged or missing: nothing was written to the ECU.",
      "The zone %1 could not be read back: the update has failed.",
      "The firmware was written and the car's settings given back, but the update is NOT VERIFIED: the ECU does not "
      "allow its memory to be read back, so the written firmware could not be compared with the file.",
      "none (blank or unreadable)",
      "The connected ECU is of another product (%1; test data %2): this firmware is not for it, and nothing was "
      "written to it.",
      "the settings saved in %1 (test data %2, saved on %3)",
      "the factory settings (LNG/Default.Xar)",
      "The connected ECU cannot be shown to be the one these settings are for.\r\n"
      "The ECU on the line: %1.\r\n"
      "To be written: %2.\r\n\r\n"
      "Is it the car these settings are for?\r\n"
      "%3\r\n"
      "No: write nothing.",
      "Another ECU is connected (test data: %1): it is not the ECU this update is for. Nothing was written to it.",
      "Another ECU is connected (test data: %1): it is not the ECU whose settings were saved. None of those settings were "
      "written to it.",
      "The settings of the ECU this update is for stay in %1, with the record of its unfinished update.",
      "Press Esc: the program then looks at the connected ECU afresh.",
      "Settings were saved before an unfinished update (file %1, %2), but the file is damaged: they cannot be "
      "written back.",
      "Cancel: write nothing; the program ends.",
      "Cancel: write nothing now; the program goes on with the ECU as it is, and this question comes again at the "
      "next start.",
      "Write the firmware file into the ECU again?\r\n(No: nothing is written now; the program goes on with the ECU "
      "as it is, the record stays, and this question comes again at the next start.)",
      "Settings were saved before an unfinished update (file %1, %2), but the file is missing: they cannot be "
      "written back.",
      "The ECU on the line: %1.",
      "Close this record? The file is kept, and nothing is written to the ECU.\r\n"
      "(No: the record stays, and this question comes again at the next start.)",
      "Records of saved settings stand: first those of firmware updates that have not given them back, then those "
      "of what a car held before other settings were written into it, each newest first. If one of them is this "
      "car's, choose it and press OK.",
      "%1 - saved on %2 - test data %3: write the firmware again and these settings",
      "%1 - %2 - test data %3 - %4: close this record; nothing is written",
      "%1 - %2 - test data %3 - %4: write the firmware again with the factory settings and close this record",
      "The factory settings (LNG/Default.Xar): write the firmware again; no record is closed: the records above "
      "stay offered at the next starts",
      "file damaged",
      "file missing",
      "unknown",
      "Waiting for the ECU to answer on %1...",
      "The firmware is being written. Do not unplug the cable and do not switch the ignition on.",
      "The line went silent while the firmware was written: the flash starts again from the erase, once it is "
      "known which ECU is connected.",
      "The line went silent: Retry first checks which ECU is connected, then writes the firmware again from the "
      "erase.",
      "cannot tell",
      "in its boot loader",
      "running its firmware",
      "test data: %1; product: %2; firmware: %3; %4",
      "the factory settings (LNG/Default.Xar), chosen for the record of %1",
      "The connected ECU runs its firmware but does not tell its product (%1): it is never erased, and nothing "
      "was written to it.",
      "Nothing was written: the connected ECU (%1) was not confirmed to be the car of these settings.",
      "The line went silent, or the connected ECU changed, while the question was open: the answer does not hold.",
      "Before its erase, the settings this ECU held were saved in %1.",
      "The record of the update of %1 could not be removed (%2): the next start will ask about it again.",
      "Yes: write the firmware again and these settings.\r\n"
      "No: close this record; nothing is written (the file is kept).\r\n"
      "Cancel: write nothing now; the program goes on with the ECU as it is, and this question comes again at the "
      "next start.",
      "The connected ECU (%1) does not carry the firmware just written: none of the settings were written to it.",
      "The ECU refused the zone: it answered with its error status.",
      "The link opened the port again after the refusal: Retry first checks which ECU is connected, then writes the "
      "firmware again from the erase.",
      "Yes: first save the settings it holds now (to a file with a record of its own, which stays until a recovery "
      "uses it or the installer closes it), then write these settings "
      "into it.",
      "Yes: erase it and write the firmware file, then these settings, into it.",
      "Yes: first save the settings it holds now (to a file with a record of its own, which stays until a recovery "
      "uses it or the installer closes it), then erase it and write the "
      "firmware file and these settings into it.",
      "Before other settings were written into this ECU on %1, the settings it held then were saved.",
      "%1 - saved on %2 - test data %3: close this record; nothing is written (the file is kept)",
      "The settings read back from the ECU differ from the settings file (%1): the update has failed.",
      "blocks %1",
      "correction table from entry %1",
      "The line went silent while the settings were written back: they are written again from the first, once it "
      "is known which ECU is connected.",
      "Before these settings were written into it, the settings this ECU held were saved in %1.",
      "The connected ECU is of another product (%1; test data %2): this firmware is not for it. It was seen only at "
      "the look before the write end: zones of this firmware may have been written into it meanwhile.",
      " (what a car held before other settings were written into it)",
      "block 2",
      "block 3",
      "the correction table",
      "block 5",
      "the test data",
      "its learned points and errors cleared",
      "the save into its flash",
      "perhaps %1",
      "Before a break of the line, the ECU this update is for took of these settings: %1.",
      "Before a break of the line, an ECU confirmed after it took of these settings: %1. The settings that ECU held "
      "before were saved in %2.",
      "Before a break of the line, an ECU confirmed after it, which held just these settings, took of them: %1.",
      "An ECU confirmed after a break of the line took none of these settings; the settings it held were saved in %1.",
      "The connected ECU (%1) was not confirmed to be the car of these settings: nothing more was written.",
      "The record of %1 stays: the ECU this update is for took only part of these settings, and the ECU that took "
      "them whole was confirmed by an answer only.",
      "A record of settings kept for this ECU on %1 is damaged: it does not say what they were kept for.",
      "Its settings (file %1, %2) are not offered from a damaged record.",
      "record damaged",
      "%1 of the correction table's 4 parts",
      "the correction table's part %1",
      "What this ECU held after the break, the state this update had left in it (erased, or partly written back), "
      "is kept in %1 as a file only, never offered as a car's settings.",
      "Before a break of the line, an ECU confirmed after it took of these settings: %1. What it held when it was "
      "confirmed, the state this update had left in it (erased, or partly written back), was kept in %2 as a file "
      "only: it is never offered as a car's settings.",
      "An ECU confirmed after a break of the line took none of these settings; what it held, the state this update "
      "had left in it (erased, or partly written back), was kept in %1 as a file only: it is never offered as a "
      "car's settings.",
      "The record of %1 stays: the ECU this update is for took every one of these settings before a break of the "
      "line, but they were not read back from it, and the ECU that then took them and read them back was confirmed "
      "by an answer only.",
      "The ECU just written stored the test data otherwise: it now tells %1, not %2. The record of these settings "
      "names %2: at the next start it is not offered to this ECU by its test data.",
      "The connected ECU (test data: %1) is the ECU just written: it took these settings and stored their test data "
      "otherwise, so that it no longer tells the ones they were saved with. Nothing more was written to it.",
      "What an ECU confirmed after a break of the line held before these settings were written into it is saved in "
      "%1, with a record of its own: the next start offers it as such.",
      "Before its erase, what this ECU held was the state an earlier update had left in it (erased, or partly "
      "written back): it is kept in %1 as a file only, never offered as a car's settings.",
      "The record of %1 stays while an older record of this car stands: the next start asks about both.",
      "The firmware update did not complete. What the car held was the state an earlier update had left in it "
      "(erased, or partly written back): it is kept in %1 as a file only, never offered as a car's settings.\r\n"
      "The program ends now; at the next start it offers to write the firmware again.",
      "%1 holds what an ECU confirmed after a break of the line held then: the state this update had left in it "
      "(erased, or partly written back). It is kept as a file and never offered as a car's settings.",
      "The ECU did not clear its errors",
      "%1 is not a recording.",
      "%1 cannot be read: %2",
      "Reading stopped at line %1: a value there is not a number.",
      "Cannot read %1: %2",
      "Cannot write %1: %2",
      "The file shown cannot be saved onto itself.",
      "The live traffic log cannot be replaced.",
      "The live traffic log could not be reopened.",
      "The traffic log could not be written (%1): the recording is incomplete and holds only its first %2 s. "
      "The live trace goes on, but what follows is not recorded.",
      " - INCOMPLETE RECORDING",
      "%1 is saved, but the recording is incomplete: the traffic log could not be written (%2), so it holds "
      "only its first %3 s.",
      "%1 holds no sample that can be read: every live-data reply in it is damaged or missing.",
      "In %1 the times run backwards at sample %2: the recording cannot be drawn in its order.",
      "Nothing can be recorded: the traffic log %1 cannot be written anew (%2). The live trace goes on, but none of "
      "it is kept or saved.",
      " - NOT RECORDED",
      "%1 is an incomplete recording: the traffic log could not be written (%2), so it holds only its first %3 s.",
      "There is no recording to save.",
      "Cylinders & Coils",
      "%1 has no %2 in its header: the default, %3, is used.",
      "%1 has %2 lines of the %3 in its header: the first, %4, is used.",
      "engine-speed factor ([K_gm])",
      "lambda factor ([K_Lambda])",
      "The cylinders or coils chosen change the engine-speed factor: the recording starts again with the new "
      "factor, so that it replays as shown.\r\n\r\n"
      "Save the part recorded before the change?\r\n"
      "(No: it is kept only in %1, until the next recording or change of cylinders replaces it.)",
      "The viewer's settings cannot be saved to %1: %2\r\n"
      "The file keeps the settings it held; the changes hold until the viewer is closed.",
      "Traffic log not written: %1",
      "The ECU did not confirm these edits before the program closed; they may not have been written: %1.",
      "block 3 (installation settings)",
      "block 5 (Expert options)",
      "block 2 (switches and work counters)",
      "correction table (model line)",
      "The ECU on the line does not hold the values these edits were made on (another ECU, or one changed "
      "meanwhile): they were not written and are dropped: %1. The pages show this ECU's own values.",
      "These edits were made for the ECU that was on the line before; the ECU on the line now does not hold the "
      "values they were made on, so they were not written to it and are dropped: %1.",
      "clear of the sampled points (Map page)",
      "configuration file %1",
      "These edits were made for the ECU that was on the line before (%2) and went out to it, but it did not "
      "answer every one of their writes: %1. They are not written into the ECU on the line now, and are dropped.",
      "These edits went out to the ECU (%2) before the program closed, but it did not answer every one of their "
      "writes: %1.",
      "%1 (the ECU: %2)",
      "configuration file %1, of which it took: %2",
      "The correction table of this ECU (%1) was written only in part before a break of the line (it took %2): it "
      "held parts of two tables. It has been written again whole, from the table it was being given, and read "
      "back; the Modeling page shows it.",
      "The correction table of this ECU (%1) was written only in part before a break of the line (it took %2): it "
      "holds parts of two tables. It could not be written again whole now: the Modeling page shows the table as "
      "the ECU holds it, and it is written again whole at the next connection of this ECU.",
      "These edits were made for the ECU that was on the line before and are still to be written: %1.\r\n\r\n"
      "Neither that ECU nor the one on the line now tells a serial in its test data, so the program cannot tell "
      "whether it is the same car.\r\nThe ECU on the line: %2.\r\n\r\nYes: it is the same car; the edits are "
      "written into it.\r\nNo: the edits are dropped and nothing is written.\r\n\r\nWrite the edits into the ECU "
      "on the line?",
      "Loading the configuration file %1 was cut short: %2.\r\nWritten into the ECU: %3.\r\nNot written: %4."
      "\r\n\r\nThe file stays queued: it is loaded again, into this car only, when its ECU answers.",
      "The configuration file %1 was not loaded whole: %2.\r\nWritten into the ECU: %3.\r\nNot written: %4."
      "\r\n\r\nThe load has been given up.",
      "The configuration file %1, chosen at %2, was written into the ECU at %3 and saved in it.\r\n"
      "The ECU on the line: %4.",
      "the ECU refused the write",
      "the ECU did not answer",
      "nothing",
      "the read-back and the save in the ECU's flash",
      "The calibration did not start: the ECU's own correction table and settings could not be saved in %1 "
      "(%2). Nothing was sent to the ECU.",
      "The ECU was left in calibration (SLAVE, with the calibration's correction table). Its own table and "
      "settings are kept in %1 and will be offered back at the next connection.",
      "A calibration left this ECU on %1 without giving it back its own correction table and settings: it may "
      "still be in SLAVE, with the calibration's table.\r\nThe ECU on the line: %2.\r\n\r\nYes writes back its "
      "correction table and blocks 3, 5 and 2 as they were before the calibration (saved in %3), then puts it "
      "in RUN.\r\nNo writes nothing: the question comes again at the next connection.\r\n\r\nWrite them back "
      "now?",
      "no serial in its test data; it says of itself: %1",
      "The ECU did not take back all of its own correction table and settings. They stay kept in %1 and will "
      "be offered again at the next connection.",
      "The ECU has its own correction table and blocks 3, 5 and 2 back, read back equal to what was saved in %1, "
      "and is in RUN. The record of those settings is closed.",
      "The line went silent while the question was open (the cable may have been moved to another ECU): nothing "
      "was written. The ECU's own settings stay kept in %1 and will be offered again at the next connection.",
      "What the ECU read back after the calibration's stop differs from its own correction table and settings "
      "as they were saved: they were not given back as they were. They stay kept in %1 and will be offered "
      "again at the next connection.",
      "The record of the settings kept in %1 could not be closed (%2). It still stands: its question at the "
      "next connection would write back settings older than what the ECU holds now; answer No to it.",
      "A calibration begun on %1 did not give this ECU back its own correction table and settings: they are "
      "kept in %2, and the ECU may still hold that calibration's table.\r\n\r\nYes: write them back now (the "
      "calibration does not start; press Start afterwards).\r\nNo: start the calibration from what the ECU "
      "holds now; once it is accepted, that older record is closed.\r\nCancel: do nothing.",
      "Status",
      "The ECU has its own correction table and settings back, read back as they were saved before the "
      "calibration.",
      "The line went silent during the calibration, and neither the ECU on the line nor the car the "
      "calibration started on tells a serial.\r\nThe ECU on the line: %1.\r\nThe calibration started on: "
      "%2.\r\n\r\nYes: it is that car: the calibration goes on with it, and its stop gives it back its own "
      "settings.\r\nNo: it is another car: nothing of the calibration is written into it, and the calibration "
      "ends.\r\n\r\nIs it the car the calibration started on?",
      "The ECU now on the line is not the car this calibration started on (%1): nothing of the calibration was "
      "written into it, and the calibration has ended.\r\n%3 Its own table and settings are kept in %2 and will be "
      "offered back when it is connected again.",
      "The car it started on was left in SLAVE, with the calibration's correction table.",
      "The car it started on was left in SLAVE while the stop gave it back its own correction table: part of its "
      "table may still be the calibration's.",
      "The car it started on was left in SLAVE, with its own correction table given back.",
      "The car it started on was asked to switch to SLAVE and did not acknowledge it: it may be in SLAVE.",
      "The car it started on was asked to return to RUN at the end of the stop and did not acknowledge it: it may "
      "still be in SLAVE.",
      "The car it started on was put back in RUN.",
      "The car it started on was not switched to SLAVE: nothing of the calibration was written into it either.",
      "The calibration did not start: the ECU on the line (%1) is not the one whose settings the program read "
      "(%2). Nothing was written to it. Press Start again once the program has read the ECU now on the line.",
      "Nothing was written: the ECU's own correction table and settings stay kept in %1 and will be offered again "
      "at the next connection and before a calibration starts.",
      "%1, its own settings kept in %2",
      "The ECU did not answer the clear: the next read of its errors shows whether they were cleared.",
      "The ECU did not answer the clear, but the next read shows its errors cleared.",
      "There is no port %1 on this computer.",
      "No USB interface cable is connected.",
      "the map sampling band (R.P.M.)",
      "The ECU refused %1 several times: it keeps what it held, and the program shows that. Do it again to try "
      "once more.",
      "the clear of its petrol samples",
      "the clear of its gas samples"}},
    {"it",
     {"Italiano", "Italian"},
     {"%1 esiste gi\u00e0.\nSostituirlo?",
      "Il registro del traffico %1 non pu\u00f2 essere aperto.\r\n"
      "Il programma funziona senza registro del traffico finch\u00e9 non potr\u00e0 scriverlo; "
      "nel frattempo la riga di stato lo indica.",
      "Apri",
      "Salva",
      "Azzera linea",
      "Ripristina",
      "Sensibilit\u00e0",
      "La centralina non ha risposto: non \u00e8 stato possibile riportarla in RUN.",
      "La centralina non ha risposto: non ripristinati: %1.",
      "blocchi 3 e 5, la tabella di correzione, il blocco 2 (benzina), RUN",
      "blocco 3, la tabella di correzione, il blocco 2 (benzina), RUN",
      "blocco 5, la tabella di correzione, il blocco 2 (benzina), RUN",
      "blocco 2 (benzina), RUN",
      "TaraInizio_Err - Indice non incluso nell'intervallo",
      "Azzerare entrambi i contatori delle ore di lavoro della centralina?",
      "Riportare la centralina in RUN?",
      "Portare la centralina in SLAVE? Smette di comandare da sola gli iniettori finch\u00e9 non viene "
      "riportata in RUN.",
      "Sensore pressione",
      "L'auto che la pagina Expert ha messo in SLAVE non ha potuto essere riportata in RUN: \u00e8 rimasta in "
      "SLAVE (%1). Alla sua prossima connessione il programma propone di riportarla in RUN.",
      "L'auto che la pagina Expert ha messo in SLAVE non ha confermato ogni cambio di stato e non ha potuto "
      "essere riportata in RUN: pu\u00f2 essere in SLAVE (%1). Se lo \u00e8, alla sua prossima connessione il "
      "programma propone di riportarla in RUN.",
      "La centralina sulla linea \u00e8 in SLAVE: non comanda da sola gli iniettori finch\u00e9 non viene "
      "riportata in RUN.\r\nLa centralina sulla linea: %1.\r\n\r\nS\u00ec: riportarla in RUN ora.\r\nNo: "
      "lasciarla in SLAVE.\r\n\r\nRiportarla in RUN ora?",
      "Controllare il cavo e la chiave.",
      "COM%1 \u00e8 in uso da parte di un altro programma",
      "Controllare che il cavo sia collegato e la chiave spenta, poi premere Next per riprovare.",
      "Zona %1 non scritta. RIPROVA PER RITENTARE, ANNULLA PER ABBANDONARE!",
      "Le impostazioni della centralina non possono essere salvate in %1:\r\n%2\r\n\r\n"
      "L'aggiornamento si ferma: nulla \u00e8 stato scritto nella centralina.",
      "Rilettura",
      "La centralina non permette di rileggere la sua memoria: l'aggiornamento si basa sulle conferme della centralina.",
      "La zona %1 riletta \u00e8 diversa dal file del firmware: l'aggiornamento \u00e8 fallito.",
      "L'identit\u00e0 del firmware della centralina dopo la scrittura \u00e8 diversa da quella del file: "
      "l'aggiornamento \u00e8 fallito.",
      "La centralina \u00e8 ancora in programmazione: un aggiornamento precedente non \u00e8 stato completato.",
      "Un aggiornamento del firmware di questa centralina \u00e8 iniziato il %1 e non \u00e8 stato completato.",
      "Verranno riscritte le impostazioni proprie dell'auto (dati di collaudo %1, salvate il %2, file %3).",
      "Le impostazioni proprie dell'auto non sono disponibili: verranno sostituite da quelle di fabbrica (LNG/Default.Xar).",
      "Scrivere di nuovo il file del firmware nella centralina?\r\n(No: non viene scritto nulla e il programma termina.)",
      "La centralina non ha ancora un firmware valido: il programma ora termina. Al prossimo avvio propone di nuovo "
      "di scrivere il firmware.",
      "Il firmware della centralina \u00e8 pi\u00f9 vecchio del file del firmware e non \u00e8 stato aggiornato: "
      "il programma ora termina.",
      "L'aggiornamento del firmware non \u00e8 stato completato. Le impostazioni dell'auto sono salvate in %1.\r\n"
      "Il programma ora termina; al prossimo avvio propone di scrivere di nuovo il firmware e di ridare all'auto "
      "le sue impostazioni.",
      "Il file delle impostazioni %1 \u00e8 danneggiato o mancante: nulla \u00e8 stato scritto nella centralina.",
      "La zona %1 non \u00e8 stata riletta: l'aggiornamento \u00e8 fallito.",
      "Il firmware \u00e8 stato scritto e le impostazioni dell'auto ridate, ma l'aggiornamento NON \u00c8 VERIFICATO: "
      "la centralina non permette di rileggere la sua memoria, quindi il firmware scritto non \u00e8 stato confrontato "
      "con il file.",
      "nessuno (vuoti o non leggibili)",
      "La centralina collegata \u00e8 di un altro prodotto (%1; dati di collaudo %2): questo firmware non \u00e8 per "
      "lei, e non le \u00e8 stato scritto nulla.",
      "le impostazioni salvate in %1 (dati di collaudo %2, salvate il %3)",
      "le impostazioni di fabbrica (LNG/Default.Xar)",
      "Non si pu\u00f2 mostrare che la centralina collegata sia quella di queste impostazioni.\r\n"
      "La centralina collegata: %1.\r\n"
      "Da scrivere: %2.\r\n\r\n"
      "\u00c8 l'auto di queste impostazioni?\r\n"
      "%3\r\n"
      "No: non scrivere nulla.",
      "\u00c8 collegata un'altra centralina (dati di collaudo: %1): non \u00e8 quella di questo aggiornamento. Non le "
      "\u00e8 stato scritto nulla.",
      "\u00c8 collegata un'altra centralina (dati di collaudo: %1): non \u00e8 quella di cui sono state salvate le "
      "impostazioni. Nessuna di quelle impostazioni le \u00e8 stata scritta.",
      "Le impostazioni della centralina di questo aggiornamento restano in %1, con la registrazione del suo "
      "aggiornamento non completato.",
      "Premere Esc: il programma esamina poi da capo la centralina collegata.",
      "Prima di un aggiornamento non completato sono state salvate delle impostazioni (file %1, %2), ma il file \u00e8 "
      "danneggiato: non possono essere riscritte.",
      "Annulla: non scrivere nulla; il programma termina.",
      "Annulla: non scrivere nulla ora; il programma prosegue con la centralina com'\u00e8, e questa domanda torna al "
      "prossimo avvio.",
      "Scrivere di nuovo il file del firmware nella centralina?\r\n(No: ora non viene scritto nulla; il programma "
      "prosegue con la centralina com'\u00e8, la registrazione resta, e questa domanda torna al prossimo avvio.)",
      "Prima di un aggiornamento non completato sono state salvate delle impostazioni (file %1, %2), ma il file "
      "manca: non possono essere riscritte.",
      "La centralina collegata: %1.",
      "Chiudere questa registrazione? Il file viene conservato, e nella centralina non viene scritto nulla.\r\n"
      "(No: la registrazione resta, e questa domanda torna al prossimo avvio.)",
      "Restano registrazioni di impostazioni salvate: prima quelle di aggiornamenti del firmware che non le hanno "
      "ancora ridate, poi quelle di ci\u00f2 che un'auto conteneva prima che le venissero scritte altre "
      "impostazioni, ciascuna dalla pi\u00f9 recente. Se una di queste \u00e8 di questa auto, sceglierla e premere "
      "OK.",
      "%1 - salvate il %2 - dati di collaudo %3: riscrivere il firmware e queste impostazioni",
      "%1 - %2 - dati di collaudo %3 - %4: chiudere questa registrazione; non viene scritto nulla",
      "%1 - %2 - dati di collaudo %3 - %4: riscrivere il firmware con le impostazioni di fabbrica e chiudere questa "
      "registrazione",
      "Le impostazioni di fabbrica (LNG/Default.Xar): riscrivere il firmware; nessuna registrazione viene chiusa: "
      "quelle sopra restano proposte ai prossimi avvii",
      "file danneggiato",
      "file mancante",
      "sconosciuti",
      "In attesa della risposta della centralina su %1...",
      "Il firmware viene scritto. Non scollegare il cavo e non accendere il quadro.",
      "La linea \u00e8 rimasta muta durante la scrittura del firmware: la scrittura ricomincia dalla "
      "cancellazione, appena si sa quale centralina \u00e8 collegata.",
      "La linea \u00e8 rimasta muta: Riprova controlla prima quale centralina \u00e8 collegata, poi riscrive il "
      "firmware dalla cancellazione.",
      "non si sa",
      "nel suo boot loader",
      "con il suo firmware in funzione",
      "dati di collaudo: %1; prodotto: %2; firmware: %3; %4",
      "le impostazioni di fabbrica (LNG/Default.Xar), scelte per la registrazione di %1",
      "La centralina collegata ha il suo firmware in funzione ma non dice il suo prodotto (%1): non viene mai "
      "cancellata, e non le \u00e8 stato scritto nulla.",
      "Non \u00e8 stato scritto nulla: la centralina collegata (%1) non \u00e8 stata confermata come l'auto di "
      "queste impostazioni.",
      "La linea \u00e8 rimasta muta, o la centralina collegata \u00e8 cambiata, mentre la domanda era aperta: la "
      "risposta non vale.",
      "Prima della cancellazione, le impostazioni di questa centralina sono state salvate in %1.",
      "La registrazione dell'aggiornamento di %1 non \u00e8 stata rimossa (%2): il prossimo avvio la "
      "riproporr\u00e0.",
      "S\u00ec: riscrivere il firmware e queste impostazioni.\r\n"
      "No: chiudere questa registrazione; non viene scritto nulla (il file viene conservato).\r\n"
      "Annulla: non scrivere nulla ora; il programma prosegue con la centralina com'\u00e8, e questa domanda torna "
      "al prossimo avvio.",
      "La centralina collegata (%1) non ha il firmware appena scritto: nessuna delle impostazioni le \u00e8 stata "
      "scritta.",
      "La centralina ha rifiutato la zona: ha risposto con il suo stato di errore.",
      "Dopo il rifiuto il collegamento ha riaperto la porta: Riprova controlla prima quale centralina \u00e8 "
      "collegata, poi riscrive il firmware dalla cancellazione.",
      "S\u00ec: salvare prima le impostazioni che contiene ora (in un file con una registrazione propria, che "
      "resta finch\u00e9 un recupero non la usa o l'installatore non la chiude), poi scriverle queste impostazioni.",
      "S\u00ec: cancellarla e scriverle il file del firmware, poi queste impostazioni.",
      "S\u00ec: salvare prima le impostazioni che contiene ora (in un file con una registrazione propria, che "
      "resta finch\u00e9 un recupero non la usa o l'installatore non la chiude), poi cancellarla e scriverle il file del firmware e queste impostazioni.",
      "Prima che il %1 venissero scritte altre impostazioni in questa centralina, sono state salvate quelle che "
      "conteneva allora.",
      "%1 - salvate il %2 - dati di collaudo %3: chiudere questa registrazione; non viene scritto nulla (il file "
      "viene conservato)",
      "Le impostazioni rilette dalla centralina sono diverse dal file delle impostazioni (%1): l'aggiornamento "
      "\u00e8 fallito.",
      "blocchi %1",
      "tabella di correzione dalla voce %1",
      "La linea \u00e8 rimasta muta mentre le impostazioni venivano riscritte: vengono riscritte dalla prima, "
      "appena si sa quale centralina \u00e8 collegata.",
      "Prima che le venissero scritte queste impostazioni, quelle che questa centralina conteneva sono state "
      "salvate in %1.",
      "La centralina collegata \u00e8 di un altro prodotto (%1; dati di collaudo %2): questo firmware non \u00e8 "
      "per lei. \u00c8 stata vista solo al controllo prima della fine della scrittura: nel frattempo possono "
      "esserle state scritte zone di questo firmware.",
      " (ci\u00f2 che un'auto conteneva prima che le venissero scritte altre impostazioni)",
      "blocco 2",
      "blocco 3",
      "la tabella di correzione",
      "blocco 5",
      "i dati di collaudo",
      "i suoi punti appresi e i suoi errori cancellati",
      "il salvataggio nella sua flash",
      "forse %1",
      "Prima di un'interruzione della linea, la centralina di questo aggiornamento ha ricevuto di queste "
      "impostazioni: %1.",
      "Prima di un'interruzione della linea, una centralina confermata dopo di essa ha ricevuto di queste "
      "impostazioni: %1. Le impostazioni che quella centralina conteneva prima sono state salvate in %2.",
      "Prima di un'interruzione della linea, una centralina confermata dopo di essa, che conteneva proprio queste "
      "impostazioni, ne ha ricevuto: %1.",
      "Una centralina confermata dopo un'interruzione della linea non ha ricevuto nessuna di queste impostazioni; "
      "quelle che conteneva sono state salvate in %1.",
      "La centralina collegata (%1) non \u00e8 stata confermata come l'auto di queste impostazioni: non \u00e8 "
      "stato scritto altro.",
      "La registrazione di %1 resta: la centralina di questo aggiornamento ha ricevuto solo una parte di queste "
      "impostazioni, e la centralina che le ha ricevute intere \u00e8 stata confermata solo da una risposta.",
      "Una registrazione di impostazioni conservate per questa centralina il %1 \u00e8 danneggiata: non dice per "
      "che cosa sono state conservate.",
      "Le sue impostazioni (file %1, %2) non vengono proposte da una registrazione danneggiata.",
      "registrazione danneggiata",
      "%1 delle 4 parti della tabella di correzione",
      "la parte %1 della tabella di correzione",
      "Ci\u00f2 che questa centralina conteneva dopo l'interruzione, lo stato in cui l'aveva lasciata questo "
      "aggiornamento (cancellata, o riscritta in parte), \u00e8 conservato in %1 solo come file, mai proposto come "
      "impostazioni di un'auto.",
      "Prima di un'interruzione della linea, una centralina confermata dopo di essa ha ricevuto di queste "
      "impostazioni: %1. Ci\u00f2 che conteneva quando \u00e8 stata confermata, lo stato in cui questo "
      "aggiornamento l'aveva lasciata (cancellata, o riscritta in parte), \u00e8 stato conservato in %2 solo come "
      "file: non viene mai proposto come impostazioni di un'auto.",
      "Una centralina confermata dopo un'interruzione della linea non ha ricevuto nessuna di queste impostazioni; "
      "ci\u00f2 che conteneva, lo stato in cui questo aggiornamento l'aveva lasciata (cancellata, o riscritta in "
      "parte), \u00e8 stato conservato in %1 solo come file: non viene mai proposto come impostazioni di un'auto.",
      "La registrazione di %1 resta: la centralina di questo aggiornamento ha ricevuto tutte queste impostazioni "
      "prima di un'interruzione della linea, ma non sono state rilette da lei, e la centralina che poi le ha "
      "ricevute e rilette \u00e8 stata confermata solo da una risposta.",
      "La centralina appena scritta ha memorizzato i dati di collaudo in altro modo: ora dice %1, non %2. La "
      "registrazione di queste impostazioni nomina %2: al prossimo avvio non viene proposta a questa centralina per "
      "i suoi dati di collaudo.",
      "La centralina collegata (dati di collaudo: %1) \u00e8 la centralina appena scritta: ha ricevuto queste "
      "impostazioni e ne ha memorizzato i dati di collaudo in altro modo, cos\u00ec che non dice pi\u00f9 quelli "
      "con cui erano state salvate. Non le \u00e8 stato scritto altro.",
      "Ci\u00f2 che una centralina confermata dopo un'interruzione della linea conteneva prima che le venissero "
      "scritte queste impostazioni \u00e8 salvato in %1, con una registrazione propria: il prossimo avvio lo propone "
      "come tale.",
      "Prima della cancellazione, ci\u00f2 che questa centralina conteneva era lo stato in cui un aggiornamento "
      "precedente l'aveva lasciata (cancellata, o riscritta in parte): \u00e8 conservato in %1 solo come file, mai "
      "proposto come impostazioni di un'auto.",
      "La registrazione di %1 resta finch\u00e9 resta una registrazione pi\u00f9 vecchia di questa auto: il "
      "prossimo avvio chiede di entrambe.",
      "L'aggiornamento del firmware non \u00e8 stato completato. Ci\u00f2 che l'auto conteneva era lo stato in cui "
      "un aggiornamento precedente l'aveva lasciata (cancellata, o riscritta in parte): \u00e8 conservato in %1 solo "
      "come file, mai proposto come impostazioni di un'auto.\r\n"
      "Il programma ora termina; al prossimo avvio propone di scrivere di nuovo il firmware.",
      "%1 contiene ci\u00f2 che una centralina confermata dopo un'interruzione della linea conteneva allora: lo "
      "stato in cui questo aggiornamento l'aveva lasciata (cancellata, o riscritta in parte). Viene conservato come "
      "file e non viene mai proposto come impostazioni di un'auto.",
      "La centralina non ha cancellato i suoi errori",
      "%1 non \u00e8 una registrazione.",
      "%1 non pu\u00f2 essere letto: %2",
      "Lettura interrotta alla riga %1: un valore in quella riga non \u00e8 un numero.",
      "Impossibile leggere %1: %2",
      "Impossibile scrivere %1: %2",
      "Il file mostrato non pu\u00f2 essere salvato su se stesso.",
      "Il registro del traffico in corso non pu\u00f2 essere sostituito.",
      "Non \u00e8 stato possibile riaprire il registro del traffico in corso.",
      "Non \u00e8 stato possibile scrivere il registro del traffico (%1): la registrazione \u00e8 incompleta e "
      "contiene solo i suoi primi %2 s. La traccia in tempo reale continua, ma ci\u00f2 che segue non viene "
      "registrato.",
      " - REGISTRAZIONE INCOMPLETA",
      "%1 \u00e8 salvato, ma la registrazione \u00e8 incompleta: non \u00e8 stato possibile scrivere il registro "
      "del traffico (%2), quindi contiene solo i suoi primi %3 s.",
      "%1 non contiene alcun campione leggibile: ogni risposta dei dati in tempo reale \u00e8 danneggiata o manca.",
      "In %1 i tempi tornano indietro al campione %2: la registrazione non pu\u00f2 essere disegnata nel suo ordine.",
      "Non si pu\u00f2 registrare nulla: il registro del traffico %1 non pu\u00f2 essere scritto da capo (%2). La "
      "traccia in tempo reale continua, ma nulla viene conservato o salvato.",
      " - NON REGISTRATA",
      "%1 \u00e8 una registrazione incompleta: non \u00e8 stato possibile scrivere il registro del traffico (%2), "
      "quindi contiene solo i suoi primi %3 s.",
      "Non c'\u00e8 alcuna registrazione da salvare.",
      "Cilindri e bobine",
      "%1 non ha il %2 nella sua intestazione: si usa quello predefinito, %3.",
      "%1 ha %2 righe del %3 nella sua intestazione: si usa la prima, %4.",
      "fattore dei giri ([K_gm])",
      "fattore della lambda ([K_Lambda])",
      "I cilindri o le bobine scelti cambiano il fattore dei giri: la registrazione ricomincia con il nuovo "
      "fattore, cos\u00ec che si rivede come \u00e8 stata mostrata.\r\n\r\n"
      "Salvare la parte registrata prima del cambio?\r\n"
      "(No: resta solo in %1, finch\u00e9 la prossima registrazione o il prossimo cambio dei cilindri non la "
      "sostituisce.)",
      "Impossibile salvare le impostazioni del visualizzatore in %1: %2\r\n"
      "Il file conserva le impostazioni che aveva; le modifiche valgono fino alla chiusura del visualizzatore.",
      "Registro del traffico non scritto: %1",
      "La centralina non ha confermato queste modifiche prima della chiusura del programma; potrebbero non essere "
      "state scritte: %1.",
      "blocco 3 (impostazioni dell'impianto)",
      "blocco 5 (opzioni Expert)",
      "blocco 2 (interruttori e contatori di lavoro)",
      "tabella di correzione (linea del modello)",
      "La centralina sulla linea non contiene i valori su cui sono state fatte queste modifiche (un'altra "
      "centralina, o una cambiata nel frattempo): non sono state scritte e sono annullate: %1. Le pagine mostrano "
      "i valori di questa centralina.",
      "Queste modifiche erano state fatte per la centralina che era prima sulla linea; la centralina ora sulla "
      "linea non contiene i valori su cui sono state fatte, quindi non vi sono state scritte e sono annullate: %1.",
      "cancellazione dei punti campionati (pagina Mappa)",
      "file di configurazione %1",
      "Queste modifiche erano state fatte per la centralina che era prima sulla linea (%2) e le sono state "
      "inviate, ma non ha risposto a tutte le loro scritture: %1. Non vengono scritte nella centralina ora sulla "
      "linea, e sono annullate.",
      "Queste modifiche sono state inviate alla centralina (%2) prima della chiusura del programma, ma non ha "
      "risposto a tutte le loro scritture: %1.",
      "%1 (la centralina: %2)",
      "file di configurazione %1, di cui ha ricevuto: %2",
      "La tabella di correzione di questa centralina (%1) era stata scritta solo in parte prima di "
      "un'interruzione della linea (ne aveva ricevuto: %2): conteneva parti di due tabelle. \u00c8 stata scritta "
      "di nuovo intera, dalla tabella che stava ricevendo, e riletta; la pagina Modello la mostra.",
      "La tabella di correzione di questa centralina (%1) \u00e8 stata scritta solo in parte prima di "
      "un'interruzione della linea (ne ha ricevuto: %2): contiene parti di due tabelle. Ora non \u00e8 stato "
      "possibile scriverla di nuovo intera: la pagina Modello mostra la tabella come la centralina la contiene, e "
      "sar\u00e0 scritta di nuovo intera alla prossima connessione di questa centralina.",
      "Queste modifiche erano state fatte per la centralina che era prima sulla linea e devono ancora essere "
      "scritte: %1.\r\n\r\nN\u00e9 quella centralina n\u00e9 quella ora sulla linea dicono una matricola nei dati di "
      "collaudo, quindi il programma non pu\u00f2 sapere se \u00e8 la stessa auto.\r\nLa centralina sulla linea: "
      "%2.\r\n\r\nS\u00ec: \u00e8 la stessa auto; le modifiche vi vengono scritte.\r\nNo: le modifiche sono "
      "annullate e non viene scritto nulla.\r\n\r\nScrivere le modifiche nella centralina sulla linea?",
      "Il caricamento del file di configurazione %1 \u00e8 stato interrotto: %2.\r\nScritto nella centralina: "
      "%3.\r\nNon scritto: %4.\r\n\r\nIl file resta in coda: viene caricato di nuovo, solo in questa auto, "
      "quando la sua centralina risponde.",
      "Il file di configurazione %1 non \u00e8 stato caricato per intero: %2.\r\nScritto nella centralina: %3."
      "\r\nNon scritto: %4.\r\n\r\nIl caricamento \u00e8 stato abbandonato.",
      "Il file di configurazione %1, scelto il %2, \u00e8 stato scritto nella centralina il %3 e salvato in "
      "essa.\r\nLa centralina sulla linea: %4.",
      "la centralina ha rifiutato la scrittura",
      "la centralina non ha risposto",
      "niente",
      "la rilettura e il salvataggio nella flash della centralina",
      "La calibrazione non \u00e8 partita: la tabella di correzione e le impostazioni proprie della centralina non "
      "hanno potuto essere salvate in %1 (%2). Alla centralina non \u00e8 stato inviato nulla.",
      "La centralina \u00e8 rimasta in calibrazione (SLAVE, con la tabella di correzione della calibrazione). La sua "
      "tabella e le sue impostazioni sono conservate in %1 e saranno proposte alla prossima connessione.",
      "Una calibrazione ha lasciato questa centralina il %1 senza restituirle la sua tabella di correzione e le sue "
      "impostazioni: potrebbe essere ancora in SLAVE, con la tabella della calibrazione.\r\nLa centralina sulla "
      "linea: %2.\r\n\r\nS\u00ec riscrive la sua tabella di correzione e i blocchi 3, 5 e 2 com'erano prima "
      "della calibrazione (salvati in %3), poi la mette in RUN.\r\nNo non scrive nulla: la domanda torna alla "
      "prossima connessione.\r\n\r\nRiscriverli ora?",
      "nessuna matricola nei dati di collaudo; di s\u00e9 dice: %1",
      "La centralina non ha ripreso tutta la sua tabella di correzione e le sue impostazioni. Restano "
      "conservate in %1 e saranno proposte di nuovo alla prossima connessione.",
      "La centralina ha di nuovo la sua tabella di correzione e i blocchi 3, 5 e 2, riletti uguali a quanto "
      "salvato in %1, ed \u00e8 in RUN. La registrazione di quelle impostazioni \u00e8 chiusa.",
      "La linea \u00e8 rimasta muta mentre la domanda era aperta (il cavo pu\u00f2 essere stato spostato su "
      "un'altra centralina): non \u00e8 stato scritto nulla. Le impostazioni proprie della centralina restano "
      "conservate in %1 e saranno proposte di nuovo alla prossima connessione.",
      "Ci\u00f2 che la centralina ha riletto dopo l'arresto della calibrazione \u00e8 diverso dalla sua tabella di "
      "correzione e dalle sue impostazioni come erano state salvate: non le sono state restituite com'erano. "
      "Restano conservate in %1 e saranno proposte di nuovo alla prossima connessione.",
      "La registrazione delle impostazioni conservate in %1 non ha potuto essere chiusa (%2). Resta: la sua "
      "domanda alla prossima connessione riscriverebbe impostazioni pi\u00f9 vecchie di quelle che la centralina "
      "contiene ora; rispondere No.",
      "Una calibrazione iniziata il %1 non ha restituito a questa centralina la sua tabella di correzione e le "
      "sue impostazioni: sono conservate in %2, e la centralina pu\u00f2 contenere ancora la tabella di quella "
      "calibrazione.\r\n\r\nS\u00ec: riscriverle ora (la calibrazione non parte; premere Avvio dopo).\r\nNo: "
      "avviare la calibrazione da ci\u00f2 che la centralina contiene ora; quando sar\u00e0 accettata, quella "
      "registrazione pi\u00f9 vecchia viene chiusa.\r\nAnnulla: non fare nulla.",
      "Stato",
      "La centralina ha di nuovo la sua tabella di correzione e le sue impostazioni, rilette come erano state "
      "salvate prima della calibrazione.",
      "La linea \u00e8 rimasta muta durante la calibrazione, e n\u00e9 la centralina sulla linea n\u00e9 l'auto su "
      "cui la calibrazione \u00e8 partita dicono una matricola.\r\nLa centralina sulla linea: %1.\r\nLa calibrazione "
      "\u00e8 partita su: %2.\r\n\r\nS\u00ec: \u00e8 quell'auto: la calibrazione prosegue con essa, e il suo "
      "arresto le restituisce le sue impostazioni.\r\nNo: \u00e8 un'altra auto: nulla della calibrazione vi viene "
      "scritto, e la calibrazione finisce.\r\n\r\n\u00c8 l'auto su cui la calibrazione \u00e8 partita?",
      "La centralina ora sulla linea non \u00e8 l'auto su cui questa calibrazione \u00e8 partita (%1): nulla della "
      "calibrazione vi \u00e8 stato scritto, e la calibrazione \u00e8 finita.\r\n%3 La sua tabella e le sue "
      "impostazioni sono conservate in %2 e saranno proposte quando verr\u00e0 collegata di nuovo.",
      "L'auto su cui \u00e8 partita \u00e8 rimasta in SLAVE, con la tabella di correzione della calibrazione.",
      "L'auto su cui \u00e8 partita \u00e8 rimasta in SLAVE mentre l'arresto le restituiva la sua tabella di "
      "correzione: parte della sua tabella pu\u00f2 essere ancora quella della calibrazione.",
      "L'auto su cui \u00e8 partita \u00e8 rimasta in SLAVE, con la sua tabella di correzione restituita.",
      "All'auto su cui \u00e8 partita \u00e8 stato chiesto di passare in SLAVE e non lo ha confermato: pu\u00f2 "
      "essere in SLAVE.",
      "All'auto su cui \u00e8 partita \u00e8 stato chiesto di tornare in RUN alla fine dell'arresto e non lo ha "
      "confermato: pu\u00f2 essere ancora in SLAVE.",
      "L'auto su cui \u00e8 partita \u00e8 stata rimessa in RUN.",
      "L'auto su cui \u00e8 partita non \u00e8 stata messa in SLAVE: nemmeno in essa \u00e8 stato scritto nulla "
      "della calibrazione.",
      "La calibrazione non \u00e8 partita: la centralina sulla linea (%1) non \u00e8 quella di cui il programma ha "
      "letto le impostazioni (%2). Non vi \u00e8 stato scritto nulla. Premere di nuovo Avvio quando il programma "
      "avr\u00e0 letto la centralina ora sulla linea.",
      "Non \u00e8 stato scritto nulla: la tabella di correzione e le impostazioni proprie della centralina restano "
      "conservate in %1 e saranno proposte di nuovo alla prossima connessione e prima che una calibrazione parta.",
      "%1, con le sue impostazioni conservate in %2",
      "La centralina non ha risposto alla cancellazione: la prossima lettura dei suoi errori mostra se sono stati "
      "cancellati.",
      "La centralina non ha risposto alla cancellazione, ma la lettura successiva mostra i suoi errori cancellati.",
      "Su questo computer non c'\u00e8 la porta %1.",
      "Nessun cavo di interfaccia USB \u00e8 collegato.",
      "la fascia di giri della mappatura (R.P.M.)",
      "La centralina ha rifiutato pi\u00f9 volte %1: mantiene ci\u00f2 che aveva, e il programma lo mostra. "
      "Ripetere l'operazione per riprovare.",
      "la cancellazione dei suoi campioni benzina",
      "la cancellazione dei suoi campioni gas"}},
};

// A text left out of a language would be a null pointer at run time.
constexpr bool OgniTestoDato()
{
    // Runs at compile time, walking each row's texts in turn.
    for (const TestiLingua& t : Tabella)
        for (const char* testo : t.testi)
            if (testo == nullptr)
                return false;
    // Reached only when no slot of any row is null.
    return true;
}
// Adding a TestoProprio value before RifiutoCancPuntiGas grows NumTesti by one, which leaves the
// last slot of each row null until every language gets the new text, so the build stops here. The
// check covers presence only, not order: a text put in the wrong place shifts every later one
// silently.
static_assert(OgniTestoDato(), "every language gives every text");

// The other forms of the own texts of the layers below the windows
// (TestoTradotto), by language code; English is the text itself.
struct Traduzione {
    // Compared byte for byte with the code given to TraduttoreSotto.
    const char* codice;
    // Must equal, byte for byte, the English source text the lower layer passes, including its
    // line breaks and placeholders; "\n" in place of "\r\n" would find nothing.
    const char* inglese;
    // UTF-8, read with QString::fromUtf8, with the same %n placeholders as the English text.
    const char* tradotto;
};

// Searched from the top by TraduttoreSotto, so the first entry with a matching code and English
// text wins. A text with no entry for the chosen language is shown in English. The entries carry
// only the code "it", since English needs none.
constexpr Traduzione TraduzioniSotto[] = {
    {"it", "The fuel change did not complete.\r\nThe ECU has been switched back to RUN mode.",
     "Il cambio di alimentazione non \u00e8 stato completato.\r\nLa centralina \u00e8 stata riportata in modalit\u00e0 RUN."},
    {"it",
     "The fuel change did not complete and the ECU could not be switched back to RUN mode.\r\n"
     "Check the connection: the ECU is still in SLAVE mode.",
     "Il cambio di alimentazione non \u00e8 stato completato e non \u00e8 stato possibile riportare la centralina in "
     "modalit\u00e0 RUN.\r\nControllare il collegamento: la centralina \u00e8 ancora in modalit\u00e0 SLAVE."},
    {"it", "The configuration file cannot be loaded:\r\n%1\r\n\r\n%2\r\n\r\nNothing has been changed.",
     "Il file di configurazione non pu\u00f2 essere caricato:\r\n%1\r\n\r\n%2\r\n\r\nNon \u00e8 stato cambiato nulla."},
    {"it", "The configuration could not be saved to\r\n%1\r\n\r\n%2",
     "Non \u00e8 stato possibile salvare la configurazione in\r\n%1\r\n\r\n%2"},
    {"it", "A block does not encode.", "Un blocco non si pu\u00f2 codificare."},
    {"it", "Operating system: %1, kernel %2", "Sistema operativo: %1, kernel %2"},
    {"it", "The layout file\r\n%1\r\nis not used: %2\r\nThe page keeps its own layout.",
     "Il file di disposizione\r\n%1\r\nnon viene usato: %2\r\nLa pagina mantiene la sua disposizione."},
    {"it", "it would put the control %1 out of sight, and the page could not be unlocked.",
     "renderebbe invisibile il controllo %1 e la pagina non si potrebbe sbloccare."},
    {"it", "at level %1 it would put the control %2 outside the screen.",
     "al livello %1 metterebbe il controllo %2 fuori dallo schermo."},
    {"it", "at level %1 it would put the control %2 outside the window.",
     "al livello %1 metterebbe il controllo %2 fuori dalla finestra."},
    {"it", "at level %1 it would put the control %2 outside its frame %3.",
     "al livello %1 metterebbe il controllo %2 fuori dalla sua cornice %3."},
    {"it", "at level %1 it would make the control %2 too small to be seen.",
     "al livello %1 renderebbe il controllo %2 troppo piccolo per essere visto."},
    {"it", "it would hide every control of level %1 (the frame %2).",
     "nasconderebbe tutti i controlli del livello %1 (la cornice %2)."},
    {"it", "The file does not exist.", "Il file non esiste."},
    {"it", "A block does not decode.", "Un blocco non si pu\u00f2 decodificare."},
    {"it", "Line %1: %2", "Riga %1: %2"},
    {"it", "block B%1 must hold %2 hexadecimal digits.", "il blocco B%1 deve contenere %2 cifre esadecimali."},
    {"it", "the table %1 ends after %2 of its %3 values.", "la tabella %1 finisce dopo %2 dei suoi %3 valori."},
    {"it", "a value of the table %1 is not a number.", "un valore della tabella %1 non \u00e8 un numero."},
    {"it", "in the table %1, %2", "nella tabella %1, %2"},
    {"it", "\"%1\" is not a number.", "\"%1\" non \u00e8 un numero."},
    {"it", "\"%1\" is not a number: the decimal mark is \"%2\".",
     "\"%1\" non \u00e8 un numero: il separatore decimale \u00e8 \"%2\"."},
    {"it", "the line is longer than any line of a configuration file (%1 characters at most).",
     "la riga \u00e8 pi\u00f9 lunga di qualsiasi riga di un file di configurazione (al massimo %1 caratteri)."},
    {"it", "the file goes on beyond the %1 bytes a configuration file can hold.",
     "il file continua oltre i %1 byte che un file di configurazione pu\u00f2 contenere."},
    {"it", "the table %1 holds more than %2 values.", "la tabella %1 contiene pi\u00f9 di %2 valori."},
    {"it", "entry %1 of the table %2 is %3, outside what the ECU can hold (%4 to %5).",
     "la voce %1 della tabella %2 vale %3, fuori da quanto la centralina pu\u00f2 contenere (da %4 a %5)."},
    {"it", "the setting \"%1\" of block B3 holds %2, outside %3 to %4.",
     "l'impostazione \"%1\" del blocco B3 contiene %2, fuori dall'intervallo da %3 a %4."},
    {"it", "the setting \"%1\" of block B3 holds the word %2, which is no engine speed: the ECU would be sent "
           "another value.",
     "l'impostazione \"%1\" del blocco B3 contiene la parola %2, che non \u00e8 un regime del motore: alla "
     "centralina verrebbe inviato un altro valore."},
    {"it", "%1, threshold %2", "%1, soglia %2"},
    {"it", "The file holds no block B2.", "Il file non contiene il blocco B2."},
    {"it", "The file holds no block B3.", "Il file non contiene il blocco B3."},
    {"it", "The file holds no table [COR].", "Il file non contiene la tabella [COR]."},
    {"it", "The file holds no table [ADT].", "Il file non contiene la tabella [ADT]."},
    {"it", "the setting \"%1\" of block B3 holds the word %2, %3 rpm, which with %4 coils and %5 cylinders would "
           "go out as the word %6: the ECU would be sent another value.",
     "l'impostazione \"%1\" del blocco B3 contiene la parola %2, %3 giri/min, che con %4 bobine e %5 cilindri "
     "verrebbe inviata come la parola %6: alla centralina verrebbe inviato un altro valore."},
    {"it", " (no switch-over speed)", " (nessun regime di commutazione)"},
    {"it", "the section %1 is here a second time (the first is at line %2): a configuration file holds each section "
           "once.",
     "la sezione %1 compare qui una seconda volta (la prima \u00e8 alla riga %2): un file di configurazione contiene "
     "ogni sezione una volta sola."},
    {"it", "the block %1 is here a second time (the first is at line %2): a configuration file holds each block once.",
     "il blocco %1 compare qui una seconda volta (il primo \u00e8 alla riga %2): un file di configurazione contiene "
     "ogni blocco una volta sola."},
    {"it", "It is a folder, not a file.", "\u00c8 una cartella, non un file."},
    {"it", "It is not a file but a device or a pipe.", "Non \u00e8 un file ma un dispositivo o una pipe."},
    {"it", "The program is not allowed to read it (see the file's permissions).",
     "Il programma non ha il permesso di leggerlo (vedere i permessi del file)."},
    {"it", "The program is not allowed to read it (see the permissions of its folder).",
     "Il programma non ha il permesso di leggerlo (vedere i permessi della sua cartella)."},
    {"it", "It cannot be read: %1.", "Non pu\u00f2 essere letto: %1."},
    {"it", "It cannot be read.", "Non pu\u00f2 essere letto."},
    // Map files.
    {"it", "The map file cannot be loaded:\r\n%1\r\n\r\n%2\r\n\r\nThe map has not been changed.",
     "Il file della mappa non pu\u00f2 essere caricato:\r\n%1\r\n\r\n%2\r\n\r\nLa mappa non \u00e8 stata "
     "cambiata."},
    {"it", "The file is empty.", "Il file \u00e8 vuoto."},
    {"it", "the file ends before this line: a map file has %1 lines.",
     "il file finisce prima di questa riga: un file della mappa ha %1 righe."},
    {"it", "the line is longer than any line of a map file (%1 characters at most).",
     "la riga \u00e8 pi\u00f9 lunga di qualsiasi riga di un file della mappa (al massimo %1 caratteri)."},
    {"it", "the value %1 is below 0.", "il valore %1 \u00e8 minore di 0."},
    {"it", "the vacuum %1 is beyond the %2 a sample can hold.",
     "la depressione %1 supera il massimo di %2 che un campione pu\u00f2 contenere."},
    {"it", "the injection time %1 ms is beyond the %2 ms a sample can hold.",
     "il tempo di iniezione %1 ms supera il massimo di %2 ms che un campione pu\u00f2 contenere."},
    {"it", "the file goes on after the %1 lines of a map file.",
     "il file continua dopo le %1 righe di un file della mappa."},
    {"it", "the file goes on beyond the %1 bytes a map file can hold.",
     "il file continua oltre i %1 byte che un file della mappa pu\u00f2 contenere."},
    // The firmware file's checks and the update's settings files.
    {"it", "the file cannot be read", "il file non pu\u00f2 essere letto"},
    {"it", "%1 (test data %2, saved on %3)", "%1 (dati di collaudo %2, salvate il %3)"},
    {"it", "no flash ranges", "nessun intervallo della flash"},
    {"it", "[AdrFrmwarEcu] without an address", "[AdrFrmwarEcu] senza indirizzo"},
    {"it", "descriptor address is not hex", "l'indirizzo del descrittore non \u00e8 esadecimale"},
    {"it", "flash ranges too large", "intervalli della flash troppo grandi"},
    {"it", "line is not an S-record", "la riga non \u00e8 un record S"},
    {"it", "%1 record is not hex pairs", "il record %1 non \u00e8 fatto di coppie esadecimali"},
    {"it", "%1 byte count does not match the record", "il numero di byte del record %1 non corrisponde al record"},
    {"it", "%1 checksum wrong", "checksum del record %1 errato"},
    {"it", "%1 record after the termination record", "record %1 dopo il record di chiusura"},
    {"it", "S4 is not a record type", "S4 non \u00e8 un tipo di record"},
    {"it", "%1 record too short for its address", "record %1 troppo corto per il suo indirizzo"},
    {"it", "S0 header record not at the start", "record di intestazione S0 non all'inizio"},
    {"it", "%1 data record in a file of S2 records", "record di dati %1 in un file di record S2"},
    {"it", "%1 record count carries data", "il record di conteggio %1 contiene dati"},
    {"it", "%1 second record count", "secondo record di conteggio %1"},
    {"it", "%1 termination record carries data", "il record di chiusura %1 contiene dati"},
    {"it", "S2 data outside the flash ranges", "dati S2 fuori dagli intervalli della flash"},
    {"it", "S2 data overlaps an earlier record", "dati S2 sovrapposti a un record precedente"},
    {"it", "record count %1 but %2 data records", "conteggio dei record %1 ma %2 record di dati"},
    {"it", "descriptor outside the image", "descrittore fuori dall'immagine"},
    {"it", "descriptor version or date is not valid", "versione o data del descrittore non valida"},
    {"it", "FIRMWARE FILE DAMAGED", "FILE DEL FIRMWARE DANNEGGIATO"},
    {"it", "line %1: ", "riga %1: "},
    {"it", "The flash ranges (BIN/Flash.ini) cannot be read: %1", "Gli intervalli della flash (BIN/Flash.ini) non possono essere letti: %1"},
    {"it", "The flash range %1-%2 does not start and end on a zone of %3 bytes.", "L'intervallo della flash %1-%2 non inizia e non finisce su una zona di %3 byte."},
    {"it", "The firmware file is missing.", "Il file del firmware manca."},
    {"it", "The firmware file holds no firmware.", "Il file del firmware non contiene firmware."},
    {"it", "%1: cannot create the folder", "%1: impossibile creare la cartella"},
    {"it", "%1: the file read back differs from what was written", "%1: il file riletto \u00e8 diverso da quanto scritto"},
    // Files that cannot be taken: why, and what is used instead.
    {"it", "the file does not exist.", "il file non esiste."},
    {"it", "it is a folder, not a file.", "\u00e8 una cartella, non un file."},
    {"it", "it is a FIFO (named pipe), not a file.", "\u00e8 una FIFO (named pipe), non un file."},
    {"it", "it is a device, not a file.", "\u00e8 un dispositivo, non un file."},
    {"it", "it is not a regular file.", "non \u00e8 un file normale."},
    {"it", "there is no permission to read it.", "non si ha il permesso di leggerlo."},
    {"it", "it cannot be read (%1).", "non si pu\u00f2 leggere (%1)."},
    {"it", "it is larger than the %1 bytes such a file can hold.",
     "\u00e8 pi\u00f9 grande dei %1 byte che un file di questo tipo pu\u00f2 contenere."},
    {"it", "the file is empty.", "il file \u00e8 vuoto."},
    {"it", "line %1 is longer than the %2 characters such a file can hold.",
     "la riga %1 \u00e8 pi\u00f9 lunga dei %2 caratteri che un file di questo tipo pu\u00f2 contenere."},
    {"it", "The file\r\n%1\r\ncannot be used: %2\r\n%3", "Il file\r\n%1\r\nnon pu\u00f2 essere usato: %2\r\n%3"},
    {"it", "In the file\r\n%1\r\n", "Nel file\r\n%1\r\n"},
    {"it", "Dictionary error", "Errore del dizionario"},
    {"it", "The windows show the names of their controls where their captions would be, and the first language is "
           "used.",
     "Le finestre mostrano i nomi dei loro controlli al posto delle didascalie, e si usa la prima lingua."},
    {"it", "The first language of the dictionary is used.", "Si usa la prima lingua del dizionario."},
    {"it", "it holds no language number.", "non contiene il numero di una lingua."},
    {"it", "it holds no language (a line \"###\" and a name line).",
     "non contiene alcuna lingua (una riga \"###\" e una riga con il nome)."},
    {"it", "it holds no key line (a name in square brackets such as [K_Time_Inj_us]): it is not a settings file of "
           "this program.",
     "non contiene alcuna riga chiave (un nome tra parentesi quadre come [K_Time_Inj_us]): non \u00e8 un file di "
     "impostazioni di questo programma."},
    {"it", "The program uses its built-in settings instead; the lists that come from this file stay empty.",
     "Il programma usa invece le sue impostazioni predefinite; gli elenchi che vengono da questo file restano "
     "vuoti."},
    {"it", "a setting cannot be read: it keeps its default.",
     "un'impostazione non pu\u00f2 essere letta: mantiene il suo valore predefinito."},
    {"it", "The link searches for the ECU on the USB cable and on COM1 to COM9, with the default settings.",
     "Il collegamento cerca la centralina sul cavo USB e da COM1 a COM9, con le impostazioni predefinite."},
    {"it", "it holds none of the link settings (a key such as [Comport] with its value on the next line).",
     "non contiene nessuna delle impostazioni del collegamento (una chiave come [Comport] con il suo valore nella "
     "riga seguente)."},
    {"it", "it holds more than %1 flash ranges.", "contiene pi\u00f9 di %1 intervalli della flash."},
    {"it", "line %1 is not a flash range (H and 8 hexadecimal digits at its start and at its end).",
     "la riga %1 non \u00e8 un intervallo della flash (H e 8 cifre esadecimali all'inizio e alla fine)."},
    {"it", "line %1: the range ends before it starts, or overlaps the one before it.",
     "riga %1: l'intervallo finisce prima di iniziare, o si sovrappone a quello precedente."},
    {"it", "it holds no flash range.", "non contiene alcun intervallo della flash."},
    {"it", "the flash ranges span more than %1 bytes.", "gli intervalli della flash coprono pi\u00f9 di %1 byte."},
    {"it", "Without the flash ranges the firmware file cannot be checked: no ECU passes the firmware check until the "
           "file is mended.",
     "Senza gli intervalli della flash il file del firmware non pu\u00f2 essere verificato: nessuna centralina "
     "supera il controllo del firmware finch\u00e9 il file non viene corretto."},
    {"it", "The firmware file cannot be read: %1 The program will close.",
     "Il file del firmware non pu\u00f2 essere letto: %1 Il programma verr\u00e0 chiuso."},
    {"it", "The values that cannot be read keep their defaults.",
     "I valori che non possono essere letti mantengono il loro valore predefinito."},
    {"it", "it holds no channel (a line such as [T Inj Gas]).", "non contiene alcun canale (una riga come [T Inj Gas])."},
    {"it", "The channels keep their default settings.", "I canali mantengono le loro impostazioni predefinite."},
    {"it", "it is not a picture the program can show.", "non \u00e8 un'immagine che il programma pu\u00f2 mostrare."},
    {"it", "The program's windows show no icon of their own.", "Le finestre del programma non mostrano una propria icona."},
    {"it", "The window shows no picture.", "La finestra non mostra alcuna immagine."},
};

// Answers the lower layers' texts from TraduzioniSotto for one language code without any
// translation file to load; ImpostaLinguaTestiPropri creates and installs one for each non-English
// language.
class TraduttoreSotto final : public QTranslator {
public:
    // The pointer is not copied; it refers to a code string in Tabella, which is static and lives
    // as long as the program.
    explicit TraduttoreSotto(const char* codice) : codice_(codice) {}
    // A QTranslator that has loaded no file counts as empty. This one loads none yet answers from
    // its table, so it reports itself as not empty.
    bool isEmpty() const override { return false; }
    // The disambiguation and plural count are ignored, so a text is matched by its context and
    // English source only. An empty result means no translation, and Qt then asks other
    // translators or keeps the source text.
    QString translate(const char* contesto, const char* testo, const char*, int) const override
    {
        // Only texts in ContestoTestiPropri are answered; every other context is left to other
        // translators, such as the qtbase one.
        if (qstrcmp(contesto, ContestoTestiPropri) != 0)
            return {};
        // Linear scan; both the language code and the exact English text must match.
        for (const Traduzione& t : TraduzioniSotto)
            if (qstrcmp(t.codice, codice_) == 0 && qstrcmp(t.inglese, testo) == 0)
                return QString::fromUtf8(t.tradotto);
        // No entry: the English source text stays in use.
        return {};
    }

private:
    // Not owned: it points into Tabella.
    const char* codice_;
};

// Starts at the English row and is only ever set to a row returned by cerca, so TestoPropri can
// use it before any language is set.
const TestiLingua* g_lingua = &Tabella[0];
// The translator for Qt's own texts, loaded from qtbase_<code>. It is held only while installed in
// QCoreApplication, and it is null for English or when loading or installing fails.
std::unique_ptr<QTranslator> g_traduttore;
// The TraduttoreSotto of the current language, held on the same terms as the qtbase translator.
std::unique_ptr<QTranslator> g_traduttoreSotto;

// Maps a dictionary language name to its row. " italian " trims to "italian", matches "Italian"
// and gives the Italian row. An empty or unknown name, such as "Deutsch", gives the English row.
const TestiLingua& cerca(const QString& nome)
{
    // Leading and trailing spaces of the name are ignored.
    const QString n = nome.trimmed();
    for (const TestiLingua& t : Tabella)
        for (const char* alias : t.nomi)
            if (n.compare(QLatin1String(alias), Qt::CaseInsensitive) == 0)
                return t;
    // No row names it: English.
    return Tabella[0];
}

} // namespace

// Switches every later TestoPropri result to the named language and installs the translators for
// Qt's texts and the lower layers' texts. Texts already taken keep the language they were taken
// in.
void ImpostaLinguaTestiPropri(const QString& nomeLingua)
{
    // An unknown name resolves to English here, so it switches the program to English.
    const TestiLingua& scelta = cerca(nomeLingua);
    // The same language again is a no-op when its qtbase translator is in place, or when it is
    // English. Italian chosen twice returns here the second time. If qtbase_it failed to load the
    // first time, g_traduttore is null, so both translators are removed and the load is tried
    // again.
    if (&scelta == g_lingua && (g_traduttore || g_lingua == &Tabella[0]))
        return;
    // Set before the translator work, so the own texts switch even when neither translator can be
    // installed.
    g_lingua = &scelta;
    // Both earlier translators go, whichever language comes next, so no old one keeps answering
    // beside the new ones.
    for (std::unique_ptr<QTranslator>* t : {&g_traduttore, &g_traduttoreSotto})
        if (*t) {
            // Removed from QCoreApplication before it is destroyed, so the application never holds
            // a pointer to a deleted translator.
            QCoreApplication::removeTranslator(t->get());
            t->reset();
        }
    // The lower layers' texts are English source texts too, so English leaves both translators
    // removed.
    if (g_lingua == &Tabella[0])
        return; // Qt's own texts are English
    // Gets the code of the new row, which selects its TraduzioniSotto entries.
    auto sotto = std::make_unique<TraduttoreSotto>(g_lingua->codice);
    // Kept only when installed; otherwise the unique_ptr destroys it at the end of the call and
    // the lower layers' texts stay English.
    if (QCoreApplication::installTranslator(sotto.get()))
        g_traduttoreSotto = std::move(sotto);
    // Qt consults the translator installed last first, so this one is asked before
    // TraduttoreSotto.
    auto t = std::make_unique<QTranslator>();
    // Looks for qtbase_ plus the code, for example qtbase_it, in Qt's translations path.
    // Installation is tried only after a successful load; when either step fails the translator is
    // destroyed, and Qt's own dialogs stay English while the own texts follow the new language.
    if (t->load(QStringLiteral("qtbase_") + QLatin1String(g_lingua->codice),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(t.get()))
        g_traduttore = std::move(t);
}

// Builds a new QString from the current row on each call, so the result depends on the language
// set at the time of the call.
QString TestoPropri(TestoProprio testo)
{
    // The enum value is the index into the row, matching the order of Tabella.
    return QString::fromUtf8(g_lingua->testi[size_t(testo)]);
}

// The code of the current row, "en" until another language is set.
QString CodiceLinguaTestiPropri() { return QLatin1String(g_lingua->codice); }
