/*
 * Asks for a choice through the installed SceltaService or, when none is installed, through a
 * default that prints the question and its rows to stderr, numbered from 1, and picks nothing.
 */
#include "util/SceltaService.h"

#include "util/MessageService.h"

#include <cstdio>

namespace {

void Stampa(const QString& testo, const QString& titolo, const QStringList& voci)
{
    std::fprintf(stderr, "[%s] %s\n", qPrintable(titolo), qPrintable(testo));
    for (qsizetype i = 0; i < voci.size(); ++i)
        std::fprintf(stderr, "  %lld. %s\n", static_cast<long long>(i + 1), qPrintable(voci[i]));
    std::fflush(stderr);
}

class SceltaSuStderr final : public SceltaService {
public:
    int scegli(const QString& testo, const QString& titolo, const QStringList& voci) override
    {
        Stampa(testo, titolo, voci);
        return -1;
    }
};

SceltaSuStderr g_predefinita;
SceltaService* g_servizio = nullptr;

} // namespace

SceltaService& sceltaService() { return g_servizio ? *g_servizio : g_predefinita; }
void setSceltaService(SceltaService* s) { g_servizio = s; }

int MostraScelta(const QString& testo, const QString& titolo, const QStringList& voci)
{
    if (SenzaDomande()) {
        Stampa(testo, titolo, voci);
        return -1;
    }
    const int r = sceltaService().scegli(testo, titolo, voci);
    // An answer outside the rows, such as 3 for three rows, becomes -1, so a non-negative result
    // always indexes voci.
    return r >= 0 && r < voci.size() ? r : -1;
}
