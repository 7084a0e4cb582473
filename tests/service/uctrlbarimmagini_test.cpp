// The segmented bar copies its values from two pictures (all segments lit,
// none lit): on the screen it looks as each segment drawn in turn over the
// background, in both modes, live and stale, and after a change of colour.

#include "service/UCtrlBar.h"

#include "support/GuiApp.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// The bar as drawn segment by segment: the background, each lit segment
// (with a gap of background and a darker outline when it has a border),
// the outline of the whole bar.
QImage ComeDisegnata(const UCtrlBar& b, bool bordo)
{
    QImage img(b.size(), QImage::Format_RGB32);
    QPainter p(&img);
    const QPalette& pal = b.palette();
    p.fillRect(img.rect(), ColoreVb(b.BackColor(), pal));
    for (int i = 0; i < b.NumeroSegmenti(); ++i) {
        if (!b.SegmentoAcceso(i) || b.LarghezzaSegmento(i) <= 0)
            continue;
        const QRect r(b.SinistraSegmento(i) / 15, 0, b.LarghezzaSegmento(i) / 15, b.height());
        const QColor c = b.isEnabled() ? ColoreVb(b.ColoreSegmento(i), pal) : pal.color(QPalette::Disabled, QPalette::Mid);
        if (bordo) {
            p.fillRect(r.adjusted(0, 0, -1, 0), c);
            p.setPen(c.darker(140));
            p.drawRect(r.adjusted(0, 0, -2, -1));
        } else {
            p.fillRect(r, c);
        }
    }
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    return img;
}

TEST(UCtrlBar, ValuesLookAsTheSegmentsDrawnInTurn)
{
    guiApp();
    struct Caso {
        int16_t modo;
        bool bordo;
    };
    for (const Caso c : {Caso{2, true}, Caso{1, true}, Caso{0, false}}) {
        QWidget finestra;
        finestra.resize(260, 60);
        auto* b = new UCtrlBar(&finestra);
        b->setGeometry(10, 10, 3000 / 15, 20);
        finestra.show();
        QApplication::processEvents();
        b->Configura(30, 0, 1, 0x8000000F, 0x0000FF, c.modo);
        for (const bool vivi : {true, false}) {
            b->setEnabled(vivi);
            for (const int16_t v : {int16_t(0), int16_t(1), int16_t(7), int16_t(19), int16_t(30), int16_t(45), int16_t(3)}) {
                if (v == 19)
                    b->setForeColor(0x00FF00);
                b->setValore(v);
                QApplication::processEvents();
                SCOPED_TRACE(testing::Message() << "mode " << c.modo << (vivi ? " live " : " stale ") << v);
                const QImage schermo = finestra.screen()
                                           ->grabWindow(finestra.winId(), 10, 10, b->width(), b->height())
                                           .toImage()
                                           .convertToFormat(QImage::Format_RGB32);
                EXPECT_EQ(schermo, ComeDisegnata(*b, c.bordo));
            }
            b->setForeColor(0x0000FF);
        }
    }
}

} // namespace
