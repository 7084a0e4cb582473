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

// A lock that cannot be read stands this long (QLockFile's default).
constexpr time_t EtaLockIllegibile_s = 30;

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

bool Stantio(const QByteArray& contenuto, time_t modificato)
{
    const QList<QByteArray> righe = contenuto.split('\n');
    const qint64 pid = righe.isEmpty() ? 0 : PidIniziale(righe.at(0));
    const QByteArray host = righe.size() > 2 ? righe.at(2).trimmed() : QByteArray();
    if (pid > 0 && (host.isEmpty() || host == QSysInfo::machineHostName().toUtf8())) {
        // Made on this machine before its last boot: nobody holds it.
        if (righe.size() > 4 && !righe.at(4).isEmpty() && righe.at(3) == QSysInfo::machineUniqueId()
            && righe.at(4) != QSysInfo::bootUniqueId())
            return true;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            return true;
        // The PID now runs another program.
        const QByteArray programma = righe.size() > 1 ? righe.at(1).trimmed() : QByteArray();
        const QString nome = programma.isEmpty() ? QString() : NomeProgramma(pid);
        return !nome.isEmpty() && QFileInfo(QString::fromUtf8(programma)).fileName() != nome;
    }
    return std::time(nullptr) - modificato > EtaLockIllegibile_s;
}

// Reads the lock file; false when there is none.
bool Leggi(const QByteArray& nativo, QByteArray& contenuto, time_t& modificato)
{
    struct stat st {};
    const int fd = ::open(nativo.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        // There, but not for us to read: its age alone tells.
        modificato = ::lstat(nativo.constData(), &st) == 0 ? st.st_mtime : std::time(nullptr);
        return true;
    }
    modificato = ::fstat(fd, &st) == 0 ? st.st_mtime : std::time(nullptr);
    char buf[512];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && contenuto.size() < 4096)
        contenuto.append(buf, int(n));
    ::close(fd);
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
    if (!Leggi(QFile::encodeName(percorso), contenuto, modificato))
        return false;
    return !Stantio(contenuto, modificato);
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
