// The link pump's timer wakes the thread only when the step has work: not
// while a step pauses with events running (the link's closing and opening
// pauses: nothing could run it), and not before a far deadline (the
// keep-alive's, seconds ahead); every such wake-up is a sleep broken for
// nothing.

#include "link/RisveglioLink.h"

#include "util/Clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RisveglioLink, AStepThatPausesIsNotWokenByItsTimerMeanwhile)
{
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    QTimer timer;
    int scatti = 0; // the timer's ticks while the step pauses
    bool inPausa = false;
    QObject::connect(&timer, &QTimer::timeout, [&] { scatti += inPausa; });
    int passi = 0;
    RisveglioLink sveglia(
        &timer, [] { return nullptr; }, [](double ora) { return PassoLinkAtteso{ora + 1000.0, false}; },
        [&] {
            if (++passi > 1)
                return;
            inPausa = true;
            AttesaMicrosecondi(3.5 * RisveglioLink::PassoMassimo_ms * 1000.0);
            inPausa = false;
        });
    timer.setInterval(1);
    timer.start();
    // The first step pauses; the steps after it come again at their pace.
    ASSERT_TRUE(AttesaFinoA([&] { return passi >= 3; }, 20e6));
    EXPECT_EQ(scatti, 0);
    EXPECT_TRUE(timer.isActive());
}

TEST(RisveglioLink, AfterAStepThatPausedItsNextDeadlineComesThoughNobodySleepsInTheLoop)
{
    // A step that paused with events running leaves its timer asleep; the
    // code after it may then look at the link in short waits that run the
    // events without ever sleeping in the loop (a request's retry waiting
    // for the port to be opened again). The next step must come all the same.
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    QTimer timer;
    int passi = 0;
    RisveglioLink sveglia(
        &timer, [] { return nullptr; }, [](double ora) { return PassoLinkAtteso{ora + 1000.0, false}; },
        [&] {
            if (++passi == 1)
                AttesaMicrosecondi(1.5 * RisveglioLink::PassoMassimo_ms * 1000.0);
        });
    timer.setInterval(1);
    timer.start();
    ASSERT_TRUE(AttesaFinoA([&] { return passi >= 1; }, 20e6));
    const double fine = TempoMicrosecondi() + 5e6;
    while (passi < 2 && TempoMicrosecondi() < fine)
        AttesaMicrosecondi(500);
    EXPECT_GE(passi, 2);
}

TEST(RisveglioLink, AFarDeadlineIsSleptWholeNotInStepsOfTheLongestSleep)
{
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    QTimer timer;
    int passi = 0;
    double scadenza = TempoMicrosecondi() + 6.5 * RisveglioLink::PassoMassimo_ms * 1000.0;
    RisveglioLink sveglia(
        &timer, [] { return nullptr; }, [&](double) { return PassoLinkAtteso{scadenza, false}; },
        [&] {
            ++passi;
            scadenza = INFINITY;
        });
    timer.setInterval(1);
    timer.start();
    // Nothing until the deadline, then its step.
    AttesaMicrosecondi(5.0 * RisveglioLink::PassoMassimo_ms * 1000.0);
    EXPECT_EQ(passi, 0);
    EXPECT_TRUE(AttesaFinoA([&] { return passi == 1; }, 20e6));
}

} // namespace
