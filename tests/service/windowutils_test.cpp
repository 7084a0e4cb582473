/*
 * Tests the window helpers against the shared GUI application: a window centred on its screen but
 * raised by 30 pixels, hidden named controls shown again while a tab widget still shows only its
 * current page, the window icon taken from a private installation tree only when the tree holds
 * it, and twip geometry turned into pixels. Passing a null widget must simply return.
 */
#include "service/WindowUtils.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include "support/GuiApp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
} // namespace

TEST(WindowUtils, CentraFormSitsAboveTheCentre)
{
    guiApp();
    QWidget w;
    w.resize(200, 100);
    CentraForm(&w);
    const QRect area = w.screen()->geometry();
    const QRect f = w.frameGeometry();
    EXPECT_EQ(f.x(), area.x() + (area.width() - f.width()) / 2);
    // The frame sits centred across, but 30 pixels above the vertical centre.
    EXPECT_EQ(f.y(), area.y() + (area.height() - f.height()) / 2 - 30);
}

TEST(WindowUtils, MostraTuttiControlliShowsNamedControlsOnly)
{
    guiApp();
    QWidget w;
    auto* a = new QPushButton(&w);
    a->setObjectName(QStringLiteral("CmdA"));
    a->hide();
    auto* tabs = new QTabWidget(&w);
    tabs->setObjectName(QStringLiteral("SstMain"));
    auto* p0 = new QWidget;
    p0->setObjectName(QStringLiteral("Page0"));
    auto* p1 = new QWidget;
    p1->setObjectName(QStringLiteral("Page1"));
    tabs->addTab(p0, QStringLiteral("0"));
    tabs->addTab(p1, QStringLiteral("1"));
    auto* lbl = new QLabel(p1);
    lbl->setObjectName(QStringLiteral("LblB"));
    lbl->hide();
    w.show();
    ASSERT_EQ(tabs->currentIndex(), 0);

    MostraTuttiControlli(&w);

    EXPECT_FALSE(a->isHidden());
    EXPECT_FALSE(lbl->isHidden());
    // Only the current page of a tab widget is visible, so showing controls must not show page 1.
    EXPECT_TRUE(p1->isHidden()); // the second page stays behind the first
    EXPECT_FALSE(p0->isHidden());
    MostraTuttiControlli(nullptr);
}

TEST(WindowUtils, CaricaIconaFinestraTakesTheTreesIconWhenItIsThere)
{
    guiApp();
    {
        TempRoot conIcona;
        QWidget w;
        CaricaIconaFinestra(&w);
        EXPECT_FALSE(w.windowIcon().isNull());
    }
    {
        TempRoot senzaIcona(false);
        QWidget w;
        CaricaIconaFinestra(&w);
        EXPECT_TRUE(w.windowIcon().isNull());
    }
    CaricaIconaFinestra(nullptr);
}

TEST(WindowUtils, PosizionaTwipDropsThePartPixel)
{
    guiApp();
    QWidget genitore;
    auto* c = new QWidget(&genitore);
    // Twips divide by 15 and truncate: 120→8, 29→1, 8400→560, 345.9→23.
    PosizionaTwip(c, 120, 29, 8400, 345.9);
    EXPECT_EQ(c->geometry(), QRect(8, 1, 560, 23));
    // Truncation goes toward zero: -20/15 gives -1, 14/15 gives 0.
    EXPECT_EQ(TwipRectToPixel(-20, 14, 15, 0), QRect(-1, 0, 1, 0));
}
