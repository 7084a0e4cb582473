// The segmented bar: segment count and widths, filled and moving-segment
// display, limits of the scale and colours.

#include "service/UCtrlBar.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QEvent>

#include "support/GuiApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A bar of the given width in twips (a multiple of 15).
std::unique_ptr<UCtrlBar> Barra(int larghezzaTwips, int altezzaTwips = 300)
{
    guiApp();
    auto b = std::make_unique<UCtrlBar>();
    b->resize(larghezzaTwips / 15, altezzaTwips / 15);
    return b;
}

std::vector<int> Accesi(const UCtrlBar& b)
{
    std::vector<int> v;
    for (int i = 0; i < b.NumeroSegmenti(); ++i)
        if (b.SegmentoAcceso(i))
            v.push_back(i);
    return v;
}

TEST(UCtrlBar, ConfiguraBuildsEqualSegmentsOfWholePixels)
{
    auto b = Barra(1200);
    b->Configura(100, 0, 10, 0, 0xFF00, 0);
    ASSERT_EQ(b->NumeroSegmenti(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(b->LarghezzaSegmento(i), 120);
        EXPECT_EQ(b->SinistraSegmento(i), 120 * i);
    }
    // Every segment is lit until the first value.
    EXPECT_EQ(Accesi(*b).size(), 10u);

    // 1000 / 10 / 15 = 6.67 rounds to 7 pixels: the bar ends past the control.
    auto c = Barra(1005);
    c->Configura(100, 0, 10, 0, 0, 0);
    EXPECT_EQ(c->LarghezzaSegmento(0), 105);
    EXPECT_EQ(c->SinistraSegmento(9), 945);
}

TEST(UCtrlBar, ValueLightsSegmentsByMode)
{
    struct Caso {
        int modo;
        int16_t valore;
        std::vector<int> accesi;
    };
    const std::vector<Caso> casi = {
        {0, 35, {0, 1, 2}},
        {0, 100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {0, 250, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {0, 0, {}},
        {0, -5, {}},
        {2, 35, {3}},
        {2, 250, {9}},
        {2, 0, {0}},
        {2, -5, {0}},
    };
    for (const Caso& c : casi) {
        auto b = Barra(1200);
        b->Configura(100, 0, 10, 0, 0xFF00, int16_t(c.modo));
        b->setValore(c.valore);
        EXPECT_EQ(Accesi(*b), c.accesi) << "mode " << c.modo << " value " << c.valore;
    }
}

TEST(UCtrlBar, ScaleLimitsAreCorrected)
{
    // A step beyond the range becomes the range: one segment.
    auto b = Barra(1200);
    b->Configura(10, 0, 20, 0, 0, 0);
    EXPECT_EQ(b->StepVal(), 10);
    EXPECT_EQ(b->NumeroSegmenti(), 1);
    EXPECT_EQ(b->LarghezzaSegmento(0), 1200);

    // The minimum does not enter the value: 15 fills all ten of 10..20.
    auto c = Barra(1200);
    c->Configura(20, 10, 1, 0, 0, 0);
    EXPECT_EQ(c->NumeroSegmenti(), 10);
    c->setValore(15);
    EXPECT_EQ(Accesi(*c).size(), 10u);

    // A maximum below the minimum gives an empty scale: nothing lit, no crash.
    auto d = Barra(1200);
    d->Configura(5, 10, 1, 0, 0, 2);
    EXPECT_EQ(d->MaxVal(), 10);
    d->setValore(3);
    EXPECT_TRUE(Accesi(*d).empty());
}

TEST(UCtrlBar, ValueReadBackAndReconfiguration)
{
    auto b = Barra(1200);
    b->Configura(100, 0, 10, 0, 0x00FF00, 0);
    b->setValore(35);
    EXPECT_EQ(b->Valore(), 30);

    // Fewer segments keep the extra ones after the others; a new colour
    // reaches only segment 0, ForeColor all of them.
    b->Configura(50, 0, 10, 0, 0x0000FF, 0);
    EXPECT_EQ(b->NumeroSegmenti(), 10);
    EXPECT_EQ(b->ColoreSegmento(0), 0x0000FFu);
    EXPECT_EQ(b->ColoreSegmento(5), 0x00FF00u);
    // Segment 0 takes the new width, the old ones keep theirs and line up.
    EXPECT_EQ(b->LarghezzaSegmento(0), 240);
    EXPECT_EQ(b->LarghezzaSegmento(5), 120);
    EXPECT_EQ(b->SinistraSegmento(5), 240 + 4 * 120);
    b->setValore(50);
    EXPECT_EQ(Accesi(*b).size(), 5u);
    b->setForeColor(0xFFFF00);
    for (int i = 0; i < b->NumeroSegmenti(); ++i)
        EXPECT_EQ(b->ColoreSegmento(i), 0xFFFF00u);
}

TEST(UCtrlBar, ColoursAreBgrOrSystem)
{
    guiApp();
    EXPECT_EQ(ColoreVb(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColoreVb(0xFFFF00), QColor(0, 255, 255));
    QPalette p;
    p.setColor(QPalette::Button, QColor(1, 2, 3));
    EXPECT_EQ(ColoreVb(0x8000000F, p), QColor(1, 2, 3));
}

TEST(UCtrlBar, BarValueRoundsHalvesToEven)
{
    EXPECT_EQ(ValoreBarra(2.5), 2);
    EXPECT_EQ(ValoreBarra(3.5), 4);
    EXPECT_EQ(ValoreBarra(1e9), 32767);
    EXPECT_EQ(ValoreBarra(std::nan("")), 0);
}

} // namespace

TEST(UCtrlBar, ANewValueRepaintsTheBarAloneAndLooksAsDrawnAfresh)
{
    guiApp();
    QWidget finestra;
    finestra.resize(240, 60);
    auto* b = new UCtrlBar(&finestra);
    b->setGeometry(10, 10, 2940 / 15, 20);
    b->Configura(10, 0, 1, 0, 0xFF00, 2);
    finestra.show();
    QApplication::processEvents();
    ContaDisegni sotto, sopra;
    finestra.installEventFilter(&sotto);
    b->installEventFilter(&sopra);
    for (int16_t v : {3, 7, 1}) {
        b->setValore(v);
        QApplication::processEvents();
    }
    EXPECT_EQ(sotto.disegni, 0);
    EXPECT_EQ(sopra.disegni, 3);
    // What the screen holds after those repaints is the bar drawn afresh.
    const QImage schermo = finestra.screen()->grabWindow(finestra.winId(), 10, 10, b->width(), b->height()).toImage();
    const QImage fresca = b->grab().toImage();
    EXPECT_EQ(schermo.convertToFormat(QImage::Format_RGB32), fresca.convertToFormat(QImage::Format_RGB32));
}
