// The main window's geometry and page rules without a window: status bar
// cells, tab control and panel, the heights each page asks for, CheckTab and
// the resize handler against a recording surface.

#include "mainwindow/Layout.h"
#include "mainwindow/PagineMain.h"
#include "requests/CorrectionTableEcu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each case pairs a window width in twips with the cell unit expected from it; the unit sets the
// widths of all three status cells, and the bar's button takes its width from the inner width
// passed in.
TEST(Layout, StatusBarCellsFollowTheWindowWidth)
{
    struct Caso { double esterna; double unita; };
    // (w - 210) / 7 rounded half to even, then down to a multiple of 15.
    const Caso casi[] = {{15360, 2160}, {12000, 1680}, {1260, 150}, {1254, 135}, {210 + 7 * 164.5, 150}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.esterna);
        EXPECT_EQ(UnitaBarraStato(c.esterna), c.unita);
        const GeometriaBarraStato g = CalcolaBarraStato(c.esterna, c.esterna - 120, 9000);
        // The back button starts 15 left of the edge and is 75 wider than the inner width, so it
        // overhangs both sides; with a height of 9000 its top is 9000 - 375 + 30 = 8655.
        EXPECT_EQ(g.CmdBarBack, (RettangoloTwip{-15, 9000 - 375 + 30, c.esterna - 120 + 75, 375}));
        const auto& t = g.TxtStatusBar;
        // The first cell is six units wide and sits 30 above the bottom, at 8715; each following
        // cell starts 30 after the previous one ends, so a unit of 150 puts the cells at 30, 960
        // and 1140.
        EXPECT_EQ(t[0], (RettangoloTwip{30, 9000 - 255 - 30, 6 * c.unita, 255}));
        EXPECT_EQ(t[1], (RettangoloTwip{30 + 6 * c.unita + 30, t[0].Top, c.unita, 255}));
        EXPECT_EQ(t[2], (RettangoloTwip{t[1].Left + c.unita + 30, t[0].Top, 15, 255}));
    }
}

TEST(Layout, TabControlAndPanelSitBetweenMenuAndStatusBar)
{
    // The tab control is the window less 30 in width and 600 in height, placed at 15, 60; the
    // resize test expects the same 600 in AltezzaBaseSstMain.
    const RettangoloTwip sst = GeometriaSstMain(15000, 10000);
    EXPECT_EQ(sst, (RettangoloTwip{15, 60, 14970, 9400}));
    const GeometriaPannello p = CalcolaPannello(sst, 9655, 1350, 1275);
    // The panel button keeps the tab control's width and sits 60 above the given bottom less its
    // own 1350 height: 9655 - 1350 - 60 = 8245.
    EXPECT_EQ(p.CmdParametri, (RettangoloTwip{30, 9655 - 1350 - 60, 14970, 1350}));
    EXPECT_EQ(p.FrmParametri.Width, 14970 - 90);
    EXPECT_EQ(p.FrmParametri.Top, p.CmdParametri.Top + 15);
    // Centred on the button.
    EXPECT_DOUBLE_EQ(p.FrmParametri.Left + p.FrmParametri.Width / 2, p.CmdParametri.Left + p.CmdParametri.Width / 2);
}

TEST(Layout, HeightEachPageAsksFor)
{
    // With base 8000 and a 1275 panel, chart pages ask for 6725 and a short General page asks for
    // 8150.
    const double base = 8000, pannello = 1275;
    struct Caso {
        const char* nome;
        int tab;
        double attuale, finestra;
        bool resize;
        bool cambiaAltezza;
        double altezza;
        bool cambiaPannello, pannello;
    };
    const Caso casi[] = {
        {"Map", 0, 5000, 9000, false, true, base - pannello, true, true},
        {"Modeling during a resize keeps the panel as it is", 1, 5000, 9000, true, true, base - pannello, false,
         false},
        {"Calibration", 2, 9000, 9000, false, true, base - pannello, true, true},
        {"General below base grows over the panel", 4, base - 1, 9000, false, true, base + 150, true, false},
        {"General at base keeps its height", 4, base, 9000, false, false, 0, true, false},
        {"General taller keeps its height", 4, base + 500, 9000, false, false, 0, true, false},
        {"Configuration in a window of exactly 8000", 3, 5000, 8000, false, true, base - pannello, true, true},
        {"Configuration in a lower window", 3, 5000, 7999, false, true, base + 150, true, false},
        {"Configuration shows the panel even during a resize", 3, 5000, 8000, true, true, base - pannello, true,
         true},
        {"Unknown page", 7, 5000, 9000, false, false, 0, false, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Neither flag set means the caller must leave height and panel alone; the values are only
        // checked when their flag is set.
        const AltezzaPagina a = AltezzaPerPagina(c.tab, base, c.attuale, pannello, c.finestra, c.resize);
        EXPECT_EQ(a.cambiaAltezza, c.cambiaAltezza);
        if (c.cambiaAltezza) {
            EXPECT_EQ(a.altezza, c.altezza);
        }
        EXPECT_EQ(a.cambiaPannello, c.cambiaPannello);
        if (c.cambiaPannello) {
            EXPECT_EQ(a.pannelloVisibile, c.pannello);
        }
    }
}

// A window as the page rules see it, recording what they do.
struct SuperficieProva : SuperficiePagine {
    std::vector<std::string> chiamate;
    int tab = 4;
    bool minimizzata = false;
    // Inner and outer width and height in twips; the outer height of 11000 is above the 8000 at
    // which Configuration keeps the panel.
    double li = 15000, ai = 10000, le = 15240, ae = 11000;
    RettangoloTwip sst{15, 60, 14970, 9400};
    bool pannelloVisibile = false;
    int comState = 1, statoTaratura = 0;
    // Cleared by the lambdas on their first run, so the nested call they make happens only once.
    std::function<void()> durante; // runs inside a page's set-up
    PagineMain* pagine = nullptr;

    void r(const std::string& s) { chiamate.push_back(s); }
    int quante(const std::string& s) const { return int(std::count(chiamate.begin(), chiamate.end(), s)); }

    int TabCorrente() override { return tab; }
    void ScegliTab(int t) override { tab = t; r("tab" + std::to_string(t)); }
    bool Minimizzata() override { return minimizzata; }
    double LarghezzaInterna() override { return li; }
    double AltezzaInterna() override { return ai; }
    double LarghezzaEsterna() override { return le; }
    double AltezzaEsterna() override { return ae; }
    RettangoloTwip GeometriaSst() override { return sst; }
    void ImpostaGeometriaSst(const RettangoloTwip& g) override { sst = g; }
    double AltezzaFrmParametri() override { return 1275; }
    double AltezzaCmdParametri() override { return 1350; }
    void ImpostaPannello(const GeometriaPannello&) override { r("ImpostaPannello"); }
    void MostraPannello(bool v) override { pannelloVisibile = v; }
    // Recorded as DisponiBarraStato, the label the tests count for a status bar layout.
    void ImpostaBarraStato(const GeometriaBarraStato&) override { r("DisponiBarraStato"); }
    void DisponiPannelloParametri() override { r("DisponiPannelloParametri"); }
    void Fuoco(const QString& c) override { r("fuoco " + c.toStdString()); }
    void Clessidra() override {}
    void CursorePredefinito() override { r("cursore"); }
    void DisponiTabMappa() override { r("DisponiTabMappa"); }
    void DisponiTabModello(bool animato) override
    {
        r("DisponiTabModello");
        if (animato)
            r("DisponiTabModello animato");
        if (durante)
            durante();
    }
    void DisponiTabTaratura() override { r("DisponiTabTaratura"); }
    void PlottaLineaRifMod() override { r("PlottaLineaRifMod"); }
    void PlottaMatricePuntiMod(bool cinema) override { r(cinema ? "PlottaMatricePuntiMod+" : "PlottaMatricePuntiMod"); }
    void AggiornaStatoPuntoMod() override { r("AggiornaStatoPuntoMod"); }
    void DeselezionaPuntiMod() override { r("DeselezionaPuntiMod"); }
    void MostraFrmMod() override { r("MostraFrmMod"); }
    void MostraFrmMap() override { r("MostraFrmMap"); }
    void CambiaCilindri() override { r("CambiaCilindri"); }
    void LeggiTabellaCorrezione() override { r("LeggiTabellaCorrezione"); }
    int ComState() override { return comState; }
    int StatoTaratura() override { return statoTaratura; }
};

struct Pagine : ::testing::Test {
    SuperficieProva s;
    PagineMain p{s};
    void SetUp() override
    {
        // ResizeInCorso is shared between tests, so every test starts with it at zero; 9400
        // matches the starting tab control height, which makes a short General page grow to 9550.
        ResizeInCorso = 0;
        p.AltezzaBaseSstMain = 9400;
        s.pagine = &p;
    }
};

TEST_F(Pagine, ModelingPageReadsAndRedrawsOnlyWhenItMay)
{
    struct Caso {
        const char* nome;
        int comState, statoTaratura;
        quint8 resize;
        bool legge, riga, punti;
    };
    const Caso casi[] = {
        {"connected", 1, 0, 0, true, true, true},
        {"offline: no read, no reference line, points still drawn", 8, 0, 0, false, false, true},
        {"calibration running", 1, 3, 0, false, false, false},
        {"during a resize", 1, 0, 1, false, false, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        s.chiamate.clear();
        s.comState = c.comState;
        s.statoTaratura = c.statoTaratura;
        ResizeInCorso = c.resize;
        // The resize flag is set only around the selection and cleared again, so it cannot leak
        // into the next case or test.
        p.SelezionaTab(TabModello);
        ResizeInCorso = 0;
        // The counts are compared with bools, so each call is expected either once or not at all.
        EXPECT_EQ(s.quante("LeggiTabellaCorrezione"), c.legge);
        EXPECT_EQ(s.quante("PlottaLineaRifMod"), c.riga);
        EXPECT_EQ(s.quante("PlottaMatricePuntiMod+"), c.punti);
        EXPECT_EQ(s.quante("AggiornaStatoPuntoMod"), c.punti);
        EXPECT_EQ(s.quante("DisponiTabModello"), 1);
        EXPECT_EQ(s.quante("MostraFrmMod"), 1);
        EXPECT_EQ(s.quante("fuoco TxtXPos_0"), 1);
        // Every case shrinks the tab control to 9400 - 1275 = 8125 for the panel, even those that
        // skip the reads and plots.
        EXPECT_EQ(s.sst.Height, 9400 - 1275);
        EXPECT_EQ(s.chiamate.back(), "cursore");
    }
}

TEST_F(Pagine, EachPagePreparesItsOwnControls)
{
    struct Caso { int tab; const char* chiamata; const char* fuoco; };
    const Caso casi[] = {
        {TabMappa, "DisponiTabMappa", "fuoco CmdMapRead"},
        {TabTaratura, "DisponiTabTaratura", "fuoco CmdCalStart"},
        {TabConfigurazione, "CambiaCilindri", "fuoco CmdTpyGLS"},
        {TabGenerale, nullptr, "fuoco TxtInjTimePet_0"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.tab);
        s.chiamate.clear();
        p.SelezionaTab(c.tab);
        // General has no set-up call of its own, only its focus.
        if (c.chiamata) {
            EXPECT_EQ(s.quante(c.chiamata), 1);
        }
        EXPECT_EQ(s.quante(c.fuoco), 1);
        EXPECT_EQ(s.quante("LeggiTabellaCorrezione"), 0);
    }
    // Map shows its chart; General hides the panel and grows by 150.
    p.SelezionaTab(TabMappa);
    EXPECT_EQ(s.quante("MostraFrmMap"), 1);
    EXPECT_TRUE(s.pannelloVisibile);
    p.SelezionaTab(TabGenerale);
    EXPECT_FALSE(s.pannelloVisibile);
    // After Map the height is 8125, below the 9400 base, so General grows over the hidden panel to
    // 9550.
    EXPECT_EQ(s.sst.Height, 9400 + 150);
}

// A page change while a page is prepared (the model's animated redraw lets
// events in): the page current then is prepared after it.
TEST_F(Pagine, ANestedCheckTabPreparesItsPageAfterTheRunningOne)
{
    s.durante = [this] {
        // The nested CheckTab runs while the Modeling set-up is still on the stack; the first Map
        // count shows it is only put off, and the later count shows it runs once the Modeling page
        // ends.
        s.durante = nullptr;
        s.tab = TabMappa;
        p.CheckTab();
        EXPECT_EQ(s.quante("DisponiTabMappa"), 0); // not inside the running one
    };
    p.SelezionaTab(TabModello);
    EXPECT_EQ(s.quante("DisponiTabModello"), 1);
    EXPECT_EQ(s.quante("PlottaMatricePuntiMod+"), 1);
    EXPECT_EQ(s.quante("DisponiTabMappa"), 1);
    EXPECT_EQ(s.quante("MostraFrmMap"), 1);
    EXPECT_EQ(s.chiamate.back(), "cursore");
    // Both re-entry flags are back to false, so a later CheckTab runs at once.
    EXPECT_FALSE(p.CheckTabInCorso);
    EXPECT_FALSE(p.CheckTabRimandato);
}

// A resize lays out the page shown, without the model's animation; the other
// chart pages follow the size when they are selected.
TEST_F(Pagine, ResizeLaysOutThePageShownAndKeepsThePage)
{
    for (int tab : {int(TabGenerale), int(TabConfigurazione), int(TabMappa), int(TabModello), int(TabTaratura)}) {
        SCOPED_TRACE(tab);
        s.chiamate.clear();
        s.tab = tab;
        // A 100 by 100 tab control that the resize must replace, so the heights below can only
        // come from the new layout.
        s.sst = {0, 0, 100, 100};
        s.ai = 10000;
        s.ae = 11000;
        p.Ridimensiona();
        EXPECT_EQ(s.tab, tab);
        EXPECT_EQ(s.quante("DisponiTabMappa"), int(tab == TabMappa));
        EXPECT_EQ(s.quante("DisponiTabModello"), int(tab == TabModello));
        EXPECT_EQ(s.quante("DisponiTabTaratura"), int(tab == TabTaratura));
        EXPECT_EQ(s.quante("DisponiTabModello animato"), 0);
        EXPECT_EQ(s.quante("LeggiTabellaCorrezione"), 0);
        EXPECT_EQ(s.quante("PlottaMatricePuntiMod+"), 0);
        EXPECT_EQ(s.quante("DisponiBarraStato"), 1);
        EXPECT_EQ(s.quante("DisponiPannelloParametri"), 1);
        // An inner height of 10000 less 600 gives the new base of 9400 for every page.
        EXPECT_EQ(p.AltezzaBaseSstMain, 10000 - 600);
        EXPECT_EQ(ResizeInCorso, 0);
        if (tab == TabGenerale) {
            // The tab control keeps the height CheckTab gave it, over the
            // hidden panel.
            EXPECT_EQ(s.sst.Height, 9400 + 150);
            EXPECT_FALSE(s.pannelloVisibile);
        } else {
            // Configuration in a window of 11000 twips keeps the panel, like
            // the chart pages.
            EXPECT_EQ(s.sst.Height, 9400 - 1275);
            EXPECT_TRUE(s.pannelloVisibile);
        }
    }
    // Selected later, a chart page is laid out for the size then.
    s.chiamate.clear();
    p.SelezionaTab(TabModello);
    // The resize left the model's animated layout for later, and it happens here on selection.
    EXPECT_EQ(s.quante("DisponiTabModello animato"), 1);
}

// A resize that arrives while one is laid out (or while a page is prepared)
// is laid out after it, for the window's size then: the last size wins.
TEST_F(Pagine, AResizeDuringALayoutIsLaidOutAfterIt)
{
    for (bool inSelezione : {false, true}) {
        SCOPED_TRACE(inSelezione);
        s.chiamate.clear();
        s.tab = TabModello;
        s.li = 15000;
        s.ai = 10000;
        // Grows the inner size to 18000 by 12000 while a layout is running; the expected results
        // below are all worked from this later size.
        s.durante = [this] {
            s.durante = nullptr;
            s.li = 18000;
            s.ai = 12000;
            p.Ridimensiona();
        };
        if (inSelezione)
            p.SelezionaTab(TabModello);
        else
            p.Ridimensiona();
        // 18000 - 30 = 17970 wide, and a base of 11400 less the 1275 panel gives 10125.
        EXPECT_EQ(s.sst.Width, 18000 - 30);
        EXPECT_EQ(p.AltezzaBaseSstMain, 12000 - 600);
        EXPECT_EQ(s.sst.Height, 12000 - 600 - 1275);
        EXPECT_EQ(s.quante("DisponiTabModello"), 2);
        // The layout of the new size is the last.
        const auto ultimo = std::find(s.chiamate.rbegin(), s.chiamate.rend(), "DisponiTabModello");
        EXPECT_EQ(std::count(s.chiamate.rbegin(), ultimo, "DisponiBarraStato"), 0);
        EXPECT_TRUE(s.pannelloVisibile);
        EXPECT_EQ(ResizeInCorso, 0);
        EXPECT_FALSE(p.ResizeRimandato);
        EXPECT_FALSE(p.CheckTabInCorso);
    }
}

TEST_F(Pagine, MinimizedResizeChangesNothing)
{
    s.minimizzata = true;
    const RettangoloTwip prima = s.sst;
    p.Ridimensiona();
    // A minimized window records no call and keeps its tab control geometry.
    EXPECT_TRUE(s.chiamate.empty());
    EXPECT_EQ(s.sst, prima);
    EXPECT_EQ(ResizeInCorso, 0);
}

} // namespace
