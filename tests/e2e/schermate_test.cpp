// Pictures of the main window's pages against the simulated ECU (see
// support/Schermate.h; scripts/screens.sh runs it).

#include "support/Schermate.h"

#include <QTabWidget>

TEST_F(Schermate, MainWindowPages)
{
    avvia();
    QTabWidget* schede = FinestraPrincipale->SstMain;
    ASSERT_NE(schede, nullptr);
    for (int t = 0; t < schede->count(); ++t) {
        FinestraPrincipale->Pagine.SelezionaTab(t);
        LasciaGirare(800);
        salva(FinestraPrincipale, QStringLiteral("main-%1").arg(t));
    }
}
