#pragma once
// The microsecond clock and the waits that keep the event loop running.
//
// Both are seams: the program uses a monotonic steady clock and a waiter that
// sleeps inside the Qt event loop; tests install a virtual clock and a waiter
// that advances it.

#include <functional>

class MicroClock {
public:
    virtual ~MicroClock() = default;
    // Microseconds since an arbitrary origin; never goes backwards.
    virtual double micros() = 0;
    // Seconds since local midnight (the time of day), for AttesaSecondi.
    virtual double secondsOfDay() = 0;
};

class Waiter {
public:
    virtual ~Waiter() = default;
    // Lets pending events run at least once, then keeps them running until
    // the clock is past start + us. Must sleep, not spin.
    virtual void waitMicros(double us) = 0;
    // One pass over the pending events, no sleeping.
    virtual void processOnce() = 0;
    // Keeps events running until fatto() holds or the clock is past
    // start + us; true when fatto() held. fatto() is asked after every pass
    // over the events, so the wait ends with the event that settled it and
    // sleeps whole in between. This default steps waitMicros(1000).
    virtual bool waitFor(const std::function<bool()>& fatto, double us);
    // Sleeps us without running any event: the pause between two bytes of a
    // frame, during which no handler may run (one that waits, paints at
    // length or sends would hold the frame's remaining bytes back, and the
    // ECU drops a request whose bytes come too far apart). What falls due
    // meanwhile runs at the next wait. This default sleeps the thread.
    virtual void sleepMicros(double us);
};

// The installed clock and waiter (the real ones unless a test replaced them).
MicroClock& microClock();
Waiter& waiter();
// Install a replacement; nullptr restores the real one. Not owned.
void setMicroClock(MicroClock* c);
void setWaiter(Waiter* w);

// The real implementations, for tests that want them explicitly.
MicroClock& steadyMicroClock();
Waiter& eventLoopWaiter();

// High-resolution counter in microseconds (double precision).
double TempoMicrosecondi();
// Waits that let timers and control events run meanwhile.
void AttesaMicrosecondi(double durataUs);
// A pause that runs no event at all (Waiter::sleepMicros).
void PausaSenzaEventi(double durataUs);
void AttesaSecondi(double durataS);
// Waits, events running, until fatto() holds (true) or durataUs have passed
// (false); see Waiter::waitFor.
bool AttesaFinoA(const std::function<bool()>& fatto, double durataUs);
