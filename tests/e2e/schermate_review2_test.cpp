// Pictures for a review of the layout: the main window at its smallest size,
// and the main window and its service windows in Italian, against the
// simulated ECU (see support/Schermate.h; scripts/screens.sh runs it). Each
// picture's layout faults (overlaps, overhangs, cut texts) are listed on the
// test's output.

#include "mainwindow/PaginaConfigurazione.h"
#include "mainwindow/PannelliPrincipali.h"
#include "mainwindow/PagineMain.h"
#include "link/ClsComm.h"
#include "core/ScaleSettings.h"
#include "service/FrmErrEcu.h"
#include "service/FrmInjSet.h"
#include "service/FrmLevelSetting.h"
#include "service/FrmSetExpert.h"
#include "service/FrmStartUp.h"
#include "service/FrmUpdate.h"
#include "support/GeometriaControlli.h"
#include "support/Schermate.h"
#include "viewer/FrmView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <iostream>

namespace {

// Adds to Schermate a picture that also lists its layout faults, and a walk through every tab of
// the main window.
class Revisione : public Schermate {
protected:
    // Saves the picture first, then prints each fault DifettiGeometria finds, prefixed by the
    // picture's name so every fault points back to its file.
    void foto(QWidget* finestra, const QString& nome)
    {
        salva(finestra, nome);
        for (const QString& d : DifettiGeometria(finestra))
            std::cout << nome.toStdString() << ": " << d.toStdString() << "\n";
    }
    // One picture per tab of SstMain, each 500 ms after the tab is selected and named
    // prefix-index: with "review-smallest" and four tabs, "review-smallest-0" to
    // "review-smallest-3".
    void pagine(const QString& prefisso)
    {
        QTabWidget* schede = FinestraPrincipale->SstMain;
        for (int t = 0; t < schede->count(); ++t) {
            FinestraPrincipale->Pagine.SelezionaTab(t);
            LasciaGirare(500);
            foto(FinestraPrincipale, QStringLiteral("%1-%2").arg(prefisso).arg(t));
        }
    }
};

TEST_F(Revisione, MainWindowAtItsSmallestSize)
{
    // An ECU error is set so the error button is on the pictures.
    avvia([](EcuSim& sim) { sim.errori[0] = 1; }); // the error button shows
    // The window shrunk to its minimum size, where overlaps and cut texts are most likely.
    FinestraPrincipale->resize(FinestraPrincipale->minimumSize());
    LasciaGirare(800);
    pagine(QStringLiteral("review-smallest"));
}

TEST_F(Revisione, ItalianWindows)
{
    // Errors, a sensitivity code and the Auto Tuning flag are set so these controls all have
    // something to show in Italian.
    avvia([](EcuSim& sim) {
        sim.errori[0] = 1;
        sim.errori[32 + 10] = 1;
        sim.blocco3[73] = 5;
        sim.blocco2[12] = 1; // Auto Tuning allowed: the vacuum box shows too
    });
    FinestraPrincipale->MnuLngT[1]->trigger();
    LasciaGirare(800);
    pagine(QStringLiteral("review-it-main"));

    FinestraPrincipale->Pannelli->Configurazione->CmdTpyGLS->click();
    // Each service window is photographed only if it is found; a missing window skips its picture
    // without failing the test.
    if (auto* f = FinestraPrincipale->findChild<FrmLevelSetting*>()) {
        LasciaGirare(800);
        foto(f, QStringLiteral("review-it-level"));
        f->close();
    }
    FinestraPrincipale->Pannelli->Configurazione->CmdTpyInj->click();
    if (auto* f = FinestraPrincipale->findChild<FrmInjSet*>()) {
        LasciaGirare(800);
        foto(f, QStringLiteral("review-it-injectors"));
        f->close();
    }
    // Both passwords are set so the expert window can be photographed before and after PassWord01
    // is typed and Return released.
    PassWord00 = QStringLiteral("uno");
    PassWord01 = QStringLiteral("due");
    FinestraPrincipale->CmdExpert_Click();
    if (auto* f = FinestraPrincipale->findChild<FrmSetExpert*>()) {
        LasciaGirare(500);
        foto(f, QStringLiteral("review-it-expert-locked"));
        f->TxtPw->setText(PassWord01);
        QTest::keyRelease(f->TxtPw, Qt::Key_Return);
        f->Aggiorna();
        LasciaGirare(500);
        foto(f, QStringLiteral("review-it-expert"));
        f->close();
    }
    // The error button can take a while to show; if it is not shown within 15 s, the errors
    // picture is skipped.
    if (AttendiSchermata([] { return !FinestraPrincipale->CmdErrInj->isHidden(); }, 15000)) {
        FinestraPrincipale->CmdErrInj->click();
        if (auto* f = FinestraPrincipale->findChild<FrmErrEcu*>()) {
            LasciaGirare(1200);
            foto(f, QStringLiteral("review-it-errors"));
            f->close();
        }
    }
    FinestraPrincipale->MnuInfoAbout_Click();
    if (auto* about = FinestraPrincipale->findChild<FrmStartUp*>()) {
        // The update button is shown explicitly so it is on the about picture.
        about->CmdUpdateFrm->show();
        LasciaGirare(600);
        foto(about, QStringLiteral("review-it-about"));
        about->close();
    }
    // Timer2 stays stopped while the update window lives in the block below; it is destroyed at
    // the block's end, before the timer starts again.
    FinestraPrincipale->Timer2->stop();
    {
        FrmUpdate finestra(FinestraPrincipale, *ObjComm, false);
        finestra.show();
        LasciaGirare(300);
        foto(&finestra, QStringLiteral("review-it-update"));
    }
    FinestraPrincipale->Timer2->start();
    // The viewer is built through this hook, photographed after 2 s, and the hook is cleared with
    // an empty function after ApriOscilloscopio.
    setMostraFrmView([&](QWidget* owner) {
        FrmView v(owner);
        v.show();
        LasciaGirare(2000);
        foto(&v, QStringLiteral("review-it-viewer"));
        // Acquisition is turned off before v is destroyed at the end of the lambda.
        v.acquisizione->Abilita(false);
    });
    FinestraPrincipale->ApriOscilloscopio();
    setMostraFrmView({});
}

} // namespace
