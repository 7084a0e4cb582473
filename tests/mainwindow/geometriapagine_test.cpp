// Every page of the main window laid out at the window's smallest size and at
// its start size, in English and in Italian, with every control a page may
// show made visible: no two sibling controls overlap unless they are meant
// to, none reaches out of its frame, no caption is cut.

#include "mainwindow/PagineMain.h"
#include "service/WindowUtils.h"
#include "support/FinestraPorteFinte.h"
#include "support/GeometriaControlli.h"

#include <QApplication>
#include <QTabWidget>

namespace {

using GeometriaPagine = FinestraPorteFinte;

RegoleGeometria RegoleFinestraPrincipale()
{
    RegoleGeometria r;
    r.sovrapposizioniAmmesse = {
        // The panel in front of its background button, the status cells on
        // their strip.
        QStringLiteral("CmdParametri|FrmParametri"),
        QStringLiteral("CmdBarBack|TxtStatusBar_0"),
        QStringLiteral("CmdBarBack|TxtStatusBar_1"),
        QStringLiteral("CmdBarBack|TxtStatusBar_2"),
        // The panel's logo in its frame, inside the level warning.
        QStringLiteral("ShpLevelS|ImgLogoS"),
        QStringLiteral("ShpCalComm|ShpLevelS"),
        QStringLiteral("ShpCalComm|ImgLogoS"),
        // The Map chart's titles on its frame.
        QStringLiteral("FrmMap|TxtMapPetrol"),
        QStringLiteral("FrmMap|TxtMapPressure"),
        // The calibration's message and step bar inside the step label's
        // area, the bar's fill inside its outline.
        QStringLiteral("LblCalStep|LblCalMsg"),
        QStringLiteral("LblCalStep|ShpCalStep_0"),
        QStringLiteral("LblCalStep|ShpCalStep_1"),
        QStringLiteral("ShpCalStep_0|ShpCalStep_1"),
    };
    r.fuoriAmmessi = {QStringLiteral("CmdBarBack")}; // overhangs the window's edges
    return r;
}

TEST_F(GeometriaPagine, EveryPageFitsAtTheSmallestAndTheStartSize)
{
    carica();
    w->show();
    const RegoleGeometria regole = RegoleFinestraPrincipale();
    for (int lingua : {0, 1}) {
        if (lingua != 0)
            w->MnuLngT[lingua]->trigger(); // English as loaded, then Italian
        QApplication::processEvents();
        const QSize minima = w->minimumSize();
        // The smallest window still shows the General page's two columns and
        // the Map page's chart beside its commands.
        EXPECT_GT(minima.width(), 600);
        EXPECT_GT(minima.height(), 400);
        for (QSize dimensione : {minima, QSize(1024, 740)}) {
            w->resize(dimensione);
            QApplication::processEvents();
            ASSERT_EQ(w->size(), dimensione);
            for (int t = 0; t < w->SstMain->count(); ++t) {
                SCOPED_TRACE(QStringLiteral("language %1, %2x%3, page %4")
                                 .arg(lingua)
                                 .arg(dimensione.width())
                                 .arg(dimensione.height())
                                 .arg(t)
                                 .toStdString());
                w->Pagine.SelezionaTab(t);
                // What the page shows in some state: lamps, gauge, error
                // button, lambda rows.
                MostraTuttiControlli(w->SstMain->widget(t));
                QApplication::processEvents();
                EXPECT_EQ(DifettiGeometria(w.get(), regole).join(QLatin1Char('\n')).toStdString(), "");
            }
        }
    }
}

} // namespace
