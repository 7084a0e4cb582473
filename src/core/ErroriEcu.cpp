#include "core/ErroriEcu.h"

VociLingua TestiErroriEcu = [] {
    VociLingua v;
    v.clear(); // no texts until a language is applied
    return v;
}();

QStringView VistaNomeErroreEcu(int n)
{
    if (n < 0 || n >= TestiErroriEcu.size())
        return QStringView();
    // The text up to the first '?' without the blanks at either end (blanks
    // only, as the texts are written: tabs and the like stay).
    const QStringView e = TestiErroriEcu.vista(n);
    const qsizetype q = e.indexOf(u'?');
    qsizetype a = 0, b = q < 0 ? e.size() : q;
    while (a < b && e[a] == u' ')
        ++a;
    while (b > a && e[b - 1] == u' ')
        --b;
    return e.sliced(a, b - a);
}

QStringView VistaDettaglioErroreEcu(int n, quint8 valore)
{
    if (n < 0 || n >= TestiErroriEcu.size())
        return QStringView();
    // The states are the '|'-separated parts of the text between the first
    // '?' and the next one (or the end).
    const QStringView e = TestiErroriEcu.vista(n);
    const qsizetype q = e.indexOf(u'?');
    if (q < 0)
        return QStringView();
    qsizetype fine = e.indexOf(u'?', q + 1);
    if (fine < 0)
        fine = e.size();
    qsizetype inizio = q + 1;
    for (int k = 0; k < valore; ++k) {
        const qsizetype bar = e.indexOf(u'|', inizio);
        if (bar < 0 || bar >= fine)
            return QStringView();
        inizio = bar + 1;
    }
    qsizetype bar = e.indexOf(u'|', inizio);
    if (bar < 0 || bar > fine)
        bar = fine;
    return e.sliced(inizio, bar - inizio);
}

QString TestoErroreEcu(int n)
{
    return VistaNomeErroreEcu(n).toString();
}

QString DettaglioErroreEcu(int n, quint8 valore)
{
    return VistaDettaglioErroreEcu(n, valore).toString();
}
