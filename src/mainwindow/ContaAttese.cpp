/*
 * Wraps the waiter in use so that each wait adds one to profondita_ for as long as it runs, nested
 * waits included. AtteseAperte and NessunaAttesaAperta read that count.
 */
#include "mainwindow/ContaAttese.h"

#include <QThread>

namespace {
ContaAttese* g_conta = nullptr;

// Raises the count when built and lowers it when destroyed, so the count drops on every way out of
// the wait.
struct Profondita {
    int& n;
    explicit Profondita(int& v) : n(v) { ++n; }
    ~Profondita() { --n; }
};
} // namespace

void ContaAttese::waitMicros(double us)
{
    Profondita p(profondita_);
    base_.waitMicros(us);
}

void ContaAttese::processOnce()
{
    Profondita p(profondita_);
    base_.processOnce();
}

bool ContaAttese::waitFor(const std::function<bool()>& fatto, double us)
{
    Profondita p(profondita_);
    return base_.waitFor(fatto, us);
}

void InstallaContaAttese()
{
    if (g_conta)
        return;
    g_conta = new ContaAttese(waiter());
    setWaiter(g_conta);
}

int AtteseAperte()
{
    return g_conta ? g_conta->profondita() : 0;
}

bool NessunaAttesaAperta()
{
    // Level 1 is the main event loop; a higher level means a modal loop is running.
    return AtteseAperte() == 0 && QThread::currentThread()->loopLevel() <= 1;
}
