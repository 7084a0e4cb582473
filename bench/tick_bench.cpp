// The floor under the program's CPU while connected: a bare headless widget
// application whose only work is the main scheduler's 14 ms precise tick and
// the one event pass each tick begins with. bench/cpu_connected.sh runs it
// beside the program over the same seconds: whatever the machine charges for
// waking 71 times a second shows in both, and the difference is the
// program's own work.
//
//   tick_bench        (runs until killed; QT_QPA_PLATFORM=offscreen)

#include "util/Clock.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget finestra;
    finestra.resize(320, 240);
    finestra.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(14);
    QObject::connect(&tick, &QTimer::timeout, [] { waiter().processOnce(); });
    tick.start();
    return app.exec();
}
