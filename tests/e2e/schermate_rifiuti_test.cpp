// Pictures of what the program says when the ECU does not do what was asked
// and when a chosen port is not there: the errors window after a clear the
// ECU did not answer (English) and after the next read showed its errors
// cleared (Italian); the box that names writes the ECU refused over and over
// (the map band and the petrol samples' clear, in English and Italian); the
// start-up window naming a missing COM port (English) and a missing cable
// (Italian), and the Device menu with its ports named alike; the Map page with
// no sample. (The close's box naming a band it could not write is among the
// close's pictures.)
// See support/Schermate.h; scripts/screens.sh runs them.

#include "support/Schermate.h"

#include "core/MappedPoints.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "link/Frames.h"
#include "mainwindow/PagineMain.h"
#include "mapmodel/PaginaMappa.h"
#include "mapmodel/PagineGrafici.h"
#include "service/FrmErrEcu.h"
#include "service/FrmInit.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>


TEST_F(Schermate, ErrorWindowAfterAClearTheEcuDidNotAnswer)
{
    avvia([](EcuSim& sim) {
        sim.errori[0] = 1;
        sim.errori[32 + 10] = 1;
    });
    ASSERT_TRUE(AttendiSchermata([] { return !FinestraPrincipale->CmdErrInj->isHidden(); }, 15000));
    FinestraPrincipale->CmdErrInj->click();
    QPointer<FrmErrEcu> f = FinestraPrincipale->findChild<FrmErrEcu*>();
    ASSERT_NE(f, nullptr);
    LasciaGirare(600);
    // The ECU clears, and its answer is lost.
    ecu.conSim([](EcuSim& sim) {
        sim.aggiungiGuasto({TipoGuasto::Perso, CMD_CANC_ERR, 1});
        return 0;
    });
    f->CmdErrInjCanc->click();
    LasciaGirare(600);
    salva(f, QStringLiteral("errors-clear-unanswered"));
    // The next read of the errors: all clear.
    ASSERT_TRUE(AttendiSchermata([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30000));
    FinestraPrincipale->MnuLngT[1]->trigger();
    FinestraPrincipale->CaricaErroriEcu();
    LasciaGirare(1500);
    ASSERT_FALSE(f.isNull());
    salva(f, QStringLiteral("errors-cleared-later-it"));
    f->close();
    FinestraPrincipale->MnuLngT[0]->trigger();
}

TEST_F(Schermate, WritesTheEcuRefusedAreNamedOnce)
{
    avvia();
    FinestraPrincipale->SstMain->setCurrentIndex(0);
    FinestraPrincipale->SstMain_Click();
    LasciaGirare(600);
    ecu.conSim([](EcuSim& sim) {
        sim.aggiungiGuasto({TipoGuasto::Stato, CMD_WRT_MEM5});
        sim.aggiungiGuasto({TipoGuasto::Stato, CMD_CANC_SMPL_BNZ});
        return 0;
    });
    for (int lingua : {0, 1}) {
        FinestraPrincipale->MnuLngT[lingua]->trigger();
        LasciaGirare(300);
        caselle.boxes.clear();
        // Each box as the program shows it (a headless run shows none): the
        // band's, then the clear's.
        int fatte = 0;
        caselle.allaComparsa = [&] {
            salvaCasella(caselle.boxes.back(), QStringLiteral("refused-%1%2").arg(fatte++).arg(lingua == 0 ? "" : "-it"));
        };
        QComboBox* bande = FinestraPrincipale->Grafici->CmbShoRpm;
        const int altra = bande->currentIndex() == 2 ? 1 : 2;
        bande->setCurrentIndex(altra);
        emit bande->activated(altra);
        EXPECT_TRUE(AttendiSchermata([&] { return fatte >= 2; }, 60000));
        caselle.allaComparsa = nullptr;
        LasciaGirare(2000);
    }
    // The page as it is left: the band the ECU holds.
    salva(FinestraPrincipale, QStringLiteral("refused-band-map-it"));
    FinestraPrincipale->MnuLngT[0]->trigger();
}

TEST_F(Schermate, AChosenPortThatIsNotThere)
{
    avvia();
    FrmInit* f = FinestraPrincipale->frmInit;
    ASSERT_NE(f, nullptr);
    // The Device menu: every port named alike.
    QMenu* menu = FinestraPrincipale->MnuDevice;
    menu->popup(FinestraPrincipale->mapToGlobal(QPoint(40, 40)));
    LasciaGirare(400);
    salva(menu, QStringLiteral("device-menu"));
    menu->hide();

    // COM3: its link in the tree leads nowhere.
    FinestraPrincipale->MnuDevCom[3]->trigger();
    ASSERT_TRUE(AttendiSchermata([f] { return !f->isHidden() && f->Messaggio().contains(QStringLiteral("COM3")); },
                                 30000));
    LasciaGirare(450);
    salva(f, QStringLiteral("startup-port-missing"));

    // The cable, none plugged in, in Italian.
    FinestraPrincipale->MnuLngT[1]->trigger();
    FinestraPrincipale->MnuDevCom[0]->trigger();
    ASSERT_TRUE(AttendiSchermata([f] { return !f->isHidden() && f->Messaggio().contains(QStringLiteral("USB")); },
                                 30000));
    LasciaGirare(450);
    salva(f, QStringLiteral("startup-cable-missing-it"));
    FinestraPrincipale->MnuLngT[0]->trigger();
    FinestraPrincipale->MnuDevCom[1]->trigger();
}

TEST_F(Schermate, MapPageWithNoSample)
{
    avvia();
    FinestraPrincipale->SstMain->setCurrentIndex(0);
    FinestraPrincipale->SstMain_Click();
    AzzeraPuntiGas();
    AzzeraPuntiBnz();
    RidisegnaMappa = true;
    LasciaGirare(1500);
    salva(FinestraPrincipale, QStringLiteral("map-no-sample"));
}
