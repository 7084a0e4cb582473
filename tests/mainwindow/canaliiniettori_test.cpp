// The injector panel's rows follow the cylinder count: one number label and
// two bars per cylinder, every bar emptied, and the injector selector rebuilt
// with nothing highlighted.

#include "mainwindow/TempiIniettori.h"
#include "service/UCtrlBar.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>

#include "support/GuiApp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

int Evidenziate(const PannelloIniettori& p)
{
    int n = 0;
    for (const QLabel* l : p.LblInj)
        n += l->frameShape() == QFrame::Box ? 1 : 0;
    return n;
}

TEST(CanaliIniettori, RowsFollowTheCylinderCount)
{
    guiApp();
    PannelloIniettori p;
    // Rows shown for each count, one call after the other on the same panel
    // (a smaller count hides the rows again, the selector starts afresh).
    struct Caso { int cilindri, righe, voci; };
    const Caso casi[] = {{4, 4, 5}, {6, 6, 7}, {8, 8, 9}, {3, 3, 4}, {0, 0, 1}, {-1, 0, 1}, {10, 8, 11}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.cilindri);
        for (int i = 0; i < 8; ++i) {
            p.InjPetBar[size_t(i)]->setValore(12);
            p.InjGasBar[size_t(i)]->setValore(7);
        }
        p.CmbInj->setCurrentIndex(1);
        p.CmbInj_Click();

        p.IstanzaInj(c.cilindri);
        for (int i = 0; i < 8; ++i) {
            const bool vista = i < c.righe;
            EXPECT_EQ(!p.LblInj[size_t(i)]->isHidden(), vista) << i;
            EXPECT_EQ(!p.InjPetBar[size_t(i)]->isHidden(), vista) << i;
            EXPECT_EQ(!p.InjGasBar[size_t(i)]->isHidden(), vista) << i;
            EXPECT_EQ(p.LblInj[size_t(i)]->text(), QString::number(i + 1));
            EXPECT_EQ(p.InjPetBar[size_t(i)]->Valore(), 0) << i;
            EXPECT_EQ(p.InjGasBar[size_t(i)]->Valore(), 0) << i;
        }
        QStringList attese{"Inj_##"};
        for (int k = 1; k < c.voci; ++k)
            attese << QStringLiteral("Inj_%1").arg(k);
        EXPECT_EQ(VociCombo(p.CmbInj), attese);
        EXPECT_EQ(p.CmbInj->currentIndex(), 0);
        EXPECT_EQ(Evidenziate(p), 0);
    }
    // With ten injectors offered, the ninth and tenth have no label to
    // highlight; the second has.
    p.CmbInj->setCurrentIndex(9);
    p.CmbInj_Click();
    EXPECT_EQ(Evidenziate(p), 0);
    p.CmbInj->setCurrentIndex(2);
    p.CmbInj_Click();
    EXPECT_EQ(Evidenziate(p), 1);
    EXPECT_EQ(p.LblInj[1]->frameShape(), QFrame::Box);
}

} // namespace
