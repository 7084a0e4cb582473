#include "core/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

class SteadyClock final : public MicroClock {
public:
    double micros() override
    {
        using namespace std::chrono;
        return double(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
    }
    double secondsOfDay() override
    {
        const QTime t = QTime::currentTime();
        return t.msecsSinceStartOfDay() / 1000.0;
    }
};

// Below this a timer cannot be trusted to wake us in time: one event pass,
// then a precise sleep for the rest.
constexpr double kTimerGranularityUs = 1000.0;

class EventLoopWaiter final : public Waiter {
public:
    void processOnce() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    void waitMicros(double us) override
    {
        MicroClock& clk = microClock();
        const double end = clk.micros() + (us > 0 ? us : 0);
        processOnce();
        for (;;) {
            const double now = clk.micros();
            const double left = end - now;
            if (left <= 0)
                return;
            if (left < kTimerGranularityUs || !QCoreApplication::instance()
                || QThread::currentThread() != QCoreApplication::instance()->thread()) {
                std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(left)));
                processOnce();
                continue;
            }
            // Sleep in the event loop until the next event or our deadline.
            QTimer wake;
            wake.setSingleShot(true);
            wake.setTimerType(Qt::PreciseTimer);
            wake.start(static_cast<int>(left / 1000.0));
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    bool waitFor(const std::function<bool()>& fatto, double us) override
    {
        MicroClock& clk = microClock();
        const double end = clk.micros() + (us > 0 ? us : 0);
        processOnce();
        for (;;) {
            if (fatto())
                return true;
            const double left = end - clk.micros();
            if (left <= 0)
                return false;
            if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
                // No event loop of ours to sleep in: look again every
                // millisecond.
                std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(std::min(left, 1000.0))));
                processOnce();
                continue;
            }
            if (left < kTimerGranularityUs) {
                std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(left)));
                processOnce();
                continue;
            }
            // Sleep until the next event (the one that may settle it) or the
            // end of the wait.
            QTimer wake;
            wake.setSingleShot(true);
            wake.setTimerType(Qt::PreciseTimer);
            wake.start(static_cast<int>(left / 1000.0));
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
};

SteadyClock g_steady;
EventLoopWaiter g_eventWaiter;
MicroClock* g_clock = nullptr;
Waiter* g_waiter = nullptr;

} // namespace

MicroClock& steadyMicroClock() { return g_steady; }
Waiter& eventLoopWaiter() { return g_eventWaiter; }
MicroClock& microClock() { return g_clock ? *g_clock : g_steady; }
Waiter& waiter() { return g_waiter ? *g_waiter : g_eventWaiter; }
void setMicroClock(MicroClock* c) { g_clock = c; }
void setWaiter(Waiter* w) { g_waiter = w; }

double TempoMicrosecondi() { return microClock().micros(); }

void AttesaMicrosecondi(double durataUs) { waiter().waitMicros(durataUs); }

bool AttesaFinoA(const std::function<bool()>& fatto, double durataUs) { return waiter().waitFor(fatto, durataUs); }

bool Waiter::waitFor(const std::function<bool()>& fatto, double us)
{
    const double end = microClock().micros() + (us > 0 ? us : 0);
    for (;;) {
        waitMicros(1000);
        if (fatto())
            return true;
        if (microClock().micros() > end)
            return false;
    }
}

void AttesaSecondi(double durataS)
{
    // Measured on the microsecond clock rather than the time of day, so that a
    // wait across midnight ends on time instead of hanging.
    if (durataS <= 0)
        return;
    waiter().waitMicros(durataS * 1e6);
}
