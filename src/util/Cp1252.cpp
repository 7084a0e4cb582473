#include "util/Cp1252.h"

#include <QStringEncoder>

#include <algorithm>
#include <array>

namespace {

// Characters of the bytes 0x80..0x9F; the unassigned bytes keep their own
// value as a control character.
constexpr std::array<char16_t, 32> kAlti = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// The character of every byte, looked up without a test per byte.
constexpr std::array<char16_t, 256> kCaratteri = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = b >= 0x80 && b <= 0x9F ? kAlti[size_t(b - 0x80)] : char16_t(b);
    return t;
}();

} // namespace

bool CarattereCp1252(char16_t c, unsigned char* byte)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        *byte = static_cast<unsigned char>(c);
        return true;
    }
    for (int i = 0; i < int(kAlti.size()); ++i) {
        if (kAlti[i] == c) {
            *byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

QString DaCp1252(QByteArrayView bytes)
{
    // ASCII, by far the most common text, reads the same in Latin-1, which Qt
    // converts many bytes at a time.
    const QLatin1StringView latino(bytes.data(), bytes.size());
    if (QtPrivate::isAscii(latino))
        return QString(latino);
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    const char* b = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(kCaratteri[static_cast<unsigned char>(b[i])]);
    return out;
}

void AggiungiDaCp1252(QString& out, QByteArrayView bytes)
{
    const QLatin1StringView latino(bytes.data(), bytes.size());
    if (QtPrivate::isAscii(latino)) {
        out.append(latino);
        return;
    }
    const qsizetype da = out.size();
    out.resize(da + bytes.size());
    QChar* d = out.data() + da;
    const char* b = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(kCaratteri[static_cast<unsigned char>(b[i])]);
}

QByteArray ACp1252(const QString& text)
{
    if (QtPrivate::isAscii(QStringView(text)))
        return text.toLatin1();
    QByteArray out;
    out.reserve(text.size());
    AggiungiCp1252(out, text);
    return out;
}

void AggiungiCp1252(QByteArray& out, QStringView text)
{
    if (QtPrivate::isAscii(text)) {
        // ASCII reads the same in Latin-1, which Qt converts many characters
        // at a time.
        const qsizetype da = out.size();
        out.resize(da + text.size());
        QStringEncoder latino(QStringConverter::Latin1);
        latino.appendToBuffer(out.data() + da, text);
        return;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        unsigned char b = '?';
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i; // one character outside the code page, one '?'
        else if (!CarattereCp1252(c, &b))
            b = '?';
        out.append(static_cast<char>(b));
    }
}

QString TestoLeggibile(QStringView testo, qsizetype massimo)
{
    QString out;
    const qsizetype n = std::min(testo.size(), massimo);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = testo[i].unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            out += QStringLiteral("\\x") + QString::number(int(u), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            out += QChar(u);
    }
    if (testo.size() > massimo)
        out += QStringLiteral("...");
    return out;
}
