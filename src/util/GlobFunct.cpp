/*
 * Implements the shared helpers declared in GlobFunct.h: file and folder tests, hex text
 * conversions, numbers with a decimal comma, the error box text and the system version record. The
 * hex converters share three private helpers: leggiHex and leggiHexCompletato parse digit ranges,
 * cifreDivisione and hex32 write digits. Formatting reads the global SeparatoreDecimale, while
 * StringaToDouble always reads ','. Error reporting follows a set-then-show order: ImpostaErrore
 * fills ErroreCorrente, and VisualizzaErrore reads it back unless the platform flag asks for
 * errno.
 */
#include "util/GlobFunct.h"

#include "util/MessageService.h"
#include "util/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QVarLengthArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

// Only ScriviUnitaDecimali, and through it FormattaNumero, writes this separator; StringaToDouble
// ignores it, so a value written with any other separator no longer reads back.
QString SeparatoreDecimale = QStringLiteral(",");
QString TitoloApplicazione;
ErroreEsecuzione ErroreCorrente;

// ---------------------------------------------------------------- files

bool FileEsiste(const QString& percorso)
{
    if (percorso.isEmpty())
        return false;
    // A file we can open for reading, not a folder. Straight system calls:
    // the firmware check asks on every scheduler tick.
    const QByteArray nome = QFile::encodeName(percorso);
    // stat comes first because open() with O_RDONLY can succeed on a directory, which must give
    // false here.
    struct stat st {};
    if (::stat(nome.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // O_NONBLOCK keeps a FIFO from blocking the open until a writer appears, and O_NOCTTY keeps a
    // terminal device from becoming the controlling terminal.
    const int fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool CartellaEsiste(const QString& percorso)
{
    return !percorso.isEmpty() && QFileInfo(percorso).isDir();
}

QString CartellaSuperiore(const QString& percorso)
{
    int separatori = 0;
    qsizetype ultimo = -1;
    for (qsizetype i = 0; i < percorso.size(); ++i) {
        if (percorso[i] == QLatin1Char('/') || percorso[i] == QLatin1Char('\\')) {
            ++separatori;
            ultimo = i;
        }
    }
    // A path with one separator has no parent here: "/opt" gives "" rather than "/".
    if (separatori < 2)
        return QString();
    return percorso.left(ultimo);
}

bool CreaCartellaSamples()
{
    const QString cartella = PercorsoRoot(QStringLiteral("SAMPLES"));
    if (CartellaEsiste(cartella))
        return true;
    // mkpath also creates any missing intermediate folders.
    return QDir().mkpath(cartella);
}

// ---------------------------------------------------------------- hex text

int ValoreCifraHex(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}


namespace {

const char kCifre[] = "0123456789ABCDEF";

// Value of the digits [da, da + n) of s; -1 when one is not hex.
long long leggiHex(const QString& s, qsizetype da, qsizetype n)
{
    long long v = 0;
    for (qsizetype i = da; i < da + n; ++i) {
        const int d = ValoreCifraHex(s[i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// The same for the text followed by as many '0' digits as the range needs
// (the readers of fixed-width fields take a short text as padded with zeros).
long long leggiHexCompletato(const QString& s, qsizetype da, qsizetype n)
{
    long long v = 0;
    for (qsizetype i = da; i < da + n; ++i) {
        const int d = i < s.size() ? ValoreCifraHex(s[i]) : 0;
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// Digits of a value >= 0 by repeated division by 16; the remainder of each
// step (possibly fractional) is rounded half to even and capped at F.
QString cifreDivisione(double v)
{
    QString out;
    do {
        const double q = std::floor(v / 16.0);
        double r = ArrotondaPari(v - q * 16.0);
        if (r >= 15.0)
            r = 15.0;
        if (r < 0.0)
            r = 0.0;
        out.prepend(QLatin1Char(kCifre[int(r)]));
        v = q;
    } while (v >= 1.0);
    return out;
}

// Fills from the last digit backwards, so leading zeros are kept: 255 gives "000000FF".
QString hex32(std::uint32_t n)
{
    QString out(8, QLatin1Char('0'));
    for (int i = 7; i >= 0; --i) {
        out[i] = QLatin1Char(kCifre[n & 0xF]);
        n >>= 4;
    }
    return out;
}

} // namespace

QString StringaToHex(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(QLatin1Char(kCifre[b >> 4]));
        out.append(QLatin1Char(kCifre[b & 0xF]));
    }
    return out;
}

QByteArray HexToStringa(const QString& hex)
{
    // "ABC" becomes "0ABC" and then the bytes 0x0A 0xBC. The first pair that is not hex discards
    // everything already read.
    const QString s = (hex.size() % 2) ? QLatin1Char('0') + hex : hex;
    QByteArray out;
    out.reserve(s.size() / 2);
    for (qsizetype i = 0; i < s.size(); i += 2) {
        const long long v = leggiHex(s, i, 2);
        if (v < 0)
            return QByteArray();
        out.append(static_cast<char>(v));
    }
    return out;
}

QString DoubleToHex(double valore)
{
    if (!std::isfinite(valore))
        return QStringLiteral("00");
    if (valore < 0.0) {
        // Not a value this form is meant for; give the signed 32-bit form so
        // that the low digits read back as the same signed value.
        const double n = ArrotondaPari(valore);
        // The value is clamped at -2^31, then cast through int64 to uint32, which keeps its two's
        // complement: -300 gives "FFFFFED4", and anything below -2147483648 gives "80000000".
        const auto n32 = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::max(n, -2147483648.0)));
        return hex32(n32);
    }
    QString out = cifreDivisione(valore);
    // Pads to whole bytes: 5 gives "5" and then "05".
    if (out.size() % 2)
        out.prepend(QLatin1Char('0'));
    return out;
}

QString DoubleToHex16(double valore)
{
    if (std::isnan(valore))
        return QStringLiteral("0000");
    if (valore >= 32767.0)
        return QStringLiteral("7FFF");
    if (valore <= -32767.0)
        return QStringLiteral("FFFF");
    if (valore == 0.0)
        return QStringLiteral("0000");
    if (valore > 0.0)
        return cifreDivisione(valore);
    QString out = cifreDivisione(valore + 65536.0);
    while (out.size() < 4)
        out.prepend(QLatin1Char('0'));
    return out;
}

QString DoubleToHex32(double valore)
{
    if (!(valore <= 2147483647.0 && valore >= -2147483647.0)) // also NaN
        return QStringLiteral("0");
    const double n = ArrotondaPari(valore);
    auto modulo = static_cast<std::uint32_t>(std::fabs(n));
    // The test is on the sign of valore, not of its rounded value, so -0.4 rounds to 0 and still
    // gives ~0, "FFFFFFFF".
    if (valore < 0.0)
        modulo = ~modulo;
    return hex32(modulo);
}

QString InvertiByteHex(const QString& hex)
{
    const QString s = (hex.size() % 2) ? QLatin1Char('0') + hex : hex;
    QString out;
    out.reserve(s.size());
    // An empty input starts at -2, so the loop does not run and the result is "".
    for (qsizetype i = s.size() - 2; i >= 0; i -= 2)
        out.append(s.mid(i, 2));
    return out;
}

int HexToByte(const QString& hex)
{
    const long long v = leggiHexCompletato(hex, 0, 2);
    return v < 0 ? 0 : int(v);
}

long HexToWord(const QString& hex)
{
    // Low byte first: "3412" gives 0x34 + 256 * 0x12 = 4660 (0x1234), and "34" alone gives 52.
    const long long basso = leggiHexCompletato(hex, 0, 2);
    const long long alto = leggiHexCompletato(hex, 2, 2);
    if (basso < 0 || alto < 0)
        return 0;
    return long(basso + 256 * alto);
}

int HexToInteger(const QString& hex)
{
    const int w = int(HexToWord(hex));
    // Words above 32767 wrap to negative: "FFFF" gives -1, and "0080" gives 32768, then -32768.
    return w > 32767 ? w - 65536 : w;
}

double HexToLong32(const QString& hex)
{
    // Accumulated in a double so "FFFFFFFF" gives 4294967295 without a sign wrap; one bad pair
    // gives 0.0.
    double v = 0.0;
    double peso = 1.0;
    for (int k = 0; k < 4; ++k) {
        const long long b = leggiHexCompletato(hex, 2 * k, 2);
        if (b < 0)
            return 0.0;
        v += double(b) * peso;
        peso *= 256.0;
    }
    return v;
}

// ---------------------------------------------------------------- numbers

QStringView TrimSpazi(QStringView s)
{
    qsizetype a = 0;
    qsizetype b = s.size();
    // Only the space character is trimmed; tabs and other blanks remain and make the number
    // readers fail.
    while (a < b && s[a] == QLatin1Char(' '))
        ++a;
    while (b > a && s[b - 1] == QLatin1Char(' '))
        --b;
    return s.sliced(a, b - a);
}

QString TrimSpazi(const QString& s)
{
    const QStringView t = TrimSpazi(QStringView(s));
    // Returns s itself when nothing was trimmed, so no new text is built.
    return t.size() == s.size() ? s : t.toString();
}

bool LeggiIntero(QStringView testo, long long minimo, long long massimo, long long* valore)
{
    const QStringView t = TrimSpazi(testo);
    qsizetype i = 0;
    bool negativo = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        negativo = t[i++] == QLatin1Char('-');
    // A sign with no digits, or an empty text, is rejected.
    if (i == t.size())
        return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Caps the running value, so it cannot overflow, and any value above 10^12 is rejected
        // whatever the bounds.
        if (v > 1'000'000'000'000LL)
            return false;
    }
    if (negativo)
        v = -v;
    if (v < minimo || v > massimo)
        return false;
    *valore = v;
    return true;
}

double StringaToDouble(QStringView testo)
{
    const QStringView t = TrimSpazi(testo);
    // The digits, gathered from the end and turned round.
    QVarLengthArray<char, 64> cifre;
    double segno = 1.0;
    qsizetype decimali = 0;
    for (qsizetype i = t.size() - 1; i >= 0; --i) {
        const char16_t c = t[i].unicode();
        if (c == '-')
            segno = -1.0;
        else if (c == ',')
            decimali = t.size() - 1 - i;
        else if (c >= '0' && c <= '9')
            cifre.append(char(c));
        else
            return 0.0;
    }
    if (cifre.isEmpty())
        return 0.0;
    std::reverse(cifre.begin(), cifre.end());
    bool ok = false;
    double v = QByteArrayView(cifre.data(), cifre.size()).toDouble(&ok);
    // A digit run too long for a double gives infinity, which is read as 0.
    if (!ok || !std::isfinite(v))
        return 0.0;
    v *= segno;
    if (decimali > 0)
        v /= std::pow(10.0, double(decimali));
    return v;
}

bool IsStringaNumero(QStringView testo)
{
    const QStringView t = TrimSpazi(testo);
    // Accepts what StringaToDouble accepts; the count and placement of '-' and ',' are not
    // checked.
    bool cifra = false;
    for (const QChar ch : t) {
        const char16_t c = ch.unicode();
        if (c >= '0' && c <= '9')
            cifra = true;
        else if (c != '-' && c != ',')
            return false;
    }
    return cifra;
}

QString FormattaNumero(double valore, long decimali, long cifreIntere)
{
    if (decimali < 0)
        decimali = 0;
    if (cifreIntere < 1)
        cifreIntere = 1;
    // Floor of the scaled double: 0.29 * 100 is just below 29 in binary, so (0.29, 2, 1) floors to
    // 28 and gives "0,28".
    const double scalato = std::floor(valore * std::pow(10.0, double(decimali)));
    // Written as a negated range test, so NaN also throws.
    if (!(scalato >= -2147483648.0 && scalato <= 2147483647.0))
        throw std::overflow_error("FormattaNumero: value out of range");
    return ScriviUnitaDecimali(static_cast<long long>(scalato), decimali, cifreIntere);
}

QString ScriviUnitaDecimali(long long unita, long decimali, long cifreIntere)
{
    const bool negativo = unita < 0;
    QString s = QString::number(negativo ? -unita : unita);
    const qsizetype larghezza = qsizetype(decimali) + qsizetype(cifreIntere);
    // Pads to decimali + cifreIntere digits: (7, 3, 1) gives "0007" and then "0,007".
    if (s.size() < larghezza)
        s.prepend(QString(larghezza - s.size(), QLatin1Char('0')));
    // cifreIntere is not clamped here: (5, 2, 0) gives ",05".
    if (decimali > 0)
        s.insert(s.size() - decimali, SeparatoreDecimale);
    if (negativo)
        s.prepend(QLatin1Char('-'));
    return s;
}

// ---------------------------------------------------------------- errors

void ImpostaErrore(long numero, const QString& descrizione)
{
    ErroreCorrente.numero = numero;
    ErroreCorrente.descrizione = descrizione;
}

void AzzeraErrore() { ErroreCorrente = ErroreEsecuzione{}; }

QString TestoErrore(const QString& etichetta, const QString& testo, long numero, const QString& descrizione,
                    bool erroreDiSistema)
{
    // One text, sized once: every reader of a damaged file shows one.
    const QChar cr(13);
    // Number 3146 shows no number line unless erroreDiSistema is set.
    const bool conNumero = numero != 0 && (numero != 3146 || erroreDiSistema);
    QString msg;
    // The 13 covers " = &H" plus eight hex digits; the 1 is the second CR.
    msg.reserve(testo.size() + 5 + etichetta.size() + 2 + (conNumero ? 1 + 13 + 3 + descrizione.size() : 0));
    msg += testo;
    msg += QLatin1StringView("Error");
    msg += etichetta;
    msg += QLatin1Char(':');
    msg += cr;
    if (conNumero) {
        msg += cr;
        // A number outside 0..99999, negatives included, is shown as its 32-bit pattern: -1 gives
        // " = &HFFFFFFFF".
        if (numero >= 0 && numero <= 99999) {
            char cifre[8];
            const char* fine = std::to_chars(cifre, cifre + sizeof cifre, numero).ptr;
            msg += QLatin1StringView(cifre, fine - cifre);
        } else {
            msg += QLatin1StringView(" = &H");
            msg += hex32(static_cast<std::uint32_t>(numero));
        }
        msg += QLatin1StringView(" - ");
        if (!erroreDiSistema)
            msg += descrizione;
    }
    return msg;
}

void VisualizzaErrore(const QString& etichetta, const QString& testo, bool erroreDiSistema)
{
    // errno is read before any other call, which could change it.
    const long numero = erroreDiSistema ? long(errno) : ErroreCorrente.numero;
    const QString msg = TestoErrore(etichetta, testo, numero, ErroreCorrente.descrizione, erroreDiSistema);
    MostraMessaggio(msg, TitoloApplicazione + QStringLiteral(": Error"), MsgIcon::Warning, MsgButtons::Ok);
}

void VisualizzaErrore(const QString& etichetta, const QString& testo, const ErroreEsecuzione& errore)
{
    const QString msg = TestoErrore(etichetta, testo, errore.numero, errore.descrizione, false);
    MostraMessaggio(msg, TitoloApplicazione + QStringLiteral(": Error"), MsgIcon::Warning, MsgButtons::Ok);
}

// ---------------------------------------------------------------- system

void LeggiVersioneWindows(VersioneWindows& v)
{
    struct utsname u {};
    if (uname(&u) != 0)
        return;
    const QString release = QString::fromLocal8Bit(u.release);
    // "6.5.0-14-generic": major.minor, patch as the build, the rest as extra text.
    const qsizetype trattino = release.indexOf(QLatin1Char('-'));
    // For "6.5.0-14-generic": the numbers are "6.5.0", so Versione is "6.5", ServicePack is
    // "14-generic" and Build is "0".
    const QString numeri = trattino >= 0 ? release.left(trattino) : release;
    const QStringList parti = numeri.split(QLatin1Char('.'));
    // Set only after uname succeeds, so an unchanged 0 shows the record was not filled.
    v.Piattaforma = 2;
    v.NomeSistema = QSysInfo::prettyProductName();
    if (v.NomeSistema.isEmpty() || v.NomeSistema == QLatin1String("Unknown"))
        v.NomeSistema = QString::fromLocal8Bit(u.sysname);
    v.Versione = parti.value(0, QStringLiteral("0")) + QLatin1Char('.') + parti.value(1, QStringLiteral("0"));
    v.ServicePack = trattino >= 0 ? release.mid(trattino + 1) : QString();
    // A missing or non-numeric patch part gives 0; the value is masked to 16 bits.
    v.Build = QString::number(parti.value(2).toLong() & 0xFFFF);
}
