// Picture of the box that names the edits a close could not write, in
// Italian: the main window against the simulated ECU, which stops answering;
// a configuration edit and a model-line edit, then the close box (see
// support/Schermate.h; scripts/screens.sh runs it).

#include "core/Records.h"
#include "core/Requests.h"
#include "ecusim/EcuSim.h"
#include "support/Schermate.h"

#include <QAction>
#include <QMessageBox>
#include <QPointer>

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
