// Pictures of the Map page (Auto Tuning on, samples and the live point) and
// of the idle Calibration page, against the simulated ECU (see
// support/Schermate.h; scripts/screens.sh runs it).

#include "core/MappedPoints.h"
#include "mainwindow/PagineMain.h"
#include "mapmodel/PaginaMappa.h"
#include "mapmodel/PagineGrafici.h"
#include "support/Schermate.h"

#include <QCheckBox>

namespace {

int Campioni()
{
    int n = 0;
    for (int i = 0; i < NumPuntiMappa; ++i)
        n += X_VacmBnz[size_t(i)] > 0;
    return n;
}

TEST_F(Schermate, MapWithAutoTuningAndCalibrationPage)
{
    avvia([](EcuSim& sim) {
        sim.blocco2[12] = 1;              // the ECU samples the map
        sim.periodoCampionamentoUs = 60'000; // quickly, for the picture
    });
    FinestraPrincipale->Pagine.SelezionaTab(TabMappa);
    LasciaGirare(1500); // block 2 read back: Auto Tuning allowed
    FinestraPrincipale->Grafici->Mappa->ChkAbilAcqVacum->click();
    ASSERT_TRUE(FinestraPrincipale->Grafici->Mappa->Comandi.AutoTuning);
    EXPECT_TRUE(AttendiSchermata([] { return Campioni() >= 30; }, 30000)) << Campioni();
    LasciaGirare(4000);
    salva(FinestraPrincipale, QStringLiteral("map"));

    FinestraPrincipale->Grafici->Mappa->ChkAbilAcqVacum->click();
    FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
    LasciaGirare(800);
    salva(FinestraPrincipale, QStringLiteral("calibration"));
}

} // namespace
