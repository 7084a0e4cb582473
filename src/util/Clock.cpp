#include "util/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QPointer>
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
        Livello livello(*this);
        processOnce();
        for (;;) {
            const double left = end - clk.micros();
            if (left <= 0)
                return;
            // The rest below the timer's granularity on our own loop: the
            // events had their pass; sleep it whole and end (a pass after it
            // would only cost the byte pauses a second wake-up each).
            if (left < kTimerGranularityUs && conCiclo()) {
                std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(left)));
                return;
            }
            dormi(left, left, end);
        }
    }

    bool waitFor(const std::function<bool()>& fatto, double us) override
    {
        MicroClock& clk = microClock();
        const double end = clk.micros() + (us > 0 ? us : 0);
        Livello livello(*this);
        processOnce();
        for (;;) {
            if (fatto())
                return true;
            const double left = end - clk.micros();
            if (left <= 0)
                return false;
            // Without an event loop of ours, look again every millisecond.
            dormi(left, 1000.0, end);
        }
    }

private:
    // True on the thread that runs our event loop.
    static bool conCiclo()
    {
        return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    // One step of a wait with `left` us to go. Below the timer's granularity
    // a precise sleep for the rest; on a thread without our event loop a
    // precise sleep of at most `fuoriCiclo` us; otherwise a sleep in the
    // event loop until the next event or the end of the wait.
    void dormi(double left, double fuoriCiclo, double end)
    {
        const bool senzaCiclo = !conCiclo();
        if (senzaCiclo || left < kTimerGranularityUs) {
            const double sonno = senzaCiclo ? std::min(left, fuoriCiclo) : left;
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(sonno)));
            processOnce();
            return;
        }
        // The wait's end is armed once: the events that come meanwhile each
        // end a pass, and the next pass sleeps on the same timer.
        if (!sveglia_) {
            sveglia_ = new QTimer(QCoreApplication::instance());
            sveglia_->setSingleShot(true);
            sveglia_->setTimerType(Qt::PreciseTimer);
        }
        if (!sveglia_->isActive() || livelloArmato_ != livello_ || fineArmata_ != end) {
            sveglia_->start(static_cast<int>(left / 1000.0));
            livelloArmato_ = livello_;
            fineArmata_ = end;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // One timer ends the waits of our loop's thread. A wait nested in
    // another (a handler run by the outer wait waits too) takes it for its
    // own end; the outer one arms it again for its end when it goes on. A
    // wait that is over leaves it stopped: no wake-up follows a wait.
    struct Livello {
        EventLoopWaiter& w;
        explicit Livello(EventLoopWaiter& waiter) : w(waiter) { ++w.livello_; }
        ~Livello()
        {
            if (w.sveglia_ && w.livelloArmato_ == w.livello_) {
                w.sveglia_->stop();
                w.livelloArmato_ = -1;
            }
            --w.livello_;
        }
    };
    QPointer<QTimer> sveglia_; // a child of the application, gone with it
    int livello_ = 0;
    int livelloArmato_ = -1;
    double fineArmata_ = 0;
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

void PausaSenzaEventi(double durataUs) { waiter().sleepMicros(durataUs); }

void Waiter::sleepMicros(double us)
{
    if (us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(us)));
}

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
