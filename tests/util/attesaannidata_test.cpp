// Waits that run events share one timer for their ends: a wait nested in
// another (a handler run meanwhile waits as well) ends at its own end, and
// the outer one at its own, early or late.

#include "util/Clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(AttesaMicrosecondi, NestedWaitsEachEndAtTheirOwnEnd)
{
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    for (const double interna : {30e3, 200e3}) { // ends before the outer wait, and after it
        SCOPED_TRACE(interna);
        double fineInterna = 0;
        const double inizio = TempoMicrosecondi();
        QTimer::singleShot(10, [&] {
            const double a = TempoMicrosecondi();
            AttesaMicrosecondi(interna);
            fineInterna = TempoMicrosecondi() - a;
        });
        AttesaMicrosecondi(100e3);
        const double durata = TempoMicrosecondi() - inizio;
        EXPECT_GE(fineInterna, interna);
        // The outer wait runs on to its own end, and no further than the
        // handler it ran (a busy machine may add to either).
        EXPECT_GE(durata, 100e3);
        EXPECT_LT(durata, std::max(100e3, 10e3 + interna) + 2e6);
    }
    // Once the waits are over, no timer of theirs wakes the loop.
    AttesaMicrosecondi(20e3);
    EXPECT_TRUE(app.findChildren<QTimer*>().size() <= 1);
    for (QTimer* t : app.findChildren<QTimer*>())
        EXPECT_FALSE(t->isActive());
}

} // namespace
