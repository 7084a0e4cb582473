#include "core/ErroriEcu.h"

QStringList TestiErroriEcu;

namespace {
// The first `fine` characters of s without the blanks at either end (blanks
// only, as the texts are written: tabs and the like stay), made at most once.
QString senzaSpazi(const QString& s, qsizetype fine)
{
    qsizetype a = 0, b = fine;
    while (a < b && s.at(a) == QLatin1Char(' '))
        ++a;
    while (b > a && s.at(b - 1) == QLatin1Char(' '))
        --b;
    return s.mid(a, b - a);
}
} // namespace

QString TestoErroreEcu(int n)
{
    if (n < 0 || n >= TestiErroriEcu.size())
        return QString();
    const QString& e = TestiErroriEcu.at(n);
    const qsizetype q = e.indexOf(QLatin1Char('?'));
    return senzaSpazi(e, q < 0 ? e.size() : q);
}

QString DettaglioErroreEcu(int n, quint8 valore)
{
    if (n < 0 || n >= TestiErroriEcu.size())
        return QString();
    // The states are the '|'-separated parts of the text between the first
    // '?' and the next one (or the end).
    const QString& e = TestiErroriEcu.at(n);
    const qsizetype q = e.indexOf(QLatin1Char('?'));
    if (q < 0)
        return QString();
    qsizetype fine = e.indexOf(QLatin1Char('?'), q + 1);
    if (fine < 0)
        fine = e.size();
    qsizetype inizio = q + 1;
    for (int k = 0; k < valore; ++k) {
        const qsizetype bar = e.indexOf(QLatin1Char('|'), inizio);
        if (bar < 0 || bar >= fine)
            return QString();
        inizio = bar + 1;
    }
    qsizetype bar = e.indexOf(QLatin1Char('|'), inizio);
    if (bar < 0 || bar > fine)
        bar = fine;
    return e.mid(inizio, bar - inizio);
}
