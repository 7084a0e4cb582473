#include "util/SegnaliFine.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
constexpr int Segnali[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_prima[std::size(Segnali)]; // the actions before ours
bool g_presi[std::size(Segnali)];             // the signals ours took

// Async-signal-safe: one write to a non-blocking pipe; a full pipe already
// holds a request, so a lost byte loses nothing.
void AlSegnale(int)
{
    const int errnoPrima = errno;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
    errno = errnoPrima;
}

} // namespace

SegnaliFine::SegnaliFine(std::function<void()> richiestaFine, QObject* parent)
    : QObject(parent), richiestaFine_(std::move(richiestaFine))
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // another object holds the signals, or no pipe: their actions stay
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Leggi(); });
    struct sigaction sa {};
    sa.sa_handler = AlSegnale;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Segnali); ++i) {
        ::sigaction(Segnali[i], nullptr, &g_prima[i]);
        // A hang-up ignored from the start (nohup) stays ignored: whoever
        // started the program asked it to outlive its terminal.
        g_presi[i] = !(Segnali[i] == SIGHUP && g_prima[i].sa_handler == SIG_IGN);
        if (g_presi[i])
            ::sigaction(Segnali[i], &sa, nullptr);
    }
}

SegnaliFine::~SegnaliFine()
{
    if (!notifier_)
        return;
    for (size_t i = 0; i < std::size(Segnali); ++i)
        if (g_presi[i])
            ::sigaction(Segnali[i], &g_prima[i], nullptr);
    delete notifier_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SegnaliFine::Leggi()
{
    char buf[64];
    int n = 0;
    for (ssize_t r; (r = ::read(g_pipe[0], buf, sizeof buf)) > 0;)
        n += int(r);
    if (n == 0)
        return;
    ricevuti_ += n;
    if (richiestaFine_)
        richiestaFine_();
}
