// The choice among rows as the installer meets it: real keys and clicks on
// the real dialog. Nothing is chosen by a key alone.

#include "mainwindow/SceltaQt.h"
#include "support/GuiApp.h"
#include "util/MessageService.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QStringList Voci = {"BACKUP/A.ecu - write these settings", "BACKUP/B.ecu - write these settings",
                          "The factory settings"};

// Clicks the middle of a row.
void Clicca(DialogoScelta& d, int riga)
{
    QListWidget* l = d.Voci();
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(riga)).center());
}

TEST(Scelta, KeysAloneChooseNothingAndOkWaitsForARow)
{
    guiApp();
    struct Caso {
        const char* nome;
        int riga;      // clicked first (-1: none)
        Qt::Key tasto; // then pressed
    };
    const Caso casi[] = {
        {"Enter", -1, Qt::Key_Return},
        {"keypad Enter", -1, Qt::Key_Enter},
        {"Space on the focused default", -1, Qt::Key_Space},
        {"Esc", -1, Qt::Key_Escape},
        {"a row clicked, then Enter", 1, Qt::Key_Return},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        DialogoScelta d(QStringLiteral("Which?"), QStringLiteral(" Firmware "), Voci);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        QPushButton* ok = d.Pulsanti()->button(QDialogButtonBox::Ok);
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_TRUE(d.Voci()->selectedItems().isEmpty());
        if (c.riga >= 0) {
            Clicca(d, c.riga);
            EXPECT_TRUE(ok->isEnabled());
        }
        QTest::keyClick(d.focusWidget() ? d.focusWidget() : static_cast<QWidget*>(&d), c.tasto);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.Scelta(), -1);
    }

    // A row and OK choose it.
    DialogoScelta d(QStringLiteral("Which?"), QStringLiteral(" Firmware "), Voci);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QPushButton* ok = d.Pulsanti()->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton); // disabled: nothing
    EXPECT_TRUE(d.isVisible());
    Clicca(d, 2);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Scelta(), 2);
}

TEST(Scelta, NobodyToAskChoosesNothing)
{
    guiApp();
    // Unseen (offscreen), and after the program was asked to end from outside.
    SceltaQt servizio;
    setSceltaService(&servizio);
    EXPECT_EQ(MostraScelta(QStringLiteral("Which?"), QString(), Voci), -1);
    ImpostaSenzaDomande(true);
    EXPECT_EQ(MostraScelta(QStringLiteral("Which?"), QString(), Voci), -1);
    ImpostaSenzaDomande(false);
    setSceltaService(nullptr);
}

} // namespace
