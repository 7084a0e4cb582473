#include "service/TestiPropri.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <array>
#include <memory>

namespace {

struct TestiLingua {
    const char* codice;
    std::array<const char*, 2> nomi;       // dictionary names that select it
    std::array<const char*, 3> testi;      // in TestoProprio order, UTF-8
};

const TestiLingua Tabella[] = {
    {"en",
     {"English", "Inglese"},
     {"%1 already exists.\nReplace it?",
      "The traffic log %1 cannot be opened.\r\nThe program runs without a traffic log.",
      "Check the cable and the ignition key."}},
    {"it",
     {"Italiano", "Italian"},
     {"%1 esiste gi\u00e0.\nSostituirlo?",
      "Il registro del traffico %1 non pu\u00f2 essere aperto.\r\n"
      "Il programma funziona senza registro del traffico.",
      "Controllare il cavo e la chiave."}},
};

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
