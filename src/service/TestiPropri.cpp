#include "service/TestiPropri.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <array>
#include <memory>

namespace {

constexpr size_t NumTesti = size_t(TestoProprio::RecOpzioniProprie) + 1;

struct TestiLingua {
    const char* codice;
    std::array<const char*, 2> nomi;         // dictionary names that select it
    std::array<const char*, NumTesti> testi; // in TestoProprio order, UTF-8, every one given
};

constexpr TestiLingua Tabella[] = {
    {"en",
     {"English", "Inglese"},
     {"%1 already exists.\nReplace it?",
      "The traffic log %1 cannot be opened.\r\nThe program runs without a traffic log.",
      "Open",
      "Save",
      "Reset Line",
      "Reset",
      "Sensitivity",
      "The ECU did not answer: it could not be switched back to RUN.",
      "The ECU did not answer: not restored: %1.",
      "blocks 3, 5 and 2 (petrol), RUN",
      "blocks 3 and 2 (petrol), RUN",
      "blocks 5 and 2 (petrol), RUN",
      "block 2 (petrol), RUN",
      "TaraInizio_Err - Subscript out of range",
      "Clear both work-hour counters of the ECU?",
      "Put the ECU back in RUN?",
      "Switch the ECU to SLAVE? It stops driving the injectors on its own until it is put back in RUN.",
      "Pressure sensor",
      "Check the cable and the ignition key.",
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
      "Yes: write them into it.\r\n"
      "No: write nothing.",
      "Another ECU is connected (%1): it is not the ECU this update is for. Nothing was written to it.",
      "Another ECU is connected (%1): it is not the ECU whose settings were saved. None of those settings were "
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
      "Records of firmware updates that did not complete stand (newest first). If one of them is this car's, "
      "choose it and press OK.",
      "%1 - saved on %2 - test data %3: write the firmware again and these settings",
      "%1 - %2 - test data %3 - %4: close this record; nothing is written",
      "%1 - %2 - test data %3 - %4: write the firmware again with the factory settings and close this record",
      "The factory settings (LNG/Default.Xar): write the firmware again; the car's own settings are lost",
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
      "test data %1, product %2, %3",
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
      "next start."}},
    {"it",
     {"Italiano", "Italian"},
     {"%1 esiste gi\u00e0.\nSostituirlo?",
      "Il registro del traffico %1 non pu\u00f2 essere aperto.\r\n"
      "Il programma funziona senza registro del traffico.",
      "Apri",
      "Salva",
      "Azzera linea",
      "Ripristina",
      "Sensibilit\u00e0",
      "La centralina non ha risposto: non \u00e8 stato possibile riportarla in RUN.",
      "La centralina non ha risposto: non ripristinati: %1.",
      "blocchi 3, 5 e 2 (benzina), RUN",
      "blocchi 3 e 2 (benzina), RUN",
      "blocchi 5 e 2 (benzina), RUN",
      "blocco 2 (benzina), RUN",
      "TaraInizio_Err - Indice non incluso nell'intervallo",
      "Azzerare entrambi i contatori delle ore di lavoro della centralina?",
      "Riportare la centralina in RUN?",
      "Portare la centralina in SLAVE? Smette di comandare da sola gli iniettori finch\u00e9 non viene "
      "riportata in RUN.",
      "Sensore pressione",
      "Controllare il cavo e la chiave.",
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
      "S\u00ec: scriverle nella centralina.\r\n"
      "No: non scrivere nulla.",
      "\u00c8 collegata un'altra centralina (%1): non \u00e8 quella di questo aggiornamento. Non le "
      "\u00e8 stato scritto nulla.",
      "\u00c8 collegata un'altra centralina (%1): non \u00e8 quella di cui sono state salvate le "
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
      "Restano registrazioni di aggiornamenti del firmware non completati (dalla pi\u00f9 recente). Se una di "
      "queste \u00e8 di questa auto, sceglierla e premere OK.",
      "%1 - salvate il %2 - dati di collaudo %3: riscrivere il firmware e queste impostazioni",
      "%1 - %2 - dati di collaudo %3 - %4: chiudere questa registrazione; non viene scritto nulla",
      "%1 - %2 - dati di collaudo %3 - %4: riscrivere il firmware con le impostazioni di fabbrica e chiudere questa "
      "registrazione",
      "Le impostazioni di fabbrica (LNG/Default.Xar): riscrivere il firmware; le impostazioni proprie dell'auto "
      "vanno perse",
      "file danneggiato",
      "file mancante",
      "sconosciuti",
      "In attesa della risposta della centralina su %1...",
      "Il firmware viene scritto. Non scollegare il cavo e non accendere il quadro.",
      "La linea \u00e8 rimasta muta durante la scrittura del firmware: la scrittura ricomincia dalla "
      "cancellazione, appena si sa quale centralina \u00e8 collegata.",
      "La linea \u00e8 rimasta muta: Riprova controlla prima quale centralina \u00e8 collegata, poi riscrive il "
      "firmware dalla cancellazione.",
      "non lo dice",
      "nel suo boot loader",
      "con il suo firmware in funzione",
      "dati di collaudo %1, prodotto %2, %3",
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
      "al prossimo avvio."}},
};

// A text left out of a language would be a null pointer at run time.
constexpr bool OgniTestoDato()
{
    for (const TestiLingua& t : Tabella)
        for (const char* testo : t.testi)
            if (testo == nullptr)
                return false;
    return true;
}
static_assert(OgniTestoDato(), "every language gives every text");

const TestiLingua* g_lingua = &Tabella[0];
std::unique_ptr<QTranslator> g_traduttore;

const TestiLingua& cerca(const QString& nome)
{
    const QString n = nome.trimmed();
    for (const TestiLingua& t : Tabella)
        for (const char* alias : t.nomi)
            if (n.compare(QLatin1String(alias), Qt::CaseInsensitive) == 0)
                return t;
    return Tabella[0];
}

} // namespace

void ImpostaLinguaTestiPropri(const QString& nomeLingua)
{
    const TestiLingua& scelta = cerca(nomeLingua);
    if (&scelta == g_lingua && (g_traduttore || g_lingua == &Tabella[0]))
        return;
    g_lingua = &scelta;
    if (g_traduttore) {
        QCoreApplication::removeTranslator(g_traduttore.get());
        g_traduttore.reset();
    }
    if (g_lingua == &Tabella[0])
        return; // Qt's own texts are English
    auto t = std::make_unique<QTranslator>();
    if (t->load(QStringLiteral("qtbase_") + QLatin1String(g_lingua->codice),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(t.get()))
        g_traduttore = std::move(t);
}

QString TestoPropri(TestoProprio testo)
{
    return QString::fromUtf8(g_lingua->testi[size_t(testo)]);
}

QString CodiceLinguaTestiPropri() { return QLatin1String(g_lingua->codice); }
