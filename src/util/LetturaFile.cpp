/*
 * Opens and reads files only when the path names a regular file, and reports every refusal as an
 * ErroreFile whose sentence Motivo builds only when it is asked for. apriRegolare is the gate
 * shared by ApriFileLettura and LeggiFileLimitato: it opens without waiting, checks the open
 * descriptor's type and turns errno or that type into an error kind. Two pieces of process-wide
 * state sit beside the readers. segnalati keeps the last failure reported per path for DaSegnalare
 * and FileLettoBene, and g_trattieni with trattenuti queues reports from Avvisa between
 * TrattieniAvvisi and RilasciaAvvisi.
 */
#include "util/LetturaFile.h"

#include "util/TestiTradotti.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Maps an errno to an error kind. ENOTDIR counts as Mancante, so a path that goes through a file
// reads as missing.
ErroreFile diSistema(int numero)
{
    switch (numero) {
    case ENOENT:
    case ENOTDIR: return ErroreFile::Di(ErroreFile::Tipo::Mancante);
    case EACCES:
    case EPERM: return ErroreFile::Di(ErroreFile::Tipo::Permesso);
    case ENXIO: // a socket, or a device with nothing behind it
    case ENODEV: return ErroreFile::Di(ErroreFile::Tipo::NonRegolare);
    // Any other errno is kept in sistema, and Motivo later shows its system text.
    default: return ErroreFile{ErroreFile::Tipo::Lettura, numero, 0, 0, nullptr, {}};
    }
}

// A descriptor open for reading on a regular file (its size in *dimensione),
// or -1 with *errore saying why. The open never waits: O_NONBLOCK makes a
// FIFO or a device open at once, and the descriptor then tells what it is.
int apriRegolare(const QString& percorso, qint64* dimensione, ErroreFile* errore)
{
    // An empty path is reported missing without any system call.
    if (percorso.isEmpty()) {
        *errore = ErroreFile::Di(ErroreFile::Tipo::Mancante);
        return -1;
    }
    const QByteArray nome = QFile::encodeName(percorso);
    int fd = -1;
    // Retried on EINTR, so a signal arriving during the open is not reported as a failure.
    do
        fd = ::open(nome.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *errore = diSistema(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *errore = diSistema(errno);
        ::close(fd);
        return -1;
    }
    // The type is taken from the open descriptor, not the path, so it describes the very object
    // that will be read.
    if (!S_ISREG(st.st_mode)) {
        using T = ErroreFile::Tipo;
        *errore = ErroreFile::Di(S_ISDIR(st.st_mode)                           ? T::Cartella
                                 : S_ISFIFO(st.st_mode)                        ? T::Fifo
                                 : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? T::Dispositivo
                                                                               : T::NonRegolare);
        ::close(fd);
        return -1;
    }
    // A regular file reads as usual from here.
    const int flags = ::fcntl(fd, F_GETFL);
    // Clears O_NONBLOCK so later reads wait as usual; if F_GETFL fails, the flags are left as they
    // are.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *dimensione = st.st_size;
    return fd;
}

bool stesso(const ErroreFile& a, const ErroreFile& b)
{
    // Compares every field; sorgente is compared as text, not as a pointer.
    return a.tipo == b.tipo && a.sistema == b.sistema && a.limite == b.limite && a.riga == b.riga
           && qstrcmp(a.sorgente, b.sorgente) == 0 && a.argomenti == b.argomenti;
}

QHash<QString, ErroreFile>& segnalati()
{
    // Created on first use and shared by every caller for the life of the process.
    static QHash<QString, ErroreFile> s;
    return s;
}

// Set by TrattieniAvvisi and cleared by RilasciaAvvisi.
bool g_trattieni = false;
std::vector<std::function<void()>>& trattenuti()
{
    static std::vector<std::function<void()>> v;
    return v;
}

} // namespace

QString ErroreFile::Motivo() const
{
    switch (tipo) {
    case Tipo::Nessuno: return {};
    case Tipo::Mancante: return TestoTradotto("the file does not exist.");
    case Tipo::Cartella: return TestoTradotto("it is a folder, not a file.");
    case Tipo::Fifo: return TestoTradotto("it is a FIFO (named pipe), not a file.");
    case Tipo::Dispositivo: return TestoTradotto("it is a device, not a file.");
    case Tipo::NonRegolare: return TestoTradotto("it is not a regular file.");
    case Tipo::Permesso: return TestoTradotto("there is no permission to read it.");
    case Tipo::Lettura: return TestoTradotto("it cannot be read (%1).").arg(qt_error_string(sistema));
    case Tipo::TroppoGrande:
        return TestoTradotto("it is larger than the %1 bytes such a file can hold.").arg(limite);
    case Tipo::Vuoto: return TestoTradotto("the file is empty.");
    case Tipo::RigaLunga:
        return TestoTradotto("line %1 is longer than the %2 characters such a file can hold.").arg(riga).arg(limite);
    // sorgente is translated, then each argument fills the lowest remaining %n in turn: "x %1 y
    // %2" with {"a","b"} gives "x a y b". A null sorgente gives an empty text.
    case Tipo::Contenuto: {
        QString t = sorgente ? TestoTradotto(sorgente) : QString();
        for (const QString& a : argomenti)
            t = t.arg(a);
        return t;
    }
    }
    // Reached only for a value outside the enumeration.
    return {};
}

bool ApriFileLettura(QFile& f, const QString& percorso, ErroreFile* errore, QIODevice::OpenMode modo)
{
    ErroreFile e;
    qint64 dimensione = 0;
    int fd = apriRegolare(percorso, &dimensione, &e);
    if (fd >= 0) {
        // One byte read where the reader starts, without moving: a file that
        // opens but cannot be read is refused here, with why, like one that
        // does not open.
        char c = 0;
        ssize_t n = -1;
        // pread at offset 0 leaves the position at 0 for QFile. An empty file gives n == 0, which
        // is not an error.
        do
            n = ::pread(fd, &c, 1, 0);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            e = ErroreFile{ErroreFile::Tipo::Lettura, errno, 0, 0, nullptr, {}};
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) {
        f.setFileName(percorso);
        // With AutoCloseHandle, closing f closes fd. If the open fails, fd is closed here and the
        // error is EIO, since QFile gives no errno.
        if (f.open(fd, modo | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return true;
        ::close(fd);
        e = ErroreFile{ErroreFile::Tipo::Lettura, EIO, 0, 0, nullptr, {}};
    }
    if (errore)
        *errore = e;
    return false;
}

bool ApriFileLettura(QFile& f, const QString& percorso, QString& perche, QIODevice::OpenMode modo)
{
    ErroreFile e;
    if (ApriFileLettura(f, percorso, &e, modo))
        return true;
    perche = e.Motivo();
    return false;
}

bool LeggiFileLimitato(const QString& percorso, qint64 limite, QByteArray* dati, ErroreFile* errore)
{
    dati->clear();
    // A negative bound counts as 0, so then only an empty file is accepted.
    limite = std::max<qint64>(limite, 0);
    ErroreFile e;
    qint64 dimensione = 0;
    const int fd = apriRegolare(percorso, &dimensione, &e);
    if (fd < 0) {
        if (errore)
            *errore = e;
        return false;
    }
    // A file that says it is longer is refused without a read; one that
    // says less (a file of the system's, a file growing) is read up to one
    // byte past the bound.
    const qint64 voluti = limite + 1;
    qint64 letti = 0;
    if (dimensione > limite) {
        e = ErroreFile::Di(ErroreFile::Tipo::TroppoGrande, limite);
    } else {
        // Example: limite 100 and a file that says 10 bytes give a buffer of 11, and the read ends
        // at end of file with letti 10. A file that says 0 bytes starts with a buffer of 1, then
        // grows to 4096, doubling after that but never past limite + 1.
        QByteArray b(qsizetype(std::min<qint64>(dimensione + 1, voluti)), Qt::Uninitialized);
        for (;;) {
            if (letti == b.size()) {
                // The buffer holds limite + 1 bytes, so the file is known to be too long without
                // reading the rest.
                if (letti >= voluti)
                    break;
                b.resize(qsizetype(std::min<qint64>(voluti, std::max<qint64>(2 * letti, 4096))));
            }
            const ssize_t n = ::read(fd, b.data() + letti, size_t(b.size() - letti));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                e = ErroreFile{ErroreFile::Tipo::Lettura, errno, 0, 0, nullptr, {}};
                break;
            }
            if (n == 0)
                break;
            letti += n;
        }
        // More bytes than the bound means the file grew past it after fstat.
        if (!e.presente() && letti > limite)
            e = ErroreFile::Di(ErroreFile::Tipo::TroppoGrande, limite);
        if (!e.presente()) {
            // Trimmed to the bytes actually read. On any error, *dati stays cleared.
            b.resize(qsizetype(letti));
            *dati = std::move(b);
        }
    }
    ::close(fd);
    if (errore)
        *errore = e;
    return !e.presente();
}

QString TestoFileNonUsato(const QString& percorso, const ErroreFile& errore, const QString& invece)
{
    // The parts are separated by CRLF, and the path is shown with native separators.
    return TestoTradotto("The file\r\n%1\r\ncannot be used: %2\r\n%3")
        .arg(QDir::toNativeSeparators(percorso), errore.Motivo(), invece);
}

QString TestoNelFile(const QString& percorso, const QString& testo)
{
    return TestoTradotto("In the file\r\n%1\r\n").arg(QDir::toNativeSeparators(percorso)) + testo;
}

bool DaSegnalare(const QString& percorso, const ErroreFile& errore)
{
    auto& s = segnalati();
    const auto i = s.constFind(percorso);
    // The same failure for the same path is not said again; a different failure replaces the
    // stored one and is said.
    if (i != s.constEnd() && stesso(*i, errore))
        return false;
    s.insert(percorso, errore);
    return true;
}

// Forgetting the path makes its next failure be said anew.
void FileLettoBene(const QString& percorso) { segnalati().remove(percorso); }

void DimenticaFileSegnalati() { segnalati().clear(); }

void TrattieniAvvisi() { g_trattieni = true; }

void RilasciaAvvisi()
{
    g_trattieni = false;
    // The queue is moved out before running, with holding already off, so a callback that calls
    // Avvisa runs at once and never touches the vector being walked.
    std::vector<std::function<void()>> da = std::move(trattenuti());
    trattenuti().clear();
    for (const auto& f : da)
        f();
}

void Avvisa(std::function<void()> f)
{
    // An empty function is dropped, never queued.
    if (!f)
        return;
    if (g_trattieni)
        trattenuti().push_back(std::move(f));
    else
        f();
}
