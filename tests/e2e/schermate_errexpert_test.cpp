// Pictures of the ECU error window (and, in Italian, after the ECU refused to
// clear its errors) and of the Expert page, locked and at the second level,
// with the question before the switch to SLAVE in Italian, and with erased
// work counters in English and Italian, and the expert view's link error
// box, which holds nothing up, after the cable was pulled, against the simulated ECU (see
// support/Schermate.h; scripts/screens.sh runs it).

#include "support/Schermate.h"

#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "link/Frames.h"
#include "link/SendWait.h"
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
    LasciaGirare(300);

    // The ECU refuses to clear its errors: the window says so, in Italian.
    FinestraPrincipale->MnuLngT[1]->trigger();
    ecu.conSim([](EcuSim& sim) {
        Guasto g;
        g.tipo = TipoGuasto::Stato;
        g.comando = CMD_CANC_ERR;
        sim.aggiungiGuasto(g);
        return 0;
    });
    FinestraPrincipale->CmdErrInj->click();
    f = FinestraPrincipale->findChild<FrmErrEcu*>();
    ASSERT_NE(f, nullptr);
    LasciaGirare(600);
    f->CmdErrInjCanc->click();
    LasciaGirare(600);
    salva(f, QStringLiteral("errors-refused-it"));
    f->close();
    FinestraPrincipale->MnuLngT[0]->trigger();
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

    // The question before the switch to SLAVE, in Italian, as it opens: No is
    // its default, and Enter answers it.
    FinestraPrincipale->MnuLngT[1]->trigger();
    {
        FotoMessaggio foto(QStringLiteral("expert-slave-question-it"));
        f->CmdChangeStatoEcu->click();
        EXPECT_TRUE(foto.Vista());
    }
    EXPECT_FALSE(RichiestaCambioStatoEcu);
    FinestraPrincipale->MnuLngT[0]->trigger();
    f->close();
}

// The Expert page of a car whose work counters were erased (all ones), in
// English and Italian: no hours, and the counters' caption whole.
TEST_F(Schermate, ExpertPageErasedCounters)
{
    avvia([](EcuSim& sim) {
        for (int i = 3; i < 11; ++i)
            sim.blocco2[i] = char(0xFF);
    });
    PassWord00 = QStringLiteral("uno");
    FinestraPrincipale->CmdExpert_Click();
    FrmSetExpert* f = FinestraPrincipale->findChild<FrmSetExpert*>();
    ASSERT_NE(f, nullptr);
    f->TxtPw->setText(PassWord00);
    QTest::keyRelease(f->TxtPw, Qt::Key_Return);
    ASSERT_EQ(f->Livello(), 1);
    f->Aggiorna();
    LasciaGirare(600);
    salva(f, QStringLiteral("expert-erased-counters"));
    FinestraPrincipale->MnuLngT[1]->trigger();
    LasciaGirare(600);
    salva(f, QStringLiteral("expert-erased-counters-it"));
    FinestraPrincipale->MnuLngT[0]->trigger();
    f->close();
}

// The expert view's box of a pulled cable, left open while the link goes on.
TEST_F(Schermate, ExpertViewLinkErrorBox)
{
    fissaCom1();
    avvia();
    PassWord00 = QStringLiteral("uno");
    VistaEsperto = true;
    FinestraPrincipale->MostraVistaEsperto(true);
    FinestraPrincipale->CmdExpert_Click();
    FrmSetExpert* f = FinestraPrincipale->findChild<FrmSetExpert*>();
    ASSERT_NE(f, nullptr);
    f->TxtPw->setText(PassWord00);
    QTest::keyRelease(f->TxtPw, Qt::Key_Return);
    MessaggiQt vere(true);
    setMessageService(&vere);
    ecu.staccaCavo();
    QPointer<QMessageBox> box;
    EXPECT_TRUE(AttendiSchermata(
        [&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()
                                                             && b->text() == QString::fromLatin1(TestoErrWDog))
                    box = b;
            return !box.isNull();
        },
        20'000));
    LasciaGirare(600);
    if (box) {
        salva(box, QStringLiteral("expert-link-error-box"));
        box->done(QMessageBox::Ok);
    }
    setMessageService(&caselle);
    VistaEsperto = false;
    PassWord00.clear();
    f->close();
}
