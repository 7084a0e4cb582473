#include "core/LineFiles.h"

#include "core/Clock.h"
#include "core/Cp1252.h"
#include "core/GlobFunct.h"
#include "core/MessageService.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString MarcatoreCodificato = QStringLiteral("VESKARTQL");

namespace {

QByteArray leggiTutto(const QString& percorso, bool* letto)
{
    *letto = false;
    if (!FileEsiste(percorso))
        return QByteArray();
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray b = f.readAll();
    *letto = f.error() == QFileDevice::NoError;
    return *letto ? b : QByteArray();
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

// The lines of TagliaRighe as views into bytes, not decoded.
QList<QByteArrayView> righeGrezze(const QByteArray& bytes)
{
    QList<QByteArrayView> out;
    if (bytes.isEmpty())
        return out;
    out.reserve(bytes.count("\r\n") + 1);
    const QByteArrayView tutto(bytes);
    qsizetype da = 0;
    for (;;) {
        const qsizetype fine = tutto.indexOf("\r\n", da);
        if (fine < 0) {
            out.append(tutto.sliced(da));
            break;
        }
        out.append(tutto.sliced(da, fine - da));
        da = fine + 2;
    }
    return out;
}

} // namespace

QStringList TagliaRighe(const QByteArray& bytes)
{
    const QList<QByteArrayView> righe = righeGrezze(bytes);
    QStringList out;
    out.reserve(righe.size());
    for (const QByteArrayView riga : righe)
        out.append(DaCp1252(riga));
    return out;
}

QStringList LeggiFileRighe(const QString& percorso)
{
    bool letto = false;
    const QByteArray b = leggiTutto(percorso, &letto);
    return letto ? TagliaRighe(b) : QStringList();
}

namespace {

char16_t Unita(QChar c) { return c.unicode(); }
char16_t Unita(char c) { return static_cast<unsigned char>(c); }

// DecodificaRiga on a stored line as text or as its bytes (a digit is the
// same byte in Windows-1252 and in the text).
template <typename Riga>
bool decodifica(const Riga& riga, QString* piana)
{
    // The line read backwards, in groups of four digits (the last group may
    // be shorter).
    const qsizetype n = riga.size();
    QVarLengthArray<char, 256> bytes;
    bytes.reserve(n / 4 + 1);
    for (qsizetype i = 0; i < n; i += 4) {
        int v = 0;
        for (qsizetype j = i; j < i + 4 && j < n; ++j) {
            const char16_t c = Unita(riga[n - 1 - j]);
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        const int meta = v / 2;
        if (meta > 255)
            return false;
        bytes.append(static_cast<char>(meta));
    }
    *piana = DaCp1252(QByteArrayView(bytes.data(), bytes.size()));
    return true;
}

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
    for (qsizetype i = 0; i < n; ++i) {
        const int v = 2 * static_cast<int>(static_cast<std::make_unsigned_t<Byte>>(bytes[i])) + int(i % 2);
        d[4 * i] = Carattere(static_cast<char16_t>('0' + v / 1000));
        d[4 * i + 1] = Carattere(static_cast<char16_t>('0' + v / 100 % 10));
        d[4 * i + 2] = Carattere(static_cast<char16_t>('0' + v / 10 % 10));
        d[4 * i + 3] = Carattere(static_cast<char16_t>('0' + v % 10));
    }
    std::reverse(d, d + 4 * n);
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
    const QList<QByteArrayView> righe = righeGrezze(bytes);
    QByteArray out(4 * (MarcatoreCodificato.size() + bytes.size()) + 2 * righe.size(), Qt::Uninitialized);
    char* d = out.data();
    codifica(MarcatoreCodificato.utf16(), MarcatoreCodificato.size(), d);
    d += 4 * MarcatoreCodificato.size();
    for (const QByteArrayView r : righe) {
        *d++ = '\r';
        *d++ = '\n';
        codifica(r.data(), r.size(), d);
        d += 4 * r.size();
    }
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

RigheConfigurazione RigheConfigurazioneDaTesto(const QByteArray& bytes)
{
    // TagliaRighe, then IsTestoCodificato and RigheCodificate, on the lines'
    // bytes: a scrambled line is decoded without being made a text first.
    RigheConfigurazione r;
    r.esiste = true;
    const QList<QByteArrayView> righe = righeGrezze(bytes);
    QString piana;
    if (!righe.isEmpty() && !righe[0].isEmpty() && decodifica(righe[0], &piana) && piana == MarcatoreCodificato) {
        r.righe.reserve(righe.size() - 1);
        for (qsizetype i = 1; i < righe.size(); ++i) {
            if (!decodifica(righe[i], &piana)) {
                r.ok = false;
                r.righe.clear();
                break;
            }
            r.righe.append(piana);
        }
        return r;
    }
    r.righe.reserve(righe.size());
    for (const QByteArrayView riga : righe)
        r.righe.append(DaCp1252(riga));
    return r;
}

RigheConfigurazione LeggiRigheConfigurazione(const QString& percorso)
{
    if (!FileEsiste(percorso))
        return RigheConfigurazione();
    bool letto = false;
    const QByteArray bytes = leggiTutto(percorso, &letto);
    // Pending events run once while the file is read, as with the readers above.
    waiter().processOnce();
    if (!letto) {
        RigheConfigurazione r;
        r.esiste = true;
        return r;
    }
    return RigheConfigurazioneDaTesto(bytes);
}
