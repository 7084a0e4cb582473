// Layout of the Map, Modeling and Calibration pages: the arithmetic on twips,
// and the real main window applying it.

#include "mapmodel/LayoutPagine.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/FakePortDriver.h"
#include "link/TrafficLog.h"
#include "mainwindow/ContaAttese.h"
#include "mainwindow/FrmZB316.h"
#include "mapmodel/GeometriaGrafici.h"
#include "mapmodel/GraficoMappa.h"
#include "mapmodel/PaginaMappa.h"
#include "mapmodel/PaginaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "service/WindowUtils.h"
#include "support/GuiApp.h"
#include "support/FinestraPorteFinte.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QFrame>
#include <QGroupBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

TEST(LayoutPagine, MapAndModelingFramesFollowTheTabControl)
{
    struct Caso {
        const char* nome;
        double w, h, comandi;
        LayoutMappa mappa;
        LayoutModello modello;
    };
    const Caso casi[] = {
        {"command column 2500 wide", 11000, 6000, 2500, {8275, 7825, 5700}, {8425, 7675, 5700}},
        {"taller and wider", 15000, 9000, 2500, {12275, 11825, 8700}, {12425, 11675, 8700}},
        // Too small: no room rather than a reversed frame.
        {"smaller than the columns", 2000, 200, 2500, {-725, 0, 0}, {-575, 0, 0}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        const LayoutMappa m = CalcolaLayoutMappa(c.w, c.h, c.comandi);
        EXPECT_EQ(m.SinistraComandi, c.mappa.SinistraComandi);
        EXPECT_EQ(m.LarghezzaFrmMap, c.mappa.LarghezzaFrmMap);
        EXPECT_EQ(m.AltezzaFrmMap, c.mappa.AltezzaFrmMap);
        const LayoutModello mo = CalcolaLayoutModello(c.w, c.h, c.comandi);
        EXPECT_EQ(mo.SinistraComandi, c.modello.SinistraComandi);
        EXPECT_EQ(mo.LarghezzaFrmMod, c.modello.LarghezzaFrmMod);
        EXPECT_EQ(mo.AltezzaFrmMod, c.modello.AltezzaFrmMod);
    }
}

TEST(LayoutPagine, CalibrationPanelAndStepBar)
{
    DisegnoTaratura d;
    d.LarghezzaCmdCalStart = 1500;
    d.AltezzaCmdCalCancel = 495;
    d.SinistraFrmCalStatus = 120;
    d.SinistraLblCalStep = 120;
    d.AltoLblCalStep = 360;
    d.SinistraLblCalMsg = 150;
    d.AltoLblCalMsg = 720;
    d.AltezzaBarraPasso = 300;

    const LayoutTaratura l = CalcolaLayoutTaratura(11000, 6000, d);
    EXPECT_EQ(l.SinistraCmdCalStart, 11000 - 1800);
    EXPECT_EQ(l.AltoCmdCalCancel, 6000 - 645);
    EXPECT_EQ(l.LarghezzaFrmCalStatus, 9200 - 240); // the same gap to the buttons as to the left edge
    EXPECT_EQ(l.AltezzaFrmCalStatus, 5700);
    EXPECT_EQ(l.LarghezzaLblCalStep, 8960 - 240);
    EXPECT_EQ(l.LarghezzaLblCalMsg, 8960 - 300);
    EXPECT_EQ(l.AltezzaLblCalStep, 5700 - 720);
    EXPECT_EQ(l.AltezzaLblCalMsg, 4980 - 720);
    // The outline's bottom 120 twips above the bottom of LblCalStep.
    EXPECT_EQ(l.ContornoPasso, (RettangoloTwip{150, 360 + 4980 - 420, 8660, 300}));
    EXPECT_EQ(l.ContornoPasso.Top + l.ContornoPasso.Height, 360 + 4980 - 120);
    // The fill 15 twips inside on every side: 270 high, 30 narrower.
    EXPECT_EQ(l.RiempimentoPasso, (RettangoloTwip{165, l.ContornoPasso.Top + 15, 8630, 270}));
    EXPECT_EQ(l.LarghezzaBarraPasso, 8630);

    // A page too small for the panel: nothing negative, an empty bar.
    const LayoutTaratura piccola = CalcolaLayoutTaratura(1000, 200, d);
    for (double v : {piccola.LarghezzaFrmCalStatus, piccola.AltezzaFrmCalStatus, piccola.LarghezzaLblCalStep,
                     piccola.AltezzaLblCalStep, piccola.LarghezzaLblCalMsg, piccola.AltezzaLblCalMsg,
                     piccola.ContornoPasso.Width, piccola.RiempimentoPasso.Width})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(piccola.RiempimentoPasso.Height, 270);
    EXPECT_EQ(piccola.LarghezzaBarraPasso, 0);
}

} // namespace

// ------------------------------------------------------------------ in the window


namespace {

struct PagineFinestra : FinestraPorteFinte {
    void SetUp() override
    {
        FinestraPorteFinte::SetUp();
        RichiestaUscita = false;
        carica();
        w->show();
    }
    static double Tw(int px) { return PixelToTwip(px); }
};

TEST_F(PagineFinestra, EachPageFollowsTheWindowsSizeAndIsBuiltOnce)
{
    for (const QSize s : {QSize(1100, 800), QSize(1400, 900)}) {
        SCOPED_TRACE(s.width());
        w->resize(s);
        QApplication::processEvents();
        w->MnuViewTab[4]->trigger(); // Map
        const PaginaMappa* m = w->Grafici->Mappa;
        QWidget* pagina = w->SstMain->widget(0);
        const LayoutMappa lm = CalcolaLayoutMappa(Tw(pagina->width()), Tw(pagina->height()), Tw(m->FrmMapCmd->width()));
        for (QWidget* f : {static_cast<QWidget*>(m->FrmMapCmd), static_cast<QWidget*>(m->FrmMapTuning),
                           static_cast<QWidget*>(m->FrmLegendaMap)})
            EXPECT_EQ(f->x(), TwipToPixel(lm.SinistraComandi));
        EXPECT_EQ(m->FrmMap->width(), TwipToPixel(lm.LarghezzaFrmMap));
        EXPECT_EQ(m->FrmMap->height(), TwipToPixel(lm.AltezzaFrmMap));
        // The column and the chart do not overlap.
        EXPECT_LT(m->FrmMap->geometry().right(), m->FrmMapCmd->x());

        // The chart fills its frame: the X axis ends 450 twips inside its right edge.
        ASSERT_TRUE(GraficoMap.Pronta);
        EXPECT_EQ(GraficoMap.OrigineXMap + GraficoMap.ScalaXMap, Tw(m->FrmMap->width()) - 450);

        // A second selection creates nothing and leaves the chart as it was.
        const int figli = pagina->findChildren<QObject*>().size();
        const QRect grafico = m->FrmMap->geometry();
        const size_t linee = m->FrmMap->Griglia().lineeY.size();
        const GeometriaMap geometria = GraficoMap;
        w->MnuViewTab[4]->trigger();
        EXPECT_EQ(pagina->findChildren<QObject*>().size(), figli);
        EXPECT_EQ(m->FrmMap->geometry(), grafico);
        EXPECT_EQ(m->FrmMap->Griglia().lineeY.size(), linee);
        EXPECT_EQ(GraficoMap.ScalaYMap, geometria.ScalaYMap);

        w->MnuViewTab[2]->trigger(); // Calibration
        const PaginaTaratura* t = w->Grafici->Taratura;
        QWidget* pt = w->SstMain->widget(2);
        const LayoutTaratura lt = CalcolaLayoutTaratura(Tw(pt->width()), Tw(pt->height()), PaginaTaratura::Disegno());
        EXPECT_EQ(t->CmdCalStart->x(), TwipToPixel(lt.SinistraCmdCalStart));
        EXPECT_EQ(t->CmdCalCancel->pos(), QPoint(TwipToPixel(lt.SinistraCmdCalStart), TwipToPixel(lt.AltoCmdCalCancel)));
        EXPECT_EQ(t->FrmCalStatus->width(), TwipToPixel(lt.LarghezzaFrmCalStatus));
        EXPECT_EQ(t->ShpCalStep[1]->width(), TwipToPixel(lt.RiempimentoPasso.Width));
        EXPECT_EQ(t->LarghezzaBarraPasso, lt.LarghezzaBarraPasso);
        EXPECT_GT(t->LarghezzaBarraPasso, 0);
        // Everything on the page stays inside it.
        for (QWidget* c : {static_cast<QWidget*>(t->CmdCalStart), static_cast<QWidget*>(t->CmdCalCancel),
                           static_cast<QWidget*>(t->FrmCalStatus)})
            EXPECT_TRUE(pt->rect().contains(c->geometry())) << c->objectName().toStdString();
    }
}

TEST_F(PagineFinestra, SmallWindowsGiveNoNegativeSizes)
{
    // The smallest size the window allows, and windows too small for the
    // pages' columns.
    for (const QSize s : {w->minimumSizeHint(), QSize(200, 150), QSize(420, 300), QSize(700, 420)}) {
        SCOPED_TRACE(s.width());
        w->resize(s);
        QApplication::processEvents();
        for (int voce : {4, 2}) { // Map, Calibration
            w->MnuViewTab[voce]->trigger();
            for (QWidget* c : w->SstMain->widget(4 - voce)->findChildren<QWidget*>()) {
                EXPECT_GE(c->width(), 0);
                EXPECT_GE(c->height(), 0) << c->objectName().toStdString() << " " << c->metaObject()->className();
            }
        }
        EXPECT_GE(w->Grafici->Taratura->LarghezzaBarraPasso, 0);
        // The Map chart either has room, with positive scales, or waits for it.
        w->MnuViewTab[4]->trigger();
        if (GraficoMap.Pronta) {
            EXPECT_GT(GraficoMap.ScalaXMap, 0);
            EXPECT_GT(GraficoMap.ScalaYMap, 0);
        } else {
            EXPECT_TRUE(w->Grafici->Mappa->FrmMap->Griglia().lineeX.empty());
        }
        w->Grafici->Mappa->FrmMap->repaint(); // paints nothing out of place
    }
}

} // namespace
