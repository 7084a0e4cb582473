// Picture of the Modeling page against the simulated ECU: the live trail
// moving, and in the expert view the ECU's correction curve (see
// support/Schermate.h; scripts/screens.sh runs it).

#include "support/Schermate.h"

#include "core/StatoProgramma.h"
#include "link/SendWait.h"
#include "mainwindow/PagineMain.h"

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
