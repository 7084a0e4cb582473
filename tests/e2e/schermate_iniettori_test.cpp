// Pictures of the injector window, the gas level sensor window (also after a
// change of language, and the injector window after the car turned out to
// have three cylinders, and on a car that holds no sensitivity code), the
// start-up message window (also with the port held by another program) and
// the status line's pending writes in Italian, against the simulated ECU (see
// support/Schermate.h; scripts/screens.sh runs it).

#include "support/Schermate.h"

#include "mainwindow/LogicaPrincipale.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "mainwindow/PannelliPrincipali.h"
#include "service/CasellaValore.h"
#include "service/FrmInit.h"
#include "service/FrmInjSet.h"
#include "service/FrmLevelSetting.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace {

void SuGas(EcuSim& sim)
{
    sim.blocco2[0] = 3; // gas requested
    sim.blocco2[1] = 3; // and in use
    sim.blocco3[22 + 2 * 6] = 12; // injector 2 a little richer
    sim.blocco3[73] = 5;          // sensitivity 0.4 ms
}

} // namespace

TEST_F(Schermate, InjectorWindow)
{
    avvia(SuGas);
    FinestraPrincipale->Pannelli->Configurazione->CmdTpyInj->click();
    FrmInjSet* f = FinestraPrincipale->findChild<FrmInjSet*>();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(AttendiSchermata([f] { return f->Righe()[0].TxtInjFuelGas->text() != QStringLiteral("0")
                                              && !f->Righe()[0].TxtInjFuelGas->text().isEmpty(); },
                                 5000));
    LasciaGirare(600);
    salva(f, QStringLiteral("injectors"));

    // Open while the language changes, and while the car turns out to have
    // three cylinders: the window follows both.
    FinestraPrincipale->MnuLngT[1]->trigger();
    LasciaGirare(600);
    salva(f, QStringLiteral("injectors-it"));
    ecu.conSim([](EcuSim& sim) {
        sim.blocco3[1] = 3;
        sim.blocco3[14 + (7 - 3)] = 0;
        return 0;
    });
    ASSERT_TRUE(AttendiSchermata([f] { return f->RigheMostrate() == 3; }, 5000));
    LasciaGirare(600);
    salva(f, QStringLiteral("injectors-3-cylinders-it"));
    FinestraPrincipale->MnuLngT[0]->trigger();
    LasciaGirare(600);
    salva(f, QStringLiteral("injectors-3-cylinders"));
    // A car that holds no sensitivity code: the slider's extra position, "-".
    ecu.conSim([](EcuSim& sim) {
        sim.blocco3[73] = 0;
        return 0;
    });
    ASSERT_TRUE(AttendiSchermata([f] { return f->SldBadBit->value() == 0; }, 5000));
    LasciaGirare(600);
    salva(f, QStringLiteral("injectors-no-sensitivity"));
    f->close();
}

TEST_F(Schermate, LevelWindow)
{
    avvia([](EcuSim& sim) { sim.blocco3[38] = 1; }); // the inverted resistive sensor
    FinestraPrincipale->Pannelli->Configurazione->CmdTpyGLS->click();
    FrmLevelSetting* f = FinestraPrincipale->findChild<FrmLevelSetting*>();
    ASSERT_NE(f, nullptr);
    LasciaGirare(1200);
    salva(f, QStringLiteral("level"));
    FinestraPrincipale->MnuLngT[1]->trigger();
    LasciaGirare(600);
    salva(f, QStringLiteral("level-it"));
    FinestraPrincipale->MnuLngT[0]->trigger();
    f->close();
}

// The status line while edits wait to be written, in Italian.
TEST_F(Schermate, MainWindowPendingWritesInItalian)
{
    avvia();
    FrmZB316* w = FinestraPrincipale;
    w->MnuLngT[1]->trigger();
    w->logica.CaricamentoInCorso = true; // as while a configuration loads
    ASSERT_TRUE(AttendiSchermata([w] { return w->TxtStatusBar[0]->text() == QStringLiteral("UPGRADE"); }, 3000));
    LasciaGirare(300);
    salva(w, QStringLiteral("main-pending-it"));
    w->logica.CaricamentoInCorso = false;
    w->MnuLngT[0]->trigger();
}

TEST_F(Schermate, StartupWindow)
{
    avvia();
    FrmInit* f = FinestraPrincipale->frmInit;
    ASSERT_NE(f, nullptr);
    ConnessioneInCorso = true; // as after a connection, until the first reads are done
    ASSERT_TRUE(AttendiSchermata([f] { return !f->isHidden() && !f->Messaggio().isEmpty(); }, 2000));
    LasciaGirare(450);
    salva(f, QStringLiteral("startup"));
    ConnessioneInCorso = false;

    // The ECU goes: the window says so and what to check.
    ecu.ferma();
    ASSERT_TRUE(AttendiSchermata([f] { return !f->isHidden() && f->NessunaRisposta(); }, 60000));
    LasciaGirare(450);
    salva(f, QStringLiteral("startup-no-answer"));
}

// COM1 held by another program (a second copy of the program): the start-up
// message and the status line name the port, in English and in Italian.
TEST_F(Schermate, StartupWindowPortInUse)
{
    fissaCom1();
    ASSERT_NO_FATAL_FAILURE(avviaEcu());
    PortaTenutaAltrove altro(QFileInfo(radice.path("BIN/COM1")).canonicalFilePath());
    ASSERT_TRUE(altro.Tenuta());
    ASSERT_NO_FATAL_FAILURE(avviaFinestra());
    FrmZB316* w = FinestraPrincipale;
    w->resize(1024, 740);
    for (int lingua : {0, 1}) {
        w->MnuLngT[lingua]->trigger();
        const QString atteso = lingua == 0 ? QStringLiteral("in use") : QStringLiteral("in uso");
        ASSERT_TRUE(AttendiSchermata([&] { return w->frmInit->Messaggio().contains(atteso)
                                                  && w->TxtStatusBar[0]->text().contains(atteso); },
                                     30000));
        LasciaGirare(450);
        const QString suffisso = lingua == 0 ? QString() : QStringLiteral("-it");
        salva(w->frmInit, QStringLiteral("startup-port-in-use") + suffisso);
        salva(w, QStringLiteral("main-port-in-use") + suffisso);
    }
    w->MnuLngT[0]->trigger();
}
