/*
 * Serves the simulated ECU on a pseudo-terminal, with an optional symbolic link that always leads
 * to the current slave side. avvia opens the wake-up pipe and the terminal, then starts ciclo on
 * its own thread; ciclo alone reads and writes the master, sleeping in ppoll until bytes arrive, a
 * reply or pause deadline comes, or the pipe wakes it. The simulator and the slave path are shared
 * under mutex_, and cable pulls or reconnects asked from other threads go through comandoMutex_
 * and a condition variable to be run inside the loop. ferma stops the thread before closing
 * anything.
 */
#include "ecusim/EcuSimPty.h"

#include "util/Clock.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

// Steady-clock microseconds; every time handed to the simulator here comes from this clock.
double adesso() { return steadyMicroClock().micros(); }

// Commands handed to the serving thread.
enum Comando { Nessuno = 0, Stacca = 1, Collega = 2 };

} // namespace

EcuSimPty::~EcuSimPty()
{
    ferma();
}

bool EcuSimPty::apri(QString* errore)
{
    // Each failure records the failing call with errno's text, then closes whatever was opened so
    // far; chiudi skips descriptors still at -1.
    auto fallisce = [&](const char* cosa) {
        if (errore)
            *errore = QStringLiteral("%1: %2").arg(QLatin1String(cosa), QString::fromLocal8Bit(strerror(errno)));
        chiudi();
        return false;
    };
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        return fallisce("posix_openpt");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0)
        return fallisce("grantpt/unlockpt");
    char nome[PATH_MAX] = {};
    if (ptsname_r(master_, nome, sizeof nome) != 0)
        return fallisce("ptsname");
    slaveTenuto_ = ::open(nome, O_RDWR | O_NOCTTY);
    if (slaveTenuto_ < 0)
        return fallisce("open slave");
    // Raw mode at 38400 baud; if the settings cannot be read, the defaults stay and opening still
    // succeeds.
    termios t{};
    if (tcgetattr(slaveTenuto_, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B38400);
        cfsetospeed(&t, B38400);
        tcsetattr(slaveTenuto_, TCSANOW, &t);
    }
    // Non-blocking, so ciclo's read returns EAGAIN on an empty line, which it takes as the line
    // seen empty.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    {
        std::lock_guard<std::mutex> l(mutex_);
        slave_ = QString::fromLocal8Bit(nome);
    }
    // When the link cannot be repointed, the terminal is closed again: apri either succeeds whole
    // or leaves nothing open.
    if (!puntaLink(errore, QString::fromLocal8Bit(nome))) {
        chiudi();
        return false;
    }
    return true;
}

// Closes both ends, clears the slave path so collegato() turns false, and makes the simulator
// forget its partial request and queued replies.
void EcuSimPty::chiudi()
{
    if (master_ >= 0)
        ::close(master_);
    if (slaveTenuto_ >= 0)
        ::close(slaveTenuto_);
    master_ = slaveTenuto_ = -1;
    {
        std::lock_guard<std::mutex> l(mutex_);
        slave_.clear();
        sim_.scollega();
    }
    // The terminal's number is free for any other process now: the link
    // must not lead there (a program reopening the port would talk to a
    // stranger). It points at nothing until the next terminal.
    if (!link_.isEmpty())
        puntaLink(nullptr, link_ + QStringLiteral(".staccato"));
}

// Creates the new link under a temporary per-process name and renames it over the old one, so the
// link path is replaced in one step. With no link configured, this is a success.
bool EcuSimPty::puntaLink(QString* errore, const QString& bersaglio)
{
    if (link_.isEmpty())
        return true;
    const QByteArray destinazione = link_.toLocal8Bit();
    const QByteArray tmp = destinazione + ".ecusim" + QByteArray::number(getpid());
    ::unlink(tmp.constData());
    if (::symlink(bersaglio.toLocal8Bit().constData(), tmp.constData()) != 0
        || ::rename(tmp.constData(), destinazione.constData()) != 0) {
        if (errore)
            *errore = QStringLiteral("cannot link %1: %2").arg(link_, QString::fromLocal8Bit(strerror(errno)));
        ::unlink(tmp.constData());
        return false;
    }
    return true;
}

bool EcuSimPty::avvia(const QString& percorsoLink, QString* errore)
{
    if (thread_.joinable()) {
        if (errore)
            *errore = QStringLiteral("already running");
        return false;
    }
    if (!percorsoLink.isEmpty()) {
        struct stat st {};
        // A missing path or an existing symbolic link may be taken over; anything else is refused.
        if (::lstat(percorsoLink.toLocal8Bit().constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            if (errore)
                *errore = QStringLiteral("%1 exists and is not a link").arg(percorsoLink);
            return false;
        }
    }
    link_ = percorsoLink;
    // Both ends are non-blocking: sveglia never waits on a full pipe, and draining stops once the
    // pipe is empty.
    if (::pipe2(sveglia_, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (errore)
            *errore = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (!apri(errore)) {
        ::close(sveglia_[0]);
        ::close(sveglia_[1]);
        sveglia_[0] = sveglia_[1] = -1;
        return false;
    }
    fine_ = false;
    thread_ = std::thread([this] { ciclo(); });
    return true;
}

// The thread is joined first, so nothing uses the descriptors while they are closed. The link is
// removed only if it is still a symbolic link. This may run without avvia, or twice.
void EcuSimPty::ferma()
{
    if (thread_.joinable()) {
        fine_ = true;
        sveglia();
        thread_.join();
    }
    chiudi();
    if (!link_.isEmpty()) {
        struct stat st {};
        const QByteArray p = link_.toLocal8Bit();
        if (::lstat(p.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(p.constData());
        link_.clear();
    }
    for (int& fd : sveglia_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

QString EcuSimPty::percorsoSlave() const
{
    std::lock_guard<std::mutex> l(mutex_);
    return slave_;
}

bool EcuSimPty::collegato() const { return !percorsoSlave().isEmpty(); }

void EcuSimPty::sveglia()
{
    if (sveglia_[1] >= 0) {
        const char c = 1;
        // A full pipe already holds a wake-up, so a failed write loses nothing.
        [[maybe_unused]] auto n = ::write(sveglia_[1], &c, 1);
    }
}

// Blocks the caller until ciclo has run the command at the top of its next pass; callers reach it
// only while the thread runs.
bool EcuSimPty::eseguiComando(int comando, QString* errore)
{
    std::unique_lock<std::mutex> l(comandoMutex_);
    comando_ = comando;
    comandoFatto_ = false;
    sveglia();
    comandoCv_.wait(l, [&] { return comandoFatto_; });
    if (!comandoEsito_ && errore)
        *errore = comandoErrore_;
    return comandoEsito_;
}

void EcuSimPty::staccaCavo()
{
    if (thread_.joinable())
        eseguiComando(Stacca, nullptr);
    else
        chiudi();
}

bool EcuSimPty::collegaCavo(QString* errore)
{
    if (thread_.joinable())
        return eseguiComando(Collega, errore);
    chiudi();
    return apri(errore);
}

void EcuSimPty::ciclo()
{
    QByteArray daScrivere;
    // Starts as the loop's start time, so the first bytes read count as arriving no earlier than
    // this.
    double vistaVuotaUs = adesso(); // when the line was last seen without bytes
    while (!fine_) {
        // Commands from other threads.
        {
            std::lock_guard<std::mutex> l(comandoMutex_);
            // A pending command drops unwritten bytes and cancels a scheduled reconnect. Stacca
            // always reports success; Collega reports apri's result.
            if (!comandoFatto_) {
                chiudi();
                daScrivere.clear();
                comandoErrore_.clear();
                comandoEsito_ = comando_ == Stacca || apri(&comandoErrore_);
                ricollegaAlleUs_ = -1;
                comandoFatto_ = true;
                comandoCv_.notify_all();
            }
        }

        double scadenza;
        {
            std::lock_guard<std::mutex> l(mutex_);
            // Bytes to put on the line, or a partial request to drop once
            // the line has been seen quiet for too long.
            scadenza = std::min(sim_.prossimaScadenzaUs(), sim_.scadenzaPausaUs() + 1.0);
        }
        if (ricollegaAlleUs_ >= 0)
            scadenza = std::min(scadenza, ricollegaAlleUs_);
        double attesaUs = scadenza - adesso();
        // Sleeps at most 200 ms, so fine_ and commands are seen in time even without a wake-up; a
        // deadline already past gives 0.
        if (!std::isfinite(attesaUs) || attesaUs > 200'000)
            attesaUs = 200'000;
        if (attesaUs < 0)
            attesaUs = 0;

        // POLLOUT is asked for only while bytes wait; otherwise a writable master would wake every
        // pass.
        pollfd fds[2] = {{sveglia_[0], POLLIN, 0}, {master_, short(POLLIN | (daScrivere.isEmpty() ? 0 : POLLOUT)), 0}};
        const nfds_t n = master_ >= 0 ? 2 : 1;
        // For example, 1 234 567 µs becomes 1 s and 234 567 000 ns.
        timespec ts{time_t(attesaUs / 1e6), long(std::fmod(attesaUs, 1e6) * 1000)};
        const int pronti = ::ppoll(fds, n, &ts, nullptr);
        // An interrupted wait just starts another pass; any other error ends the thread.
        if (pronti < 0 && errno != EINTR)
            break;

        if (fds[0].revents & POLLIN) {
            char scarto[64];
            while (::read(sveglia_[0], scarto, sizeof scarto) > 0) {
            }
        }
        if (master_ >= 0 && n == 2) {
            // The time is taken before the read: bytes the read does not
            // find came after it. A thread that was held up finds the
            // request's bytes together, and they count as sent together
            // at the time of the read.
            const double prima = adesso();
            char buf[4096];
            const ssize_t letti = ::read(master_, buf, sizeof buf);
            const double dopo = adesso();
            std::lock_guard<std::mutex> l(mutex_);
            if (letti > 0) {
                sim_.ricevi(QByteArray(buf, int(letti)), dopo, vistaVuotaUs);
            } else if (letti < 0 && errno == EAGAIN) {
                // The time is taken before the read, so later bytes cannot predate it; lineaVuota
                // may now drop a stale partial request.
                vistaVuotaUs = prima;
                sim_.lineaVuota(prima);
            }
        }

        const double ora = adesso();
        bool stacca = false;
        {
            std::lock_guard<std::mutex> l(mutex_);
            // Due bytes join any left over from a short write; the rest go out on later passes
            // when POLLOUT reports room.
            daScrivere.append(sim_.preleva(ora));
            stacca = sim_.staccoDovuto(ora);
        }
        if (master_ >= 0 && !daScrivere.isEmpty()) {
            const ssize_t scritti = ::write(master_, daScrivere.constData(), size_t(daScrivere.size()));
            if (scritti > 0)
                daScrivere.remove(0, int(scritti));
        }
        // A pull closes the terminal, drops unwritten bytes and runs the one-shot allaStaccata_
        // hook on the simulator; std::exchange clears it, so it fires once. A positive
        // ricollegaMs_ schedules the reopening.
        if (stacca) {
            chiudi();
            daScrivere.clear();
            {
                std::lock_guard<std::mutex> l(mutex_);
                if (auto f = std::exchange(allaStaccata_, nullptr))
                    f(sim_);
            }
            if (ricollegaMs_ > 0)
                ricollegaAlleUs_ = ora + ricollegaMs_ * 1000.0;
        }
        // One reopening attempt at the scheduled time; the schedule is cleared first, so there is
        // no retry.
        if (ricollegaAlleUs_ >= 0 && adesso() >= ricollegaAlleUs_) {
            ricollegaAlleUs_ = -1;
            apri(nullptr);
        }
    }
}
