#include "service/TestiPropri.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <array>
#include <memory>

namespace {

constexpr size_t NumTesti = size_t(TestoProprio::ControllaCavoChiave) + 1;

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
      "Check the cable and the ignition key."}},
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
      "Controllare il cavo e la chiave."}},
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
