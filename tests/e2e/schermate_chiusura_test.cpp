// Pictures of the boxes that name edits not written: those a close could not
// write, in Italian (the simulated ECU stops answering; a configuration edit
// and a model-line edit, then the close box), and those dropped because
// another ECU came on the line, in English and Italian (a configuration edit
// pending as the cable goes to another car), and the box of a close that
// could not give a silent ECU back what the calibration took, in Italian.
// See support/Schermate.h; scripts/screens.sh runs them.

#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "ecusim/EcuSim.h"
#include "link/Frames.h"
#include "mainwindow/PagineMain.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "support/Schermate.h"

#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

TEST_F(Schermate, EditsNotWrittenAtTheClose)
{
    avvia();
    FinestraPrincipale->MnuLngT[1]->trigger();
    LasciaGirare(300);
    ecu.conSim([](EcuSim& sim) {
        sim.aggiungiGuasto({TipoGuasto::Perso, -1, -1, 1.0});
        return 0;
    });
    Blk3DaScrivere.SwtchTemp = Blk3.SwtchTemp == 40 ? 41 : 40;
    RitardoScritturaBlk3 = 1.0;
    RitardoScritturaTabCorr = 2.0;

    // The box as the program shows it (a headless run shows none).
    bool fotografata = false;
    caselle.allaComparsa = [&] {
        const auto& c = caselle.boxes.back();
        QMessageBox box(QMessageBox::Warning, c.title, c.text, QMessageBox::Ok, FinestraPrincipale);
        box.show();
        LasciaGirare(400);
        salva(&box, QStringLiteral("close-not-written-it"));
        fotografata = true;
    };
    QPointer<FrmZB316> w = FinestraPrincipale;
    w->close();
    AttendiSchermata([&] { return !w || w->Scaricata(); }, 30'000);
    caselle.allaComparsa = nullptr;
    EXPECT_TRUE(fotografata);
}

TEST_F(Schermate, EditsDroppedForAnotherEcu)
{
    avvia();
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        FinestraPrincipale->MnuLngT[lingua]->trigger();
        LasciaGirare(300);
        const FotoMessaggio foto(lingua == 0 ? QStringLiteral("edits-dropped-en") : QStringLiteral("edits-dropped-it"));
        ecu.staccaCavo();
        Blk3DaScrivere.SwtchTemp = Blk3.SwtchTemp + 3;
        RitardoScritturaBlk3 = 1.0;
        ecu.conSim([](EcuSim& sim) {
            sim.blocco3[2] = char(uint8_t(sim.blocco3[2]) + 7); // another car's switch-over temperature
            return 0;
        });
        ASSERT_TRUE(AttendiSchermata([] { return ConnessioneInCorso; }, 10'000));
        ASSERT_TRUE(ecu.collegaCavo());
        EXPECT_TRUE(AttendiSchermata([&] { return foto.Vista(); }, 30'000));
    }
}

TEST_F(Schermate, CalibrationLeftInASilentEcuAtTheClose)
{
    avvia([](EcuSim& sim) {
        AutoSim a;
        a.offsetMs = 1.248;
        sim.accendiAuto(a);
    });
    FinestraPrincipale->MnuLngT[1]->trigger();
    FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
    LasciaGirare(300);
    const int pezzi = ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_WRT_TBL_COR); });
    FinestraPrincipale->Grafici->CmdCalStart->click();
    // SLAVE, and the calibration's table taken whole; then the ECU falls silent.
    ASSERT_TRUE(AttendiSchermata(
        [&] {
            return ecu.conSim([&](EcuSim& sim) {
                return sim.modo() == ModoEcu::Slave && sim.richieste(CMD_WRT_TBL_COR) >= pezzi + 4;
            });
        },
        60'000));
    ecu.conSim([](EcuSim& sim) {
        sim.aggiungiGuasto({TipoGuasto::Perso, -1, -1, 1.0});
        return 0;
    });
    bool fotografata = false;
    caselle.allaComparsa = [&] {
        const auto& c = caselle.boxes.back();
        QMessageBox box(QMessageBox::Warning, c.title, c.text, QMessageBox::Ok, FinestraPrincipale);
        box.show();
        LasciaGirare(400);
        salva(&box, QStringLiteral("close-calibration-left-it"));
        fotografata = true;
    };
    QPointer<FrmZB316> w = FinestraPrincipale;
    w->close();
    AttendiSchermata([&] { return !w || w->Scaricata(); }, 30'000);
    caselle.allaComparsa = nullptr;
    EXPECT_TRUE(fotografata);
}
