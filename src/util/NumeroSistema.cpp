/*
 * Converts numbers to and from text using the program-wide decimal separator in g_separatore,
 * which every conversion reads afresh. Readers check the shape themselves and rebuild the text
 * with '.', so the conversion underneath never depends on the locale. The byte reader tries
 * NumeroSistemaSemplice first, then its own scan, and hands texts too long for its buffer to the
 * string reader. TestoNonNumero reuses the string reader to tell a wrong separator apart from
 * other bad text.
 */
#include "util/NumeroSistema.h"

#include "util/Cp1252.h"
#include "util/TestiTradotti.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {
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
    // Zero and negative zero compare equal here, so both print as "0".
    if (valore == 0.0)
        return QStringLiteral("0"); // no "-0"
    // Fifteen significant digits in 'g' form, uppercased so an exponent reads "E": 1e20 gives
    // "1E+20", and with ',' in use 0.6 gives "0,6".
    QString s = QString::number(valore, 'g', 15).toUpper();
    s.replace(QLatin1Char('.'), g_separatore);
    return s;
}

bool StringaSistemaToDouble(const QString& testo, double* valore)
{
    return VistaSistemaToDouble(QStringView(testo), valore);
}

bool VistaSistemaToDouble(QStringView testo, double* valore)
{
    const QStringView t = testo.trimmed();
    if (t.isEmpty())
        return false;
    // Rebuild the text in the C form, checking the shape on the way.
    QVarLengthArray<char, 64> c;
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
            separatoreVisto = true;
            c.append('.');
        } else {
            break;
        }
    }
    // A text with a separator or sign but no digit, such as "," or "-", fails here.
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
    // Anything left after the number fails: with ',' in use, "1,5x" stops at 'x' and "1,2,3" stops
    // at the second ','.
    if (i != t.size())
        return false;
    bool ok = false;
    const double v = QByteArrayView(c.data(), c.size()).toDouble(&ok); // C format, whatever the locale
    if (!ok || !std::isfinite(v))
        return false;
    *valore = v;
    return true;
}

namespace {
// The blanks QString::trimmed() removes, among one-byte characters.
bool spazio(uint8_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0;
}
} // namespace

bool ByteSistemaToDouble(QByteArrayView testo, double* valore)
{
    {
        const char* const fine = testo.data() + testo.size();
        double v = 0.0;
        // The fast path counts only when it consumed the whole field; a field with tabs, an
        // exponent or too many digits gets nullptr or stops early, and is scanned below.
        if (NumeroSistemaSemplice(testo.data(), fine, char(g_separatore.unicode()), &v) == fine) {
            *valore = v;
            return true;
        }
    }
    qsizetype a = 0, b = testo.size();
    while (a < b && spazio(uint8_t(testo[a])))
        ++a;
    while (b > a && spazio(uint8_t(testo[b - 1])))
        --b;
    if (a == b)
        return false;
    // The same shape as above, rebuilt in the C form in a small buffer.
    char c[64];
    int n = 0;
    const char sep = char(g_separatore.unicode());
    qsizetype i = a;
    // The '+' is dropped because std::from_chars does not accept a leading plus sign.
    if (testo[i] == '-')
        c[n++] = testo[i++];
    else if (testo[i] == '+')
        ++i;
    int cifre = 0;
    bool separatoreVisto = false;
    for (; i < b; ++i) {
        const char ch = testo[i];
        if (ch >= '0' && ch <= '9') {
            // The limits of 60 and 62 keep the sign, digits, separator, 'e' and exponent within
            // the 64 chars of c.
            if (n >= 60)
                break;
            c[n++] = ch;
            ++cifre;
        } else if (ch == sep && !separatoreVisto) {
            separatoreVisto = true;
            c[n++] = '.';
        } else {
            break;
        }
    }
    if (cifre == 0)
        return false;
    if (i < b && (testo[i] == 'E' || testo[i] == 'e') && n < 60) {
        c[n++] = 'e';
        ++i;
        if (i < b && (testo[i] == '+' || testo[i] == '-'))
            c[n++] = testo[i++];
        int cifreEsp = 0;
        for (; i < b && testo[i] >= '0' && testo[i] <= '9' && n < 62; ++i, ++cifreEsp)
            c[n++] = testo[i];
        if (cifreEsp == 0)
            return false;
    }
    // A scan that stopped with 60 or more chars is retried through the string reader; a shorter
    // one stopped on text that is not a number.
    if (i != b) {
        // A text longer than the buffer goes the long way.
        if (n >= 60)
            return StringaSistemaToDouble(QString::fromLatin1(testo.data(), testo.size()), valore);
        return false;
    }
    double v = 0.0;
    const auto r = std::from_chars(c, c + n, v);
    // A range error from from_chars also goes to the string reader, which gives the final answer.
    if (r.ec != std::errc() || r.ptr != c + n)
        return StringaSistemaToDouble(QString::fromLatin1(testo.data(), testo.size()), valore);
    if (!std::isfinite(v))
        return false;
    *valore = v;
    return true;
}

QString TestoNonNumero(QStringView testo)
{
    const QChar sep = SeparatoreSistema();
    const QChar altro = sep == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    const QString leggibile = TestoLeggibile(testo.trimmed());
    double v = 0;
    // With ',' in use, "2.4" becomes "2,4", reads as a number, and the message names ',' as the
    // decimal mark; "abc" gets the plain message.
    if (testo.size() < 64 && testo.contains(altro)) {
        QString scambiato = testo.toString();
        scambiato.replace(altro, sep);
        if (StringaSistemaToDouble(scambiato, &v))
            return TestoTradotto("\"%1\" is not a number: the decimal mark is \"%2\".").arg(leggibile, QString(sep));
    }
    return TestoTradotto("\"%1\" is not a number.").arg(leggibile);
}
