#include "util/LineFiles.h"

#include "util/Clock.h"
#include "util/Cp1252.h"
#include "util/GlobFunct.h"
#include "util/LetturaFile.h"
#include "util/MessageService.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <type_traits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString MarcatoreCodificato = QStringLiteral("VESKARTQL");

namespace {

QByteArray leggiTutto(const QString& percorso, bool* letto)
{
    QByteArray b;
    *letto = LeggiFileLimitato(percorso, MassimoFileRighe, &b);
    return b;
}

} // namespace

namespace {

// QSaveFile's way, for the rare target that is a symbolic link (the file it
// names is replaced, the link stays).
bool scriviConQSaveFile(const QString& percorso, const QByteArray& contenuto, QString* errore)
{
    QSaveFile f(percorso);
    if (f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && f.write(contenuto) == contenuto.size() && f.commit())
        return true;
    if (errore)
        *errore = f.errorString();
    f.cancelWriting();
    return false;
}

} // namespace

QByteArray LeggiAlPiu(QIODevice& dispositivo, qint64 limite)
{
    return dispositivo.read(std::max<qint64>(limite, 0));
}

bool ScriviFileSicuro(const QString& percorso, const QByteArray& contenuto, QString* errore)
{
    // A temporary file beside the target gets the bytes in one write, is
    // synced and renamed over the target, which therefore holds its old bytes
    // or the new ones, never part of them. An existing target lends its
    // permissions; one that is a folder or cannot be written is refused (as
    // QSaveFile refuses it, with its texts). A handful of system calls: the
    // link files are written at every opening and closing of the port.
    const QByteArray finale = QFile::encodeName(percorso);
    struct stat st {};
    const bool esiste = ::lstat(finale.constData(), &st) == 0;
    if (esiste && S_ISLNK(st.st_mode))
        return scriviConQSaveFile(percorso, contenuto, errore);
    const auto fallito = [&](const QString& testo) {
        if (errore)
            *errore = testo;
        return false;
    };
    if (esiste && S_ISDIR(st.st_mode))
        return fallito(QCoreApplication::translate("QSaveFile", "Filename refers to a directory"));
    if (esiste && ::access(finale.constData(), W_OK) != 0)
        return fallito(QCoreApplication::translate("QSaveFile", "Existing file %1 is not writable").arg(percorso));

    static std::atomic<unsigned> contatore{0};
    char temp[PATH_MAX + 40];
    if (finale.size() >= PATH_MAX)
        return fallito(qt_error_string(ENAMETOOLONG));
    int fd = -1;
    for (int tentativo = 0; fd < 0 && tentativo < 100; ++tentativo) {
        std::snprintf(temp, sizeof temp, "%s.tmp.%ld.%u", finale.constData(), static_cast<long>(::getpid()),
                      contatore++);
        // Until the target's permissions are copied, only we may read it.
        fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, esiste ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fallito(qt_error_string(errno));

    int err = 0;
    if (esiste && ::fchmod(fd, st.st_mode & 07777) != 0)
        err = errno;
    for (qsizetype fatto = 0; err == 0 && fatto < contenuto.size();) {
        const ssize_t n = ::write(fd, contenuto.constData() + fatto, size_t(contenuto.size() - fatto));
        if (n < 0 && errno != EINTR)
            err = errno;
        else if (n > 0)
            fatto += n;
    }
    if (err == 0 && ::fdatasync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temp, finale.constData()) != 0)
        err = errno;
    if (err == 0)
        return true;
    ::unlink(temp);
    return fallito(qt_error_string(err));
}

CursoreRighe::CursoreRighe(QByteArrayView bytes, bool ultimaVuota)
    : bytes_(bytes), ultimaVuota_(ultimaVuota), cr_(bytes.indexOf('\r')), lf_(bytes.indexOf('\n'))
{
}

bool CursoreRighe::prossima(QByteArrayView* riga)
{
    // Line ends are found with byte searches: CR and LF are the same byte in
    // Windows-1252 and in the text. Each search goes on from where the line
    // ends, so that a text without CR (or LF) is searched once for it.
    if (finito_)
        return false;
    const qsizetype n = bytes_.size();
    if (cr_ >= 0 && cr_ < inizio_)
        cr_ = bytes_.indexOf('\r', inizio_);
    if (lf_ >= 0 && lf_ < inizio_)
        lf_ = bytes_.indexOf('\n', inizio_);
    if (cr_ < 0 && lf_ < 0) {
        finito_ = true;
        if (!ultimaVuota_ && inizio_ >= n)
            return false;
        *riga = bytes_.sliced(inizio_);
        return true;
    }
    const qsizetype fine = cr_ < 0 ? lf_ : lf_ < 0 ? cr_ : std::min(cr_, lf_);
    *riga = bytes_.sliced(inizio_, fine - inizio_);
    inizio_ = fine + 1;
    if (bytes_[fine] == '\r' && inizio_ < n && bytes_[inizio_] == '\n')
        ++inizio_;
    return true;
}

QList<QByteArrayView> RigheTestoGrezze(const QByteArray& bytes, bool ultimaVuota)
{
    QList<QByteArrayView> out;
    out.reserve(bytes.count('\n') + 1);
    CursoreRighe righe(bytes, ultimaVuota);
    QByteArrayView riga;
    while (righe.prossima(&riga))
        out.append(riga);
    return out;
}

QStringList RigheTesto(const QByteArray& bytes, bool ultimaVuota)
{
    QStringList out;
    out.reserve(bytes.count('\n') + 1);
    CursoreRighe righe(bytes, ultimaVuota);
    QByteArrayView riga;
    while (righe.prossima(&riga))
        out.append(DaCp1252(riga));
    return out;
}

namespace {

// Calls f on each line of TagliaRighe as a view into bytes, not decoded,
// until f gives false.
template <typename F>
void perRiga(QByteArrayView bytes, F&& f)
{
    if (bytes.isEmpty())
        return;
    qsizetype da = 0;
    for (;;) {
        const qsizetype fine = bytes.indexOf("\r\n", da);
        if (fine < 0) {
            f(bytes.sliced(da));
            return;
        }
        if (!f(bytes.sliced(da, fine - da)))
            return;
        da = fine + 2;
    }
}

// How many lines TagliaRighe cuts.
qsizetype contaRighe(QByteArrayView bytes) { return bytes.isEmpty() ? 0 : bytes.count("\r\n") + 1; }

} // namespace

QStringList TagliaRighe(const QByteArray& bytes)
{
    QStringList out;
    out.reserve(contaRighe(bytes));
    perRiga(bytes, [&out](QByteArrayView riga) {
        out.append(DaCp1252(riga));
        return true;
    });
    return out;
}

QStringList LeggiFileRighe(const QString& percorso)
{
    bool letto = false;
    const QByteArray b = leggiTutto(percorso, &letto);
    return letto ? TagliaRighe(b) : QStringList();
}

namespace {

// The value of each digit byte; every other byte has a bit above the low
// four set, so that a whole line is checked without a branch per character.
constexpr std::array<unsigned char, 256> kCifre = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = b >= '0' && b <= '9' ? static_cast<unsigned char>(b - '0') : 0xF0;
    return t;
}();

// A character's digit value, with a bit above the low four set when it is no
// digit (a character beyond one byte is none).
unsigned Cifra(QChar c) { return kCifre[c.unicode() & 0xFF] | (unsigned(c.unicode() >> 8) << 4); }
unsigned Cifra(char c) { return kCifre[static_cast<unsigned char>(c)]; }

// The bytes of a stored line (given as text or as its bytes: a digit is the
// same byte in Windows-1252 and in the text); false when a group is not a
// number or its half is above 255.
template <typename Carattere>
bool decodificaBytes(const Carattere* riga, qsizetype n, QVarLengthArray<char, 256>& bytes)
{
    // The line read backwards, in groups of four digits (the last group may
    // be shorter). Faults are gathered and looked at once: a digit is below
    // 16, a byte below 256.
    const qsizetype interi = n / 4;
    const qsizetype resto = n % 4;
    bytes.resize(interi + (resto != 0));
    unsigned cifre = 0;
    unsigned meta = 0;
    const Carattere* p = riga + n;
    for (qsizetype g = 0; g < interi; ++g, p -= 4) {
        const unsigned a = Cifra(p[-1]), b = Cifra(p[-2]), c = Cifra(p[-3]), d = Cifra(p[-4]);
        const unsigned m = (a * 1000 + b * 100 + c * 10 + d) / 2;
        cifre |= a | b | c | d;
        meta |= m;
        bytes[g] = static_cast<char>(m);
    }
    if (resto != 0) {
        unsigned v = 0;
        for (qsizetype j = 1; j <= resto; ++j) {
            const unsigned c = Cifra(p[-j]);
            cifre |= c;
            v = v * 10 + c;
        }
        meta |= v / 2;
        bytes[interi] = static_cast<char>(v / 2);
    }
    return (cifre & ~0xFu) == 0 && (meta & ~0xFFu) == 0;
}

// DecodificaRiga on a stored line as text or as its bytes.
template <typename Carattere>
bool decodifica(const Carattere* riga, qsizetype n, QString* piana)
{
    QVarLengthArray<char, 256> bytes;
    if (!decodificaBytes(riga, n, bytes))
        return false;
    *piana = DaCp1252(QByteArrayView(bytes.data(), bytes.size()));
    return true;
}

bool decodifica(const QString& riga, QString* piana) { return decodifica(riga.constData(), riga.size(), piana); }

} // namespace

bool DecodificaRiga(const QString& riga, QString* piana) { return decodifica(riga, piana); }

namespace {

// Each byte as four decimal digits of twice its value (plus one at odd
// places), the whole then read backwards: 4 * n digits at d. The bytes are
// the code-page bytes of the plain line (an ASCII text's characters are its
// bytes).
template <typename Byte, typename Carattere>
void codifica(const Byte* bytes, qsizetype n, Carattere* d)
{
    // Byte i's four digits land, turned round, at 4 * (n - 1 - i).
    Carattere* q = d + 4 * n;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned v = 2 * unsigned(static_cast<std::make_unsigned_t<Byte>>(bytes[i])) + unsigned(i & 1);
        q -= 4;
        q[0] = Carattere(static_cast<char16_t>('0' + v % 10));
        q[1] = Carattere(static_cast<char16_t>('0' + v / 10 % 10));
        q[2] = Carattere(static_cast<char16_t>('0' + v / 100 % 10));
        q[3] = Carattere(static_cast<char16_t>('0' + v / 1000));
    }
}

// The stored form of a plain line, written by scrivi(numero di cifre, dove).
template <typename Scrivi>
void codificaRiga(const QString& piana, Scrivi scrivi)
{
    if (QtPrivate::isAscii(QStringView(piana))) {
        codifica(piana.utf16(), piana.size(), scrivi(4 * piana.size()));
        return;
    }
    const QByteArray bytes = ACp1252(piana);
    codifica(bytes.constData(), bytes.size(), scrivi(4 * bytes.size()));
}

} // namespace

QString CodificaRiga(const QString& piana)
{
    QString out;
    codificaRiga(piana, [&out](qsizetype n) {
        out.resize(n);
        return out.data();
    });
    return out;
}

QByteArray FormaCodificata(const QStringList& righe)
{
    // The stored lines are digits only: written as bytes straight away.
    QByteArray out;
    qsizetype totale = 4 * MarcatoreCodificato.size();
    for (const QString& r : righe)
        totale += 2 + 4 * r.size();
    out.reserve(totale);
    auto aggiungi = [&out](const QString& piana) {
        codificaRiga(piana, [&out](qsizetype n) {
            const qsizetype da = out.size();
            out.resize(da + n);
            return out.data() + da;
        });
    };
    aggiungi(MarcatoreCodificato);
    for (const QString& r : righe) {
        out.append("\r\n");
        aggiungi(r);
    }
    return out;
}

QByteArray FormaCodificataTesto(const QByteArray& bytes)
{
    QByteArray out(4 * (MarcatoreCodificato.size() + bytes.size()) + 2 * contaRighe(bytes), Qt::Uninitialized);
    char* d = out.data();
    codifica(MarcatoreCodificato.utf16(), MarcatoreCodificato.size(), d);
    d += 4 * MarcatoreCodificato.size();
    perRiga(bytes, [&d](QByteArrayView riga) {
        *d++ = '\r';
        *d++ = '\n';
        codifica(riga.data(), riga.size(), d);
        d += 4 * riga.size();
        return true;
    });
    out.truncate(d - out.constData());
    return out;
}

bool IsTestoCodificato(const QStringList& righe)
{
    if (righe.isEmpty() || righe[0].isEmpty())
        return false;
    QString piana;
    return DecodificaRiga(righe[0], &piana) && piana == MarcatoreCodificato;
}

QStringList RigheCodificate(const QStringList& righe, bool* ok)
{
    if (ok)
        *ok = true;
    QString piana;
    if (righe.isEmpty() || !DecodificaRiga(righe[0], &piana) || piana != MarcatoreCodificato) {
        MostraMessaggio(QStringLiteral("HEADER WRONG "), QStringLiteral("FileExist"), MsgIcon::Information,
                        MsgButtons::Ok);
        return QStringList();
    }
    QStringList out;
    out.reserve(righe.size() - 1);
    for (qsizetype i = 1; i < righe.size(); ++i) {
        if (!DecodificaRiga(righe[i], &piana)) {
            if (ok)
                *ok = false;
            return QStringList();
        }
        out.append(piana);
    }
    return out;
}

bool IsFileCodificato(const QString& percorso)
{
    bool letto = false;
    const QStringList righe = TagliaRighe(leggiTutto(percorso, &letto));
    if (!letto)
        return false;
    waiter().processOnce();
    return IsTestoCodificato(righe);
}

QStringList LeggiFileCodificato(const QString& percorso, bool* ok)
{
    if (ok)
        *ok = true;
    bool letto = false;
    const QStringList righe = TagliaRighe(leggiTutto(percorso, &letto));
    if (!letto)
        return QStringList();
    waiter().processOnce();
    return RigheCodificate(righe, ok);
}

RigheConfigurazione::RigheConfigurazione(bool esiste, const QStringList& righe) : esiste(esiste)
{
    qsizetype totale = 0;
    for (const QString& r : righe)
        totale += r.size();
    testo_.reserve(totale);
    for (const QString& r : righe)
        testo_ += r;
    this->righe.reserve(righe.size());
    qsizetype da = 0;
    for (const QString& r : righe) {
        this->righe.append(QStringView(testo_).sliced(da, r.size()));
        da += r.size();
    }
}

QStringList RigheConfigurazione::Testi() const
{
    QStringList out;
    out.reserve(righe.size());
    for (QStringView r : righe)
        out.append(r.toString());
    return out;
}

RigheConfigurazione RigheConfigurazioneDaTesto(const QByteArray& bytes)
{
    // TagliaRighe, then IsTestoCodificato and RigheCodificate, on the lines'
    // bytes: the text is decoded into one string and the lines are views
    // into it.
    RigheConfigurazione r;
    r.esiste = true;
    const qsizetype fine = bytes.indexOf("\r\n");
    const QByteArrayView prima = fine < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(fine);
    QVarLengthArray<char, 256> piana;
    if (!prima.isEmpty() && decodificaBytes(prima.data(), prima.size(), piana)
        && QLatin1StringView(piana.data(), piana.size()) == MarcatoreCodificato) {
        // A stored line of n digits holds (n + 3) / 4 bytes, each one
        // character: the text is sized once and its lines never move.
        qsizetype righe = -1;
        qsizetype caratteri = 0;
        perRiga(bytes, [&](QByteArrayView riga) {
            caratteri += (riga.size() + 3) / 4;
            ++righe;
            return true;
        });
        r.testo_.reserve(caratteri);
        r.righe.reserve(righe);
        bool marcatore = true;
        perRiga(bytes, [&](QByteArrayView riga) {
            if (std::exchange(marcatore, false))
                return true;
            if (!decodificaBytes(riga.data(), riga.size(), piana)) {
                r.ok = false;
                r.righe.clear();
                r.testo_.clear();
                return false;
            }
            const qsizetype da = r.testo_.size();
            AggiungiDaCp1252(r.testo_, QByteArrayView(piana.data(), piana.size()));
            r.righe.append(QStringView(r.testo_).sliced(da));
            return true;
        });
        Q_ASSERT(r.testo_.size() <= caratteri);
        return r;
    }
    // One character a byte: the lines stand where the bytes' lines stand.
    r.testo_ = DaCp1252(bytes);
    r.righe.reserve(contaRighe(bytes));
    const QStringView testo(r.testo_);
    perRiga(bytes, [&](QByteArrayView riga) {
        r.righe.append(testo.sliced(riga.data() - bytes.constData(), riga.size()));
        return true;
    });
    return r;
}

RigheConfigurazione LeggiRigheConfigurazione(const QString& percorso, qint64 limite)
{
    QByteArray bytes;
    RigheConfigurazione r;
    if (!LeggiFileLimitato(percorso, limite, &bytes, &r.errore) && r.errore.mancante())
        return r;
    // Pending events run once while the file is read, as with the readers above.
    waiter().processOnce();
    if (r.errore.presente())
        return r;
    return RigheConfigurazioneDaTesto(bytes);
}
