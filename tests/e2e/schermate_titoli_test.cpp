// Pictures of the two chart pages with the main window at its smallest size,
// in English and in Italian (longer titles), against the simulated ECU (see
// support/Schermate.h; scripts/screens.sh runs it). The Map chart's X title
// must leave every X label uncovered, in the page's real fonts.

#include "mainwindow/PagineMain.h"
#include "mapmodel/GraficoMappa.h"
#include "mapmodel/PaginaMappa.h"
#include "mapmodel/PagineGrafici.h"
#include "service/WindowUtils.h"
#include "support/Schermate.h"

#include <QLineEdit>

namespace {

TEST_F(Schermate, ChartTitlesAtTheSmallestSize)
{
    avvia();
    FinestraPrincipale->resize(FinestraPrincipale->minimumSize());
    for (int lingua : {0, 1}) {
        FinestraPrincipale->MnuLngT[lingua]->trigger();
        const QString prefisso = lingua == 0 ? QStringLiteral("smallest-en") : QStringLiteral("smallest-it");
        FinestraPrincipale->Pagine.SelezionaTab(TabMappa);
        LasciaGirare(800);
        salva(FinestraPrincipale, prefisso + QStringLiteral("-map"));

        const PaginaMappa* mappa = FinestraPrincipale->Grafici->Mappa;
        const QRect titolo = mappa->TxtMapPressure->geometry();
        const QPoint frame = mappa->FrmMap->pos();
        const auto etichette = mappa->FrmMap->RettangoliEtichetteX();
        ASSERT_FALSE(etichette.empty());
        for (const QRectF& e : etichette) {
            const QRectF pixel(QPointF(frame) + e.topLeft() / TwipsPerPixel, e.size() / TwipsPerPixel);
            EXPECT_FALSE(QRectF(titolo).intersects(pixel))
                << prefisso.toStdString() << " label at " << pixel.x();
        }
        // The title stays on the page.
        EXPECT_LE(titolo.y() + titolo.height(), mappa->TxtMapPressure->parentWidget()->height()) << prefisso.toStdString();

        FinestraPrincipale->Pagine.SelezionaTab(TabModello);
        LasciaGirare(500);
        salva(FinestraPrincipale, prefisso + QStringLiteral("-modeling"));
    }
}

} // namespace
