#pragma once
// What can stand where a reader expects a file, for the readers' tests: a
// FIFO, a folder, a file that opens but cannot be read, a file without read
// permission. A FIFO is watched: a reader that would wait on it for good (an
// open or a read that blocks) is released after a generous bound and the
// guard tells, so that such a test fails instead of hanging.

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

enum class AlPostoDelFile {
    Fifo,
    Cartella,
    Illeggibile,   // opens, every read fails (EIO): a link to /proc/self/mem, whose first page is never mapped
    SenzaPermesso, // mode 000: root reads it all the same, unless PermessiRispettati
};

const char* NomeAlPosto(AlPostoDelFile cosa);

// True when the calling thread can read a file without read permission (root
// with its capabilities; see PermessiRispettati in support/SolaLettura.h).
bool PermessiIgnorati();

// Watches a FIFO: after limiteMs, and for as long as the guard lives, a
// reader that holds it open (waiting in its open or its read) gets a writer
// that opens and closes it at once, which releases it (an end of file).
class GuardiaFifo {
public:
    explicit GuardiaFifo(const QString& percorso, int limiteMs = 20000);
    ~GuardiaFifo();
    GuardiaFifo(const GuardiaFifo&) = delete;
    GuardiaFifo& operator=(const GuardiaFifo&) = delete;
    // A reader had to be released: it waited on the FIFO.
    bool sbloccata() const;

private:
    QString percorso_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool fine_ = false;
    bool sbloccata_ = false;
    std::thread t_;
};

// Puts cosa at percorso (what stood there goes; the folder above is made).
// For a FIFO the guard watching it is returned.
std::unique_ptr<GuardiaFifo> MettiAlPosto(const QString& percorso, AlPostoDelFile cosa);
