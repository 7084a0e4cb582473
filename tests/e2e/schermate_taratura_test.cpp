// Picture of the Calibration page in a TaraMax cycle, the simulated car on
// gas at the target speed (see support/Schermate.h; scripts/screens.sh runs
// it). The waits of steps 01 and 02 are shortened so that the run gets there
// in a few seconds.

#include "core/Calibration.h"
#include "core/Records.h"
#include "mainwindow/PagineMain.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "support/Schermate.h"

#include <QPushButton>

namespace {

TEST_F(Schermate, CalibrationRun)
{
    avvia([](EcuSim& sim) {
        AutoSim a;
        a.offsetMs = 1.248;
        sim.accendiAuto(a);
    });
    ParametriTaratura.Valore[2] = 4; // ticks of waiting in step 01
    ParametriTaratura.Valore[4] = 4; // ticks above the target speed in step 02
    FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
    LasciaGirare(500);
    FinestraPrincipale->Grafici->CmdCalStart->click();
    ASSERT_TRUE(AttendiSchermata([] { return StatoTaratura >= TaraStatoAttesaRpmMax; }, 60000)) << StatoTaratura;
    ecu.conSim([](EcuSim& sim) {
        sim.automobile()->copione[0].giri = 2500; // the installer raises the speed
        return 0;
    });
    LogicaTaratura* t = FinestraPrincipale->Calibrazione;
    ASSERT_TRUE(AttendiSchermata(
        [t] { return StatoTaratura == TaraStatoCicloMax && Blk2.StatoAlim == 3 && t->Contatore <= 2; }, 60000))
        << StatoTaratura;
    salva(FinestraPrincipale, QStringLiteral("calibration-run"));

    // Esc twice: the run is discarded and the ECU put back.
    FinestraPrincipale->Grafici->CmdCalCancel->click();
    LasciaGirare(300);
    FinestraPrincipale->Grafici->CmdCalCancel->click();
    EXPECT_TRUE(AttendiSchermata([] { return StatoTaratura == TaraStatoInattivo && !EcuTenutaInSlave; }, 30000));
}

} // namespace
