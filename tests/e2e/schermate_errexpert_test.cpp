// Pictures of the ECU error window and of the Expert page, locked and at the
// second level, against the simulated ECU (see support/Schermate.h;
// scripts/screens.sh runs it).

#include "support/Schermate.h"

#include "core/ScaleSettings.h"
#include "service/FrmErrEcu.h"
#include "service/FrmSetExpert.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

TEST_F(Schermate, ErrorWindow)
{
    avvia([](EcuSim& sim) {
        sim.errori[0] = 1;      // present
        sim.errori[2] = 1;      // present
        sim.errori[32 + 10] = 1; // stored
    });
    ASSERT_TRUE(AttendiSchermata([] { return !FinestraPrincipale->CmdErrInj->isHidden(); }, 15000));
    FinestraPrincipale->CmdErrInj->click();
    FrmErrEcu* f = FinestraPrincipale->findChild<FrmErrEcu*>();
    ASSERT_NE(f, nullptr);
    LasciaGirare(1200);
    salva(f, QStringLiteral("errors"));
    f->close();
}

TEST_F(Schermate, ExpertPage)
{
    avvia([](EcuSim& sim) { sim.blocco3[73] = 5; }); // sensitivity 1.0 ms
    PassWord00 = QStringLiteral("uno");
    PassWord01 = QStringLiteral("due");
    FinestraPrincipale->CmdExpert_Click();
    FrmSetExpert* f = FinestraPrincipale->findChild<FrmSetExpert*>();
    ASSERT_NE(f, nullptr);
    LasciaGirare(600);
    salva(f, QStringLiteral("expert-locked"));
    f->TxtPw->setText(PassWord01);
    QTest::keyRelease(f->TxtPw, Qt::Key_Return);
    ASSERT_EQ(f->Livello(), 2);
    f->Aggiorna();
    LasciaGirare(600);
    salva(f, QStringLiteral("expert-level2"));
    f->close();
}
