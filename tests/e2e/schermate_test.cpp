// Pictures of the main window's pages, and of the box of a configuration file
// that cannot be loaded, in Italian, against the simulated ECU (see
// support/Schermate.h; scripts/screens.sh runs it).

#include "support/Schermate.h"

#include "service/DialoghiFile.h"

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

// A configuration file that cannot be loaded, in Italian: the box names the
// file and why.
TEST_F(Schermate, DamagedConfigurationFileInItalian)
{
    avvia();
    FinestraPrincipale->MnuLngT[1]->trigger();
    radice.write("danneggiato.xar", "B2 12\r\n");
    setDialogoFile([this](QWidget*, const RichiestaDialogo&) { return radice.path("danneggiato.xar"); });
    {
        FotoMessaggio foto(QStringLiteral("config-damaged-it"));
        FinestraPrincipale->MnuFileLoadConf->trigger();
        EXPECT_TRUE(AttendiSchermata([&] { return foto.Vista(); }, 10000));
    }
    setDialogoFile({});
    FinestraPrincipale->MnuLngT[0]->trigger();
}
