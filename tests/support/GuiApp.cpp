/*
 * Keeps one process-wide QApplication on the offscreen platform, created at the first guiApp call
 * and deleted by a test environment's TearDown when the run ends; schermoDi crops a widget's area
 * out of its window's screen image.
 */
#include "support/GuiApp.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QApplication* applicazione = nullptr;

struct AmbienteQt : ::testing::Environment {
    void TearDown() override
    {
        delete applicazione;
        applicazione = nullptr;
    }
};
const auto* const ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQt);

} // namespace

QApplication& guiApp()
{
    // argc and argv are static because QApplication keeps referring to them for its whole life.
    static int argc = 1;
    static char nome[] = "vt_test";
    static char* argv[] = {nome, nullptr};
    if (!applicazione) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        applicazione = new QApplication(argc, argv);
    }
    return *applicazione;
}

QImage schermoDi(QWidget* w)
{
    QWidget* f = w->window();
    const QPoint o = w->mapTo(f, QPoint(0, 0));
    return f->screen()->grabWindow(f->winId(), o.x(), o.y(), w->width(), w->height()).toImage().convertToFormat(
        QImage::Format_RGB32);
}
