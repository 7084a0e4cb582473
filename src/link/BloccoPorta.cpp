#include "link/BloccoPorta.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock stands this long at most unless its maker holds it (QLockFile's
// default: after it a lock whose file nobody holds is stale).
constexpr time_t DurataLock_s = 30;

QString NomeProgramma(qint64 pid)
{
    // The file name of the program the PID runs ("" when it cannot be read).
    const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(pid));
    QString nome = QFileInfo(exe.symLinkTarget()).fileName();
    if (nome.endsWith(QLatin1String(" (deleted)")))
        nome.chop(10);
    return nome;
}

// The PID at the start of the first line (blanks before it allowed, as the
// UUCP-style programs write it); 0 when there is none.
qint64 PidIniziale(const QByteArray& riga)
{
    qint64 pid = 0;
    int i = 0;
    while (i < riga.size() && (riga.at(i) == ' ' || riga.at(i) == '\t'))
        ++i;
    const int inizio = i;
    for (; i < riga.size() && riga.at(i) >= '0' && riga.at(i) <= '9' && pid < (qint64(1) << 40); ++i)
        pid = pid * 10 + (riga.at(i) - '0');
    return i > inizio ? pid : 0;
}

// As QLockFile judges a lock it cannot take: stale when the program that
// made it on this machine is gone (its PID runs no program, or another one,
// or one whose program cannot be read, or the machine was booted since), or
// when it is older than DurataLock_s.
// (A living maker that holds the file's flock keeps it whatever this says:
// a stale lock is removed only by whoever takes that flock.)
bool Stantio(const QByteArray& contenuto, time_t modificato)
{
    const QList<QByteArray> righe = contenuto.split('\n');
    const qint64 pid = righe.isEmpty() ? 0 : PidIniziale(righe.at(0));
    const QByteArray host = righe.size() > 2 ? righe.at(2).trimmed() : QByteArray();
    if (pid > 0 && (host.isEmpty() || host == QSysInfo::machineHostName().toUtf8())) {
        if (righe.size() > 4 && !righe.at(4).isEmpty() && righe.at(3) == QSysInfo::machineUniqueId()
            && righe.at(4) != QSysInfo::bootUniqueId())
            return true;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            return true;
        // The PID runs another program now, or none any more (it ended
        // and waits to be reaped): a program we cannot read counts as
        // another one, as QLockFile counts it.
        const QByteArray programma = righe.size() > 1 ? righe.at(1).trimmed() : QByteArray();
        if (!programma.isEmpty()) {
            const QString nome = NomeProgramma(pid);
            if (nome.isEmpty() || QFileInfo(QString::fromUtf8(programma)).fileName() != nome)
                return true;
        }
    }
    return std::time(nullptr) - modificato > DurataLock_s;
}

// Reads the lock file; false when there is none. `tenuto`: its maker holds
// its flock (a living QLockFile, or this program's own lock).
bool Leggi(const QByteArray& nativo, QByteArray& contenuto, time_t& modificato, bool& tenuto)
{
    struct stat st {};
    tenuto = false;
    const int fd = ::open(nativo.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        // There, but not for us to read: its age alone tells.
        modificato = ::lstat(nativo.constData(), &st) == 0 ? st.st_mtime : std::time(nullptr);
        return true;
    }
    modificato = ::fstat(fd, &st) == 0 ? st.st_mtime : std::time(nullptr);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        tenuto = errno == EWOULDBLOCK;
    char buf[512];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && contenuto.size() < 4096)
        contenuto.append(buf, int(n));
    ::close(fd); // (and with it a flock this look took)
    return true;
}

// Removes a stale lock, unless its maker still holds its flock.
void RimuoviStantio(const QByteArray& nativo)
{
    const int fd = ::open(nativo.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(nativo.constData());
    ::close(fd);
}

} // namespace

QByteArray BloccoPorta::Contenuto()
{
    const qint64 pid = QCoreApplication::applicationPid();
    return QByteArray::number(pid) + '\n' + NomeProgramma(pid).toUtf8() + '\n'
           + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
           + QSysInfo::bootUniqueId() + '\n';
}

bool BloccoPorta::Occupato(const QString& percorso)
{
    QByteArray contenuto;
    time_t modificato = 0;
    bool tenuto = false;
    if (!Leggi(QFile::encodeName(percorso), contenuto, modificato, tenuto))
        return false;
    return tenuto || !Stantio(contenuto, modificato);
}

int BloccoPorta::Prendi(const QString& percorso)
{
    Lascia();
    const QByteArray nativo = QFile::encodeName(percorso);
    for (int tentativo = 0; tentativo < 3; ++tentativo) {
        const int fd = ::open(nativo.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            if (errno != EEXIST)
                return EACCES;
            if (Occupato(percorso))
                return EBUSY;
            RimuoviStantio(nativo);
            continue;
        }
        // Held while we live, so that nobody takes it for stale; no sync.
        ::flock(fd, LOCK_EX | LOCK_NB);
        const QByteArray dati = Contenuto();
        qsizetype scritti = 0;
        while (scritti < dati.size()) {
            const ssize_t n = ::write(fd, dati.constData() + scritti, size_t(dati.size() - scritti));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            scritti += n;
        }
        if (scritti < dati.size()) { // a full folder: no half-written lock stays
            ::unlink(nativo.constData());
            ::close(fd);
            return EACCES;
        }
        fd_ = fd;
        percorso_ = percorso;
        return 0;
    }
    return EBUSY;
}

void BloccoPorta::Lascia()
{
    if (fd_ < 0)
        return;
    ::unlink(QFile::encodeName(percorso_).constData());
    ::close(fd_);
    fd_ = -1;
    percorso_.clear();
}
