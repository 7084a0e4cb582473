/*
 * Builds the things a reader test puts where a file should be and watches FIFOs so a blocked
 * reader cannot hang the test. MettiAlPosto clears the path and creates the item; for a FIFO it
 * returns a GuardiaFifo whose thread, once the bound passes, keeps opening the FIFO for writing
 * without blocking, which completes a waiting reader's open and gives its read an end of file. The
 * guard's destructor sets the end flag under the mutex, wakes the thread and joins it.
 */
#include "support/AlPostoDelFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* NomeAlPosto(AlPostoDelFile cosa)
{
    switch (cosa) {
    case AlPostoDelFile::Fifo: return "a FIFO";
    case AlPostoDelFile::Cartella: return "a folder";
    case AlPostoDelFile::Illeggibile: return "a file whose reads fail";
    case AlPostoDelFile::SenzaPermesso: return "a file without read permission";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

// A file made with mode 000 is opened read-only: success means the process bypasses permissions.
bool PermessiIgnorati()
{
    char nome[] = "/tmp/vt_permessi_XXXXXX";
    const int fd = ::mkstemp(nome);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0);
    ::close(fd);
    const int prova = ::open(nome, O_RDONLY | O_CLOEXEC);
    if (prova >= 0)
        ::close(prova);
    ::unlink(nome);
    return prova >= 0;
}

GuardiaFifo::GuardiaFifo(const QString& percorso, int limiteMs) : percorso_(percorso)
{
    t_ = std::thread([this, limiteMs] {
        const QByteArray nome = QFile::encodeName(percorso_);
        std::unique_lock<std::mutex> l(m_);
        // True when the guard ended before the bound, so nothing was released.
        if (cv_.wait_for(l, std::chrono::milliseconds(limiteMs), [this] { return fine_; }))
            return;
        // The bound passed: release every reader that holds the FIFO, until
        // the guard goes.
        while (!fine_) {
            // A non-blocking write open of a FIFO fails while no reader holds it, so success means
            // a reader was waiting.
            const int fd = ::open(nome.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                sbloccata_ = true;
                ::close(fd);
            }
            cv_.wait_for(l, std::chrono::milliseconds(20), [this] { return fine_; });
        }
    });
}

GuardiaFifo::~GuardiaFifo()
{
    {
        // Setting the flag under the mutex keeps the thread from missing it between its check and
        // its wait.
        std::lock_guard<std::mutex> l(m_);
        fine_ = true;
    }
    cv_.notify_all();
    // The thread uses this object's members, so it must finish before they are destroyed.
    t_.join();
}

bool GuardiaFifo::sbloccata() const
{
    std::lock_guard<std::mutex> l(m_);
    return sbloccata_;
}

std::unique_ptr<GuardiaFifo> MettiAlPosto(const QString& percorso, AlPostoDelFile cosa)
{
    const QFileInfo info(percorso);
    QDir().mkpath(info.absolutePath());
    // A real folder needs recursive removal; a link to a folder is removed as a link.
    if (info.isDir() && !info.isSymLink())
        QDir(percorso).removeRecursively();
    else
        QFile::remove(percorso);
    const QByteArray nome = QFile::encodeName(percorso);
    switch (cosa) {
    case AlPostoDelFile::Fifo:
        if (::mkfifo(nome.constData(), 0644) != 0)
            return nullptr;
        return std::make_unique<GuardiaFifo>(percorso);
    case AlPostoDelFile::Cartella: QDir().mkpath(percorso); break;
    case AlPostoDelFile::Illeggibile: QFile::link(QStringLiteral("/proc/self/mem"), percorso); break;
    case AlPostoDelFile::SenzaPermesso: {
        QFile f(percorso);
        if (f.open(QIODevice::WriteOnly))
            f.write("[K_Time_Inj_us]\r\n8\r\n");
        f.close();
        ::chmod(nome.constData(), 0);
        break;
    }
    }
    return nullptr;
}
