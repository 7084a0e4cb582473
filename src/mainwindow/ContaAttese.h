#pragma once
// Keeps count of the waits that are running: a wait lets events run, so a
// handler can start inside another handler's wait. The window is unloaded
// only when no wait is open below it and no modal loop is running.

#include "util/Clock.h"

class ContaAttese final : public Waiter {
public:
    explicit ContaAttese(Waiter& base) : base_(base) {}
    void waitMicros(double us) override;
    void processOnce() override;
    bool waitFor(const std::function<bool()>& fatto, double us) override;
    void sleepMicros(double us) override { base_.sleepMicros(us); }
    int profondita() const { return profondita_; }

private:
    Waiter& base_;
    int profondita_ = 0;
};

// Installs a counter around the waiter in use (once).
void InstallaContaAttese();
// Waits open at this moment (0 when none, or when no counter is installed).
int AtteseAperte();
// True when nothing is nested: no wait is open and no modal loop runs.
bool NessunaAttesaAperta();
