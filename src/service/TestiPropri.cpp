#include "service/TestiPropri.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <array>
#include <memory>

namespace {

constexpr size_t NumTesti = size_t(TestoProprio::UscitaInterrotta) + 1;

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
      "The ECU answers no usable firmware identity: an earlier firmware update did not complete.",
      "The ECU is still in its programming state: an earlier firmware update did not complete.",
      "A firmware update of this ECU began on %1 and did not complete.",
      "The car's own settings (test data %1, saved on %2, file %3) will be written back.",
      "The ECU cannot tell its test data. Settings were saved before an unfinished update: test data %1, saved on %2, file %3.\r\n\r\n"
      "Yes: write back these settings (only if they belong to this car).\r\n"
      "No: write the factory settings instead; the car's own settings will be replaced.\r\n"
      "Cancel: write nothing; the program ends.",
      "The car's own settings are not available: they will be replaced by the factory settings (LNG/Default.Xar).",
      "Write the firmware file into the ECU again?\r\n(No: nothing is written and the program ends.)",
      "The ECU still has no sound firmware: the program ends now. At the next start it offers to write the firmware again.",
      "The ECU's firmware is older than the firmware file and was not updated: the program ends now.",
      "The firmware update did not complete. The car's settings are saved in %1.\r\n"
      "The program ends now; at the next start it offers to write the firmware again and to give the car back its settings."}},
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
      "La centralina non fornisce un'identit\u00e0 del firmware valida: un aggiornamento precedente non \u00e8 stato completato.",
      "La centralina \u00e8 ancora in programmazione: un aggiornamento precedente non \u00e8 stato completato.",
      "Un aggiornamento del firmware di questa centralina \u00e8 iniziato il %1 e non \u00e8 stato completato.",
      "Verranno riscritte le impostazioni proprie dell'auto (dati di collaudo %1, salvate il %2, file %3).",
      "La centralina non sa dare i suoi dati di collaudo. Prima di un aggiornamento non completato sono state salvate "
      "delle impostazioni: dati di collaudo %1, salvate il %2, file %3.\r\n\r\n"
      "S\u00ec: riscrivere queste impostazioni (solo se sono di questa auto).\r\n"
      "No: scrivere invece le impostazioni di fabbrica; quelle proprie dell'auto verranno sostituite.\r\n"
      "Annulla: non scrivere nulla; il programma termina.",
      "Le impostazioni proprie dell'auto non sono disponibili: verranno sostituite da quelle di fabbrica (LNG/Default.Xar).",
      "Scrivere di nuovo il file del firmware nella centralina?\r\n(No: non viene scritto nulla e il programma termina.)",
      "La centralina non ha ancora un firmware valido: il programma ora termina. Al prossimo avvio propone di nuovo "
      "di scrivere il firmware.",
      "Il firmware della centralina \u00e8 pi\u00f9 vecchio del file del firmware e non \u00e8 stato aggiornato: "
      "il programma ora termina.",
      "L'aggiornamento del firmware non \u00e8 stato completato. Le impostazioni dell'auto sono salvate in %1.\r\n"
      "Il programma ora termina; al prossimo avvio propone di scrivere di nuovo il firmware e di ridare all'auto "
      "le sue impostazioni."}},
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
