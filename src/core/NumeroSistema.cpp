#include "core/NumeroSistema.h"

#include <QByteArray>

#include <cmath>

namespace {
// Starts as ','. ImpostaSeparatoreSistema accepts only ',' or '.', so the separator is always one
// of those two.
QChar g_separatore = QLatin1Char(',');
}

QChar SeparatoreSistema() { return g_separatore; }

void ImpostaSeparatoreSistema(QChar separatore)
{
    if (separatore == QLatin1Char(',') || separatore == QLatin1Char('.'))
        g_separatore = separatore;
}

QString NumeroSistemaToString(double valore)
{
    // -0.0 compares equal to 0.0, so both come out as "0".
    if (valore == 0.0)
        return QStringLiteral("0"); // no "-0"
    // Fifteen significant digits in 'g' form, and toUpper turns "1e+20" into "1E+20". For example,
    // 0.6 gives "0.6", which becomes "0,6" with the default separator.
    QString s = QString::number(valore, 'g', 15).toUpper();
    s.replace(QLatin1Char('.'), g_separatore);
    return s;
}

bool StringaSistemaToDouble(const QString& testo, double* valore)
{
    const QString t = testo.trimmed();
    if (t.isEmpty())
        return false;
    // Rebuild the text in the C form, checking the shape on the way.
    QByteArray c;
    c.reserve(t.size());
    qsizetype i = 0;
    if (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))
        c.append(char(t[i++].unicode()));
    int cifre = 0;
    bool separatoreVisto = false;
    for (; i < t.size(); ++i) {
        const QChar ch = t[i];
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            c.append(char(ch.unicode()));
            ++cifre;
        } else if (ch == g_separatore && !separatoreVisto) {
            // The separator may stand first or last, so ",5" and "5," both read. A second
            // separator ends the digits, and the trailing check then fails.
            separatoreVisto = true;
            c.append('.');
        } else {
            break;
        }
    }
    if (cifre == 0)
        return false;
    if (i < t.size() && (t[i] == QLatin1Char('E') || t[i] == QLatin1Char('e'))) {
        c.append('e');
        ++i;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            c.append(char(t[i++].unicode()));
        int cifreEsp = 0;
        for (; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i, ++cifreEsp)
            c.append(char(t[i].unicode()));
        if (cifreEsp == 0)
            return false;
    }
    if (i != t.size())
        return false;
    bool ok = false;
    const double v = c.toDouble(&ok); // C format, whatever the locale
    // A value beyond the range of a double fails here.
    if (!ok || !std::isfinite(v))
        return false;
    *valore = v;
    return true;
}
