// Picture of the Modeling page against the simulated ECU: the live trail
// moving, and in the expert view the ECU's correction curve (see
// support/Schermate.h; scripts/screens.sh runs it).

#include "support/Schermate.h"

#include "core/StatoProgramma.h"
#include "link/SendWait.h"
#include "mainwindow/PagineMain.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/PagineGrafici.h"

TEST_F(Schermate, Modeling)
{
    avvia([](EcuSim& sim) { sim.blocco2[12] = 1; }); // Auto Tuning allowed: the vacuum box shows too
    VistaEsperto = false;
    FinestraPrincipale->MostraVistaEsperto(true);
    VistaEsperto = true;
    FinestraPrincipale->Pagine.SelezionaTab(TabModello);
    LasciaGirare(4000); // the trail fills, the curve arrives with the table
    salva(FinestraPrincipale, QStringLiteral("modeling"));
    FinestraPrincipale->MostraVistaEsperto(false);
    VistaEsperto = false;
}

// The Modeling page during a connection's first reads, before the ECU's own
// table is on it: its editing controls and the model greyed. In English, and
// in Italian after a reconnection.
TEST_F(Schermate, ModelingWhileTheFirstReadsRun)
{
    avvia();
    FinestraPrincipale->Pagine.SelezionaTab(TabModello);
    LasciaGirare(500);
    for (int lingua : {0, 1}) {
        FinestraPrincipale->MnuLngT[lingua]->trigger();
        ecu.conSim([](EcuSim& sim) { return sim.ritardoRispostaUs = 40'000; }); // the reads take a while
        ecu.staccaCavo();
        ASSERT_TRUE(AttendiSchermata([] { return ConnessioneInCorso; }, 10'000));
        ASSERT_TRUE(ecu.collegaCavo());
        ASSERT_TRUE(AttendiSchermata(
            [] { return FirmwareVerificato && ConnessioneInCorso && FinestraPrincipale->Grafici->Modello->AttesaMostrata(); },
            20'000));
        LasciaGirare(300);
        salva(FinestraPrincipale, lingua == 0 ? QStringLiteral("modeling-waiting-en") : QStringLiteral("modeling-waiting-it"));
        ecu.conSim([](EcuSim& sim) { return sim.ritardoRispostaUs = 0; });
        ASSERT_TRUE(AttendiSchermata([] { return !ConnessioneInCorso; }, 20'000));
    }
    FinestraPrincipale->MnuLngT[0]->trigger();
}
