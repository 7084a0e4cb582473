#include "core/ErroriEcu.h"

QStringList TestiErroriEcu;

namespace {
// Blanks only, as the texts are written: tabs and the like stay.
QString senzaSpazi(const QString& s)
{
    qsizetype a = 0, b = s.size();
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
    return senzaSpazi(q < 0 ? e : e.left(q));
}

QString DettaglioErroreEcu(int n, quint8 valore)
{
    if (n < 0 || n >= TestiErroriEcu.size())
        return QString();
    const QStringList pezzi = TestiErroriEcu.at(n).split(QLatin1Char('?'));
    if (pezzi.size() < 2)
        return QString();
    const QStringList stati = pezzi.at(1).split(QLatin1Char('|'));
    return valore < stati.size() ? stati.at(valore) : QString();
}
