// Picture of the signal viewer recording live from the simulated ECU, with
// the cursor placed over the traces (see support/Schermate.h;
// scripts/screens.sh runs it).

#include "support/Schermate.h"
#include "viewer/FrmView.h"

TEST_F(Schermate, ViewerLive)
{
    avvia();
    bool mostrato = false;
    setMostraFrmView([&](QWidget* owner) {
        FrmView v(owner);
        v.show();
        LasciaGirare(6000);
        v.AggiornaValoriCursore(LarghezzaTracce / 8.0);
        salva(&v, QStringLiteral("viewer-live"));
        EXPECT_TRUE(v.Live());
        EXPECT_GT(v.campioni.NumeroCampioni, 10);
        v.acquisizione->Abilita(false);
        mostrato = true;
    });
    FinestraPrincipale->ApriOscilloscopio();
    setMostraFrmView({});
    EXPECT_TRUE(mostrato);
}
