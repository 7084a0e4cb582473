#pragma once
// Texts of the windows that the dictionary has no entry for, in each
// language the program knows by the name of its dictionary section (English
// for any other), and Qt's own translations (standard buttons, file dialogs)
// for the language chosen in the Language menu. The own texts of the layers
// below the windows (TestoTradotto, util/TestiTradotti.h) get their forms
// here too, through a translator installed with the language.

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
    // The car the Expert page switched to SLAVE, not put back in RUN by a
    // close or an OFFLINE (%1: that car, DescriviEcu); and the question at a
    // connection of a car in SLAVE (%1: the ECU on the line), Yes/No, No the
    // default.
    ExpertLasciataSlave,
    ExpertLasciataForse,
    ExpertOffriRun,
    ControllaCavoChiave, // what to check while no ECU answers
    PortaInUso,          // %1: COM port number; another program holds it
    // Firmware update and its recovery.
    AggCosaFare, // hint after a communication failure
    AggZonaNonScritta, // %1: zone address; the Retry/Cancel question
    AggCopieNonSalvate, // %1: path, %2: why; the update stops before the ECU is touched
    AggRilettura, // the bar's caption while the written zones are read back
    AggRiletturaRifiutata, // the ECU refuses memory reads: acknowledgements only
    AggRiletturaDiversa, // %1: zone address; what was read back differs from the file
    AggIdentitaDiversa, // the identity after writing differs from the file's
    RecProgrammazione, // recovery: the ECU is in its programming or flash-write state
    RecInSospeso, // %1: saved on; recovery: the record of an unfinished update names this ECU
    RecCopieProprie, // %1: serial, %2: saved on, %3: file; its own settings will be written back
    RecFabbrica, // the car's own settings are missing: factory values replace them
    RecDomanda, // write the firmware again? No ends the program
    RecUscita, // a recovery left without completing: the program ends
    UscitaNonAggiornata, // an older ECU left without the update: the program ends
    UscitaInterrotta, // %1: settings file (DescriviFileCopie); an update that did not complete: the program ends
    AggCopieIlleggibili, // %1: file; the recovery's settings file went bad: nothing written
    AggRiletturaMancata, // %1: zone address; no good answer to its read-back
    AggNonVerificato, // the final message when the ECU refused the read-back
    AggSenzaMatricola, // how test data that say nothing are shown
    AggAltroProdotto, // %1: its product, %2: its serial; never flashed
    AggCosaCopie, // %1: file, %2: serial, %3: saved on; what a confirmation writes back
    AggCosaFabbrica, // what a confirmation writes back: the factory settings
    AggConfermaEcu, // %1: the ECU on the line (AggEcuSullaLinea), %2: what is written, %3: what Yes does; Yes/No
    AggAltraEcu, // %1: its serial; another ECU before the erase: nothing written
    AggAltraEcuDopo, // %1: its serial; another ECU after the flash began: no settings written
    AggRecordResta, // %1: file; the first ECU's settings and record stay
    AggEscRiesamina, // Esc: the program looks at the connected ECU afresh
    RecCopieDanneggiate, // %1: file, %2: saved on; the saved settings cannot be read
    RecAnnullaFine, // Cancel, for an ECU without sound firmware
    RecAnnullaProsegue, // Cancel, for an ECU that runs its firmware
    RecDomandaProsegue, // RecDomanda for an ECU that runs its firmware
    RecCopieMancanti, // %1: file, %2: saved on; the saved settings are gone
    RecEcu, // %1: the ECU on the line (AggEcuSullaLinea)
    RecDomandaChiudi, // Yes/No: close the record of an ECU that runs its firmware, writing nothing
    RecSceltaIntro, // the chooser of records for an ECU that cannot tell its serial
    RecVoceCopie, // %1: file, %2: saved on, %3: serial; a chooser row that writes these settings back
    RecVoceChiudi, // %1: file, %2: saved on, %3: serial, %4: why; a chooser row that closes the record
    RecVoceFabbricaRecord, // %1: file, %2: saved on, %3: serial, %4: why; factory settings for that record
    RecVoceFabbrica, // a chooser row: the factory settings, no record closed
    RecFileDanneggiato, // a damaged settings file, in a chooser row
    RecFileMancante, // a missing settings file, in a chooser row
    RecMatricolaIgnota, // the serial of a record that names none
    AggAttesaEcu, // %1: port; the link waits for the ECU
    AggInCorso, // while the firmware is written
    AggDaCapo, // a silence during the flash: it starts again from the erase
    AggZonaDaCapo, // added to the Retry/Cancel question after a silence
    AggNonLoDice, // what the ECU does not tell
    AggInBootLoader, // the ECU waits in its boot loader
    AggFunzionante, // the ECU runs its firmware
    AggEcuSullaLinea, // %1: serial, %2: product, %3: firmware release, %4: AggInBootLoader or AggFunzionante
    AggCosaFabbricaRecord, // %1: file; the factory settings chosen for a record
    AggProdottoTaciuto, // %1: the ECU on the line; it runs and does not tell its product: never erased
    AggNonConfermata, // %1: the ECU on the line; the installer did not confirm it
    AggRispostaDecaduta, // an answer voided by a silence or a change of ECU while it was open
    AggCopieProprie, // %1: file; the settings the ECU held before its erase
    AggRecordNonChiuso, // %1: file, %2: why; a record that could not be removed
    RecOpzioniProprie, // Yes, No and Cancel for the settings of an ECU's own record
    AggFirmwareDiverso, // %1: the ECU on the line; after the write end it does not name this firmware
    AggZonaRifiutata, // the ECU answered a zone with its error status
    AggZonaRiapertaDaCapo, // added after a refusal that made the link open its port again
    AggSiScriviSalva, // AggConfermaEcu's Yes after the write end (only an ECU that runs is asked then)
    AggSiCancella, // AggConfermaEcu's Yes before or during the flash, for an ECU in its boot loader
    AggSiCancellaSalva, // AggConfermaEcu's Yes before the erase, for an ECU that runs its firmware
    RecPrimaDiUnRecupero, // %1: saved on; the record of what an ECU held before other settings replaced them
    RecVoceChiudiCopie, // %1: file, %2: saved on, %3: serial; a chooser row that closes a readable record
    AggImpostazioniDiverse, // %1: what differs (AggBlocchiDiversi, AggTabellaDiversa); the write-back read back
    AggBlocchiDiversi, // %1: block numbers that differ
    AggTabellaDiversa, // %1: the first correction-table entry that differs
    AggRipristinoDaCapo, // a silence during the write-back: it starts again from its first write
    AggCopieProprieRipristino, // %1: file; what the ECU held after the write end, before the settings were written
    AggAltroProdottoZone, // %1: its product, %2: its serial; seen only at the look before the write end
    RecVocePrimaDiUnRecupero, // added to a chooser row of a record of what an ECU held before other settings
    AggPresoBlocco2, // what an ECU took of the settings (joined with ", "): block 2
    AggPresoBlocco3, // ... block 3
    AggPresoTabella, // ... the correction table
    AggPresoBlocco5, // ... block 5
    AggPresoCollaudo, // ... the test data (also what the read-back names when they differ)
    AggPresoContatori, // ... its learned points and errors cleared
    AggPresoSalvataggio, // ... the save into its flash
    AggPresoForse, // %1: one of the above; a write sent and not acknowledged before a break
    AggPresoQuesta, // %1: what it took; the ECU this update is for, before a break of the line
    AggPresoAltra, // %1: what it took, %2: file; an ECU confirmed after a break, its own settings saved first
    AggPresoConfermata, // %1: what it took; an ECU confirmed after a break that held just these settings
    AggSalvataNientepreso, // %1: file; an ECU confirmed after a break, its own settings saved, that took nothing
    AggNonConfermataDopo, // %1: the ECU on the line; not confirmed after something was written in this window
    AggRecordRestaParziale, // %1: file; the ECU that took the settings whole was confirmed by an answer only
    RecTipoIlleggibile, // %1: saved on; a record whose record file does not say what it is for
    RecCopieTipoIlleggibile, // %1: file, %2: saved on; its settings are not offered
    RecRecordDanneggiato, // a chooser row's state of a record that does not say what it is for
    AggPresoTabellaParti, // %1: how many; what an ECU took of the correction table, when not all of its 4 parts
    AggPresoTabellaParte, // %1: which; a part of the correction table (a write in flight, inside AggPresoForse)
    AggStatoLasciato, // %1: file; what the ECU on the line held when confirmed: the state this update left in it
    AggStatoLasciatoPreso, // %1: what it took, %2: file; the same of an ECU confirmed after a break, before another
    AggStatoLasciatoNientePreso, // %1: file; the same, when that ECU took none of these settings
    AggRecordRestaNonRiletta, // %1: file; the ECU this update is for took every write before a break, not read back
    AggCollaudoTornato, // %1: the serial it tells now, %2: the serial written; the ECU stored the test data otherwise
    AggEcuAppenaScritta, // %1: its serial; the ECU just written, that stored the test data otherwise, on the line again
    UscitaCopiaConfermata, // %1: file; the exit's box: what an ECU confirmed after a break held, with its record
    AggStatoLasciatoPrima, // %1: file; what the ECU held before its erase: the state an earlier update left, a file only
    AggRecordTenuto, // %1: file; the record of the settings given back stays while an older one of the car stands
    UscitaInterrottaSoloFile, // %1: file; UscitaInterrotta when what the car held is kept as a file only
    UscitaStatoLasciato, // %1: file; the exit's box: the state this update left in an ECU, kept as a file only
    // The ECU error window: the ECU refused to clear its errors.
    ErroriNonCancellati,
    // The signal viewer's files.
    ViewNonRegistrazione,   // %1: file name; opened, but not a recording
    ViewNonLeggibile,       // %1: file name, %2: why
    ViewLetturaInterrotta,  // %1: line number; a value there is not a number
    ViewCopiaNonLeggibile,  // %1: path, %2: why; saving a copy
    ViewCopiaNonScritta,    // %1: path, %2: why; saving a copy
    ViewCopiaSuSeStessa,    // the file shown chosen as the copy
    ViewLogLiveSostituito,  // the live traffic log chosen as the copy
    ViewLogLiveNonRiaperto, // the live traffic log did not open again after its copy
    ViewLogNonScritto,      // %1: why, %2: whole seconds held; a write of the traffic log failed while live
    ViewMarcaIncompleta,    // added to the window title of a recording so cut
    ViewSalvataggioIncompleto, // %1: file name, %2: why, %3: whole seconds held; such a recording saved
    ViewNessunCampione,     // %1: file name; no live-data reply in it could be read
    ViewTempiIndietro,      // %1: file name, %2: sample number; its times run backwards there
    ViewNonRegistrabile,    // %1: path of the traffic log, %2: why; a live run of which nothing can be kept
    ViewMarcaNonRegistrata, // added to the window title while such a run goes on
    ViewRegistrazioneIncompleta, // %1: file name, %2: why, %3: whole seconds held; such a recording opened
    ViewNienteDaSalvare,    // Save with no recording shown
    ViewCilindriBobine,     // the title of the cylinder and coil frame
    // A recording opened whose header lacks a factor or holds it twice.
    ViewFattoreAssente,     // %1: file name, %2: the factor (one of the two below), %3: the default, used
    ViewFattoreDoppio,      // %1: file name, %2: how many times, %3: the factor, %4: the first's value, used
    ViewNomeKGm,
    ViewNomeKLambda,
    // Cylinders changed during a recording: it starts again; Yes/No, Yes saves
    // the part before. %1: the file that keeps it otherwise (RxTx_Last.TXT).
    ViewRiavvioCilindri,
    ViewImpostazioniNonSalvate, // %1: path of the viewer's settings file, %2: why
    LogNonScrittoStato,     // %1: why; the status line while the traffic log is not written
    // The close: edits the ECU did not acknowledge before the program closed.
    ChiusuraNonScritte,     // %1: what was not written (the names below, joined)
    ChiusuraBlocco3,
    ChiusuraBlocco5,
    ChiusuraBlocco2,
    ChiusuraTabella,
    // Edits dropped because the ECU on the line does not hold what they were
    // made on (another ECU, or one changed meanwhile).
    ModificheNonDellaEcu, // %1: what was dropped (the names above, joined)
    // The close: edits held back from the ECU on the line because they were
    // made for the one on the line before.
    ChiusuraScartate, // %1: what was held back (the names above, joined)
    // More names of writes, beside the four above.
    ChiusuraCancPunti,
    ChiusuraConfigurazione, // %1: the file's name
    // Writes that went out without the ECU's answer (perhaps taken), named
    // with the ECU they went to; a correction table cut short in an ECU.
    // %2: the ECU (DescriviEcu).
    ScritteForseEcuPrima,  // %1: what (AggPresoForse, the table's parts); edits dropped for another ECU
    ChiusuraForse,         // %1: what; the close's box
    ScritteNellEcu,        // %1: what an ECU took; added to a list of writes
    ConfigurazioneInParte, // %1: the file's name, %2: what the ECU took of it
    TabellaInParteRifatta, // %1: the ECU, %2: what it took of the table; written whole again
    TabellaInParteNonRifatta, // the same; it could not be written whole again now
    // After a break of the line, neither the car the edits were made for nor
    // the ECU on the line tells a serial. %1: what waits (the names above,
    // joined), %2: the ECU on the line (DescriviEcu); Yes/No, No the default.
    DomandaStessaEcu,
    // A queued configuration file: a try cut short (it stays queued), a load
    // given up, a load written after it waited. %1: the file's name; %2: why
    // (one of the two below), %3: what was written (the names above, or
    // CaricamentoNiente), %4: what was not; for the last, %2: when it was
    // chosen, %3: when it was written, %4: the ECU on the line (DescriviEcu).
    CaricamentoInterrotto,
    CaricamentoAbbandonato,
    CaricamentoScrittoDopo,
    CaricamentoRifiutato,
    CaricamentoSenzaRisposta,
    CaricamentoNiente,
    CaricamentoSalvataggio, // what is not done when every part was written: the read-back and the save
    // The calibration's copy of what it replaces in the ECU, on disk.
    TaraCopieNonSalvate,  // %1: folder, %2: why; the calibration does not start
    TaraLasciata,         // %1: settings file (DescriviFileCopie); a close left the ECU in calibration
    TaraDomandaRipristino, // %1: saved on, %2: the ECU on the line, %3: file; Yes/No, No the default
    TaraEcuSenzaMatricola, // %1: what the ECU says of itself; how the question names an ECU without a serial
    TaraRipristinoMancato, // %1: settings file (DescriviFileCopie); the ECU did not take it all back
    TaraRipristinoRiuscito, // %1: settings file; given back and read back, its record closed
    TaraRipristinoNonScritto, // %1: settings file; the line went silent while the question was open
    TaraNonRiletta,       // %1: settings file; the stop's read-back differs from the saved copy
    TaraRecordNonChiuso,  // %1: settings files, %2: why; a superseded record still stands
    TaraRecordAllAvvio,   // %1: saved on, %2: settings file; Yes/No/Cancel at the start, Cancel the default
    StatoPagTaratura,     // the Calibration page's status frame
    TaraRiavuta,          // the stop gave back the saved table and blocks and read them back
    // A calibration's car after a silence of the line.
    TaraConfermaEcu, // %1: the ECU on the line (DescriviEcu), %2: the car and its settings; Yes/No, No the default
    TaraAltraEcu,    // %1: the car it started on, %2: settings file (DescriviFileCopie), %3: where that car was left
                     // (one of the six below); the calibration ended
    TaraLasciataSlave,        // SLAVE acknowledged, the calibration's table in it
    TaraLasciataSlaveInParte, // SLAVE acknowledged, the line broke while the stop gave its own table back
    TaraLasciataSlaveTabella, // SLAVE acknowledged, its own table given back by the stop
    TaraLasciataForseSlave,   // SLAVE asked for, not acknowledged
    TaraLasciataForseRun,     // RUN asked for at the end of the stop, not acknowledged
    TaraLasciataRun,          // RUN acknowledged
    TaraLasciataIntatta,      // never asked to switch to SLAVE
    TaraNonAvviata, // %1: the ECU on the line, %2: the ECU whose settings were read; a start refused
    TaraRipristinoRifiutato, // %1: settings file; a question that offered them back answered without writing
    TaraAutoInizio,  // %1: the car (its serial, or what it says of itself), %2: settings file (NomeFileCopie)
    // The ECU error window: a clear the ECU did not answer, and what the
    // next read of its errors showed.
    ErroriSenzaRisposta,
    ErroriCancellatiDopo,
    // The start-up window while no ECU answers on a chosen port.
    PortaMancante, // %1: the port's name (COM3); there is no such port
    CavoMancante,  // no USB interface cable is connected
    // The Map page's sampling band, named as itself in the lists of writes.
    BandaMappa,
    // Writes and clears the ECU refused a few times in a row: not tried again.
    RichiesteRifiutate, // %1: what was refused (the names above, joined)
    RifiutoCancPuntiBnz,
    RifiutoCancPuntiGas,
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
