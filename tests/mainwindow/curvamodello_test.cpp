// The Modeling page's chart in the main window under real resizes, a
// maximise and page changes: in every paint, the correction curve and the
// model's point labels lie on the same geometry, the one the frame has then.

#include "core/CorrectionTable.h"
#include "core/ModelLine.h"
#include "mainwindow/PagineMain.h"
#include "mapmodel/GraficoModello.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/PagineGrafici.h"
#include "mapmodel/VistaGraficoModello.h"
#include "support/FinestraPorteFinte.h"

#include <QApplication>
#include <QEvent>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <iterator>
#include <tuple>

namespace {

// Looks at the chart as each paint finds it.
class OgniDipintura : public QObject {
public:
    // Installed on the given widget only, so it sees that widget's own paint events, not those of
    // its children.
    OgniDipintura(QWidget* w, std::function<void()> f) : f_(std::move(f)) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            f_();
        // Returning false lets the paint go on, so the check runs just before the widget draws
        // that event.
        return false;
    }

private:
    std::function<void()> f_;
};

using CurvaModello = FinestraPorteFinte;

TEST_F(CurvaModello, TheCurveFollowsTheGeometryInTheSamePaintAsTheModel)
{
    for (int i = 0; i < NumVociTabCorr; ++i)
        TabCorrezioneEcu[size_t(i)] = 0.5 + 0.05 * i * double(PassoTempoBnz); // a curve above the identity
    carica();
    w->show();
    w->MostraVistaEsperto(true);
    w->Pagine.SelezionaTab(TabModello);
    PaginaModello& pagina = *w->Grafici->Modello;
    const GraficoModello& g = pagina.Grafico;
    // Both must hold before any paint is checked; otherwise every marker would count as misplaced.
    ASSERT_TRUE(g.g.Pronta);
    ASSERT_TRUE(g.curvaPosata);

    // Comparing the tuple notices a change in any one of the X scale, the Y scale or the Y origin.
    auto geometria = [&] { return std::make_tuple(g.g.ScalaXMod, g.g.ScalaYMod, g.g.OrigineYMod); };
    int dipinture = 0;
    auto dipinta = geometria(); // the geometry of the last paint
    QStringList disaccordi;
    OgniDipintura controllo(pagina.FrmMod, [&] {
        ++dipinture;
        dipinta = geometria();
        // A paint before the geometry is ready is still counted and its geometry kept, but nothing
        // is compared.
        if (!g.g.Pronta)
            return;
        int curva = 0, punti = 0;
        // Each expected position is worked out again from the geometry at that paint; a mismatch
        // adds one.
        for (int i = 0; i < NumVociTabCorr; ++i)
            curva += g.curva[size_t(i)] != AngoloPuntoCurva(g.g, i, TabCorrezioneEcu[size_t(i)]);
        // Hidden point labels are not compared.
        for (int i = 0; i < NumPuntiAttivi; ++i)
            punti += g.punti[size_t(i)].visibile
                     && g.punti[size_t(i)].pos != AngoloEtichettaPuntoMod(g.g, LineaMod.X[size_t(i)], LineaMod.Y[size_t(i)]);
        if (curva + punti > 0)
            disaccordi << QStringLiteral("paint %1, scales %2 x %3: %4 curve markers and %5 point labels elsewhere")
                              .arg(dipinture)
                              .arg(g.g.ScalaXMod)
                              .arg(g.g.ScalaYMod)
                              .arg(curva)
                              .arg(punti);
    });

    struct Passo {
        const char* nome;
        std::function<void()> fai;
    };
    // Taken once, so every resize is relative to the first size and the steps do not add up.
    const QSize base = w->size();
    const Passo passi[] = {
        {"a resize", [&] { w->resize(base + QSize(160, 120)); }},
        {"quick resizes, one after the other",
         [&] {
             // Processing events after each size lets the chart paint in between; at k = 8 the
             // window is base + (320, 240).
             for (int k = 1; k <= 8; ++k) {
                 w->resize(base + QSize(40 * k, 30 * k));
                 QApplication::processEvents();
             }
         }},
        {"a maximise", [&] { w->showMaximized(); }},
        {"back from the maximise", [&] { w->showNormal(); }},
        {"a page change after a resize elsewhere",
         [&] {
             // The resize happens while another page is shown, so the chart first sees its new
             // frame when its page comes back.
             w->Pagine.SelezionaTab(TabGenerale);
             w->resize(base + QSize(-80, 60));
             QApplication::processEvents();
             w->Pagine.SelezionaTab(TabModello);
         }},
    };
    for (const Passo& p : passi) {
        SCOPED_TRACE(p.nome);
        // Each step has to change the geometry, or the wait below fails.
        const auto prima = geometria();
        p.fai();
        // Every paint checks; wait for one on the step's new geometry.
        ASSERT_TRUE(AttendiEventi([&] { return dipinta != prima; }, 5000, 2));
        // Gives the step's later paints time to be checked too.
        QTest::qWait(20);
        // Joining puts every mismatch of the step into a single failure message.
        EXPECT_EQ(disaccordi.join(QLatin1Char('\n')).toStdString(), "");
        disaccordi.clear();
    }
    // Each step waited for at least one paint with new geometry.
    EXPECT_GE(dipinture, int(std::size(passi)));
    w->MostraVistaEsperto(false);
}

} // namespace
