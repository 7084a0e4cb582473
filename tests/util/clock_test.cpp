/*
 * Checks the clock helpers. The real clock never runs backwards, and a real wait keeps Qt timers
 * firing until its end. Under VirtualTime, a zero wait runs the step hook once, and a 5000 µs wait
 * moves the fake clock exactly 5000 µs.
 */
#include "support/TestSupport.h"
#include "util/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

TEST(Clock, RealClockIsMonotonic)
{
    double a = TempoMicrosecondi();
    double b = TempoMicrosecondi();
    EXPECT_LE(a, b);
}

TEST(Clock, EventLoopWaitRunsTimersAndEndsOnTime)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    int ticks = 0;
    QTimer t;
    t.setTimerType(Qt::PreciseTimer);
    QObject::connect(&t, &QTimer::timeout, [&] { ++ticks; });
    t.start(5);
    QElapsedTimer el;
    el.start();
    AttesaMicrosecondi(60'000);
    EXPECT_GE(el.nsecsElapsed(), 60'000'000);
    EXPECT_GE(ticks, 3);
}

TEST(Clock, ZeroWaitProcessesEventsOnceAndSecondsWaitOfZeroReturns)
{
    VirtualTime vt;
    int steps = 0;
    vt.waiter.onStep = [&] { ++steps; };
    // FakeWaiter::waitMicros calls processOnce once before its loop, so even a zero wait counts
    // one step; AttesaSecondi(0) counts none.
    AttesaMicrosecondi(0);
    EXPECT_EQ(steps, 1);
    steps = 0;
    AttesaSecondi(0);
    EXPECT_EQ(steps, 0);
    AttesaMicrosecondi(5000);
    EXPECT_EQ(vt.clock.now, 1'005'000.0);
}
