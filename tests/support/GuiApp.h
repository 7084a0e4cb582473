#pragma once
// The one QApplication of a widget test program, on the offscreen platform.
// It is created at first use and deleted when the test run ends, before the
// program's static objects go (Qt's input devices still need it then).

#include <QEvent>
#include <QObject>

class QApplication;
class QImage;
class QWidget;

QApplication& guiApp();

// The widget's rectangle as its window shows it on the screen (the backing
// store after the repaints, not a fresh rendering), in RGB32.
QImage schermoDi(QWidget* w);

// Counts the paint events of the widgets it is installed on as an event
// filter (it takes none of them).
struct ContaDisegni : QObject {
    int disegni = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        disegni += e->type() == QEvent::Paint;
        return false;
    }
};
