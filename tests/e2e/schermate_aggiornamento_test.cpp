// Pictures of the firmware update window at its ready step and of the About
// box, over the real main window against the simulated ECU (see
// support/Schermate.h; scripts/screens.sh runs it).

#include "link/ClsComm.h"
#include "service/FrmStartUp.h"
#include "service/FrmUpdate.h"
#include "support/Schermate.h"

#include <QPushButton>

TEST_F(Schermate, UpdateWindowReadyAndAboutBox)
{
    avvia([](EcuSim& sim) { sim.chiave = sim.motoreAcceso = false; });
    FinestraPrincipale->Timer2->stop();
    {
        FrmUpdate finestra(FinestraPrincipale, *ObjComm, false);
        finestra.show();
        LasciaGirare(300);
        salva(&finestra, QStringLiteral("update-start"));
        finestra.Logica.Avanti();
        ASSERT_EQ(finestra.Logica.PassoUpdate, 1) << finestra.Logica.Stato.messaggio.toStdString();
        LasciaGirare(300);
        salva(&finestra, QStringLiteral("update"));
    }
    FinestraPrincipale->Timer2->start();

    FinestraPrincipale->MnuInfoAbout_Click();
    auto* about = FinestraPrincipale->findChild<FrmStartUp*>();
    ASSERT_NE(about, nullptr);
    about->CmdUpdateFrm->show(); // as offered for a later file of the same version
    LasciaGirare(600);
    salva(about, QStringLiteral("about"));
}
