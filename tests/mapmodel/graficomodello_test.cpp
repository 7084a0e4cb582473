// The Mod chart's display: the live trail, the animated redraw, the table
// read from the ECU, the blinking limits, the expert-only markers, and that
// nothing is repainted when nothing changed.

#include "mapmodel/DisegnoGrafici.h"
#include "mapmodel/GraficoModello.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/VistaGraficoModello.h"

#include "core/Calibration.h"
#include "core/CorrectionTable.h"
#include "core/Records.h"
#include "service/WindowUtils.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include <limits>
#include <memory>

namespace {

std::array<double, 17> Storico(double v0, double v1 = 0)
{
    std::array<double, 17> s{};
    s[0] = v0;
    s[1] = v1;
    return s;
}

struct Grafico : ::testing::Test {
    VirtualTime tempo;
    GeometriaMod geo;
    GraficoModello g{geo};
    int invalidazioni = 0;

    void SetUp() override
    {
        ASSERT_TRUE(g.Disponi(7000, 5700));
        g.invalida = [this](const QRectF&) { ++invalidazioni; };
        DisponiMatriceModDefault(LineaMod);
    }
};

TEST_F(Grafico, TracciaTrattenutaAiBordi)
{
    struct Caso {
        double bnz, gas, x, y;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Caso casi[] = {
        {25, 40, 20, 31}, {20, 31, 20, 31}, {1000, 1000, 20, 31}, {5, 6, 5, 6}, {19.9, 30.9, 19.9, 30.9},
        // Below the axes (a negative gas addition, say) at the chart's edge too.
        {-3, -0.5, 0, 0}, {4, -2, 4, 0}, {nan, nan, 0, 0},
    };
    for (const Caso& c : casi) {
        g.VisualizzaPuntoInjTimeMod(Storico(c.bnz, c.bnz), Storico(c.gas, c.gas));
        EXPECT_EQ(g.traccia[0], CentraSu(PuntoMod(geo, c.x, c.y), LatoPuntoInjTime0, LatoPuntoInjTime0)) << c.bnz;
        EXPECT_EQ(g.traccia[1], CentraSu(PuntoMod(geo, c.x, c.y), LatoPuntoInjTime, LatoPuntoInjTime)) << c.bnz;
    }
}

// The correction curve is drawn on the plot only: the entries past 20 ms
// (156 x 0.128 = 19.968 ms is the last inside) are not shown beyond its
// right edge.
TEST_F(Grafico, CurvaSoloDentroIlPiano)
{
    TabellaCorrezione t{};
    g.ImpostaEsperto(true);
    g.PlottaCurvaMod(t);
    for (int i = 0; i < NumVociTabCorr; ++i)
        EXPECT_EQ(g.NelPiano(g.curva[size_t(i)], LatoPuntoCurva), i <= 156) << i;
}

TEST_F(Grafico, RidisegnoAnimatoQuarantaMsPerElemento)
{
    for (int volta = 0; volta < 2; ++volta) { // the second time on an unchanged line
        const double t0 = TempoMicrosecondi();
        g.PlottaMatricePuntiMod(true);
        EXPECT_DOUBLE_EQ(TempoMicrosecondi() - t0, (6 + 5) * 40000.0);
    }
    const double t0 = TempoMicrosecondi();
    g.PlottaMatricePuntiMod(false);
    EXPECT_EQ(TempoMicrosecondi(), t0);
    // Tool tips with the decimal comma, from the values the ECU receives.
    EXPECT_EQ(g.punti[1].tooltip, "P1 (3,8 ; 3,8)");
    EXPECT_EQ(g.punti[2].tooltip, "P2 (8,0 ; 8,0)");
}

TEST_F(Grafico, NienteDaRidipingereSeNullaCambia)
{
    TabellaCorrezione t{};
    g.ImpostaEsperto(true);
    g.PlottaMatricePuntiMod(false);
    g.PlottaLineaRifMod();
    g.VisualizzaPuntoInjTimeMod(Storico(4, 3), Storico(5, 4));
    g.PlottaCurvaMod(t);
    g.ImpostaColoreTraccia(ColoreTracciaCompensazione);
    invalidazioni = 0;
    for (int volta = 0; volta < 3; ++volta) {
        g.PlottaMatricePuntiMod(false);
        g.PlottaLineaRifMod();
        g.VisualizzaPuntoInjTimeMod(Storico(4, 3), Storico(5, 4));
        g.PlottaCurvaMod(t);
        g.ImpostaColoreTraccia(ColoreTracciaCompensazione);
    }
    EXPECT_EQ(invalidazioni, 0);
    // One moved point repaints its label and its two segments, not the chart.
    LineaMod.DeltaY[3] = 0.416f;
    g.PlottaMatricePuntiMod(false);
    EXPECT_GT(invalidazioni, 0);
    EXPECT_LE(invalidazioni, 2 * (1 + 2));
}

TEST_F(Grafico, PminEPLoadSoloNellaVistaEsperto)
{
    TInjRifMin = 5;
    OffsetFineMin = 1;
    const PosizioneTwip origine{};
    g.VisualizzaPuntoInjTimeMod(Storico(4), Storico(5));
    EXPECT_EQ(g.pmin, origine);
    EXPECT_EQ(g.pload, origine);
    g.ImpostaEsperto(true);
    g.VisualizzaPuntoInjTimeMod(Storico(4), Storico(5));
    EXPECT_EQ(g.pmin, CentraSu(PuntoMod(geo, 5, 6), LatoPuntoPmin, LatoPuntoPmin));
    EXPECT_EQ(g.pload, CentraSu(PuntoMod(geo, 0, 0), LatoPuntoPmin, LatoPuntoPmin));
    // Limited to the chart like the trail.
    TInjRifMin = 50;
    g.VisualizzaPuntoInjTimeMod(Storico(4), Storico(5));
    EXPECT_EQ(g.pmin, CentraSu(PuntoMod(geo, 20, 31), LatoPuntoPmin, LatoPuntoPmin));
    TInjRifMin = OffsetFineMin = 0;
}

TEST_F(Grafico, ValoriFuoriScalaNonStraboccano)
{
    TabellaCorrezione t{};
    for (int i = 0; i < NumVociTabCorr; ++i)
        t[size_t(i)] = (i % 2 ? 32767 : -32767) * 0.008;
    g.ImpostaEsperto(true);
    g.PlottaCurvaMod(t);
    for (const PosizioneTwip& p : g.curva) {
        EXPECT_LE(std::abs(p.Top), LimiteDisegno + LatoPuntoCurva);
        EXPECT_LE(std::abs(p.Left), LimiteDisegno + LatoPuntoCurva);
    }
    // A line whose points lie far off the chart still gets finite positions.
    LineaMod.Offset = 1e30f;
    g.PlottaMatricePuntiMod(false);
    g.PlottaLineaRifMod();
    for (const auto& e : g.punti)
        EXPECT_LE(std::abs(e.pos.Top), LimiteDisegno + LatoEtichettaPuntoMod);
}

TEST(ColoriLimiti, PendenzaFuoriLimiteLampeggia)
{
    DisponiMatriceModDefault(LineaMod);
    EditorModello ed;
    ed.DeselezionaPuntiMod();
    LineaMod.Alfa = 1.30f;
    std::vector<quint32> visti;
    for (int i = 0; i < 4; ++i) {
        ed.ColoraAlfaOffset(0.75f, 1.25f, 0.0f, 5.0f);
        visti.push_back(ed.TxtALfaPos.colore);
    }
    EXPECT_EQ(visti, (std::vector<quint32>{ColoreRosso, ColoreBianco, ColoreRosso, ColoreBianco}));
    EXPECT_EQ(ed.TxtOffsetPos.colore, ColoreBianco);
    // Selected, the box blinks between red and yellow.
    ed.TxtALfaPos_Click();
    ed.ColoraAlfaOffset(0.75f, 1.25f, 0.0f, 5.0f);
    EXPECT_EQ(ed.TxtALfaPos.colore, ColoreRosso);
    ed.ColoraAlfaOffset(0.75f, 1.25f, 0.0f, 5.0f);
    EXPECT_EQ(ed.TxtALfaPos.colore, ColoreGiallo);
    // Back inside the limits it stays in its normal colour.
    ed.DeselezionaPuntiMod();
    LineaMod.Alfa = 1.20f;
    for (int i = 0; i < 3; ++i) {
        ed.ColoraAlfaOffset(0.75f, 1.25f, 0.0f, 5.0f);
        EXPECT_EQ(ed.TxtALfaPos.colore, ColoreBianco);
    }
    // The offset likewise.
    LineaMod.Offset = 5.2f;
    ed.ColoraAlfaOffset(0.75f, 1.25f, 0.0f, 5.0f);
    EXPECT_EQ(ed.TxtOffsetPos.colore, ColoreRosso);
}

// The page with its widgets, headless.
struct Pagina : ::testing::Test {
    VirtualTime tempo;
    std::unique_ptr<QWidget> contenitore;
    PaginaModello* pagina = nullptr;

    void SetUp() override
    {
        guiApp();
        contenitore = std::make_unique<QWidget>();
        QWidget& finestra = *contenitore;
        ParametriTaratura = ParametriTaraturaDefault();
        GraficoMod = GeometriaMod{};
        pagina = new PaginaModello(&finestra, &finestra);
        finestra.resize(900, 560);
        finestra.show();
        DisponiMatriceModDefault(LineaMod);
        pagina->DisponiTabModello();
        ASSERT_TRUE(GraficoMod.Pronta);
    }
    void TearDown() override { GraficoMod = GeometriaMod{}; }
};

// The page colours the boxes against the calibration's limits (slope 0.75 to
// 1.25, offset 0 to 5 ms by default) and the newest trail marker by block
// 3's volumetric-compensation flag: orange when it is 1, dark blue otherwise.
TEST_F(Pagina, ColoriDaiLimitiDellaTaraturaEDalBloccoTre)
{
    struct Caso {
        float alfa, offset;
        int16_t volumetrica;
        quint32 alfaColore, offsetColore, traccia;
    };
    const Caso casi[] = {
        {1.00f, 2.0f, 1, ColoreBianco, ColoreBianco, 33023},
        {1.25f, 4.992f, 0, ColoreBianco, ColoreBianco, 0xC00000},
        {1.30f, 0.0f, 2, ColoreRosso, ColoreBianco, 0xC00000},
        {0.74f, 5.2f, 1, ColoreRosso, ColoreRosso, 33023},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.offset);
        pagina->Editor.DeselezionaPuntiMod();
        LineaMod.Alfa = c.alfa;
        LineaMod.Offset = c.offset;
        Blk3.SoglieLivello[6] = c.volumetrica;
        pagina->ColoraAlfaOffset();
        EXPECT_EQ(pagina->Editor.TxtALfaPos.colore, c.alfaColore);
        EXPECT_EQ(pagina->Editor.TxtOffsetPos.colore, c.offsetColore);
        EXPECT_EQ(pagina->Grafico.coloreTraccia0, c.traccia);
    }
    Blk3.SoglieLivello[6] = 0;
}

TEST_F(Pagina, AggiornaMatriceModSoloQuandoCambiaOSeForzato)
{
    // The table in use and the one read from the ECU say the same line.
    CalcolaCorrezione(TabCorrezione, LineaMod);
    TabCorrezioneEcu = TabCorrezione;
    pagina->AggiornaMatriceMod(true);
    LineaMod.DeltaY[2] = 0.416f; // an edit the table does not hold yet
    pagina->PlottaMatricePuntiMod(false);
    const int prima = pagina->FrmMod->Invalidazioni;
    pagina->AggiornaMatriceMod(false);
    EXPECT_EQ(LineaMod.DeltaY[2], 0.416f);
    EXPECT_EQ(pagina->FrmMod->Invalidazioni, prima);
    // Forced, the line is rebuilt from the table even though nothing changed.
    pagina->AggiornaMatriceMod(true);
    EXPECT_NEAR(LineaMod.DeltaY[2], 0.0f, 1e-3);
    EXPECT_GT(pagina->FrmMod->Invalidazioni, prima);
    // A changed table is taken without forcing.
    TabCorrezioneEcu[185] = 1.2;
    pagina->AggiornaMatriceMod(false);
    EXPECT_FLOAT_EQ(LineaMod.Alfa, 1.2f);
    EXPECT_EQ(pagina->Editor.TxtALfaPos.testo, "1,20");
}

TEST_F(Pagina, TabellaFuoriOrdineLimitataDallaNormalizzazione)
{
    TabCorrezioneEcu = TabellaCorrezione{};
    TabCorrezioneEcu[185] = 3.0; // beyond what the editor allows
    TabCorrezioneEcu[184] = 40.0;
    for (int i = 186; i < 192; ++i)
        TabCorrezioneEcu[size_t(i)] = 200 - i; // falling, out of range
    pagina->AggiornaMatriceMod(false);
    // Bounded: point 0 at the table's start, point 5 at its end, the others between.
    EXPECT_EQ(LineaMod.XBase[0], 0.0f);
    EXPECT_FLOAT_EQ(LineaMod.XBase[5], 20.096f);
    for (int i = 1; i < 5; ++i)
        EXPECT_LE(LineaMod.XBase[size_t(i)], 20.096f);
    EXPECT_FLOAT_EQ(LineaMod.Alfa, 3.0f);
    // The next editor step applies the limits: its step and the limiter's.
    tempo.waiter.onStep = [this] { pagina->Editor.Rilascia(); };
    pagina->Editor.Premi(TastoModello::AlfaDown);
    tempo.waiter.onStep = nullptr;
    EXPECT_NEAR(LineaMod.Alfa, 2.98f, 1e-4);
    CalcolaLineaMod();
    for (int i = 1; i < NumPuntiAttivi; ++i) // and the constraint puts the points in order
        EXPECT_LT(LineaMod.X[size_t(i - 1)], LineaMod.X[size_t(i)]) << i;
}

TEST_F(Pagina, SecondaDisposizioneNonCreaNulla)
{
    const auto figli = contenitore->findChildren<QObject*>().size();
    // The two axis titles and no widget per marker, label or line.
    EXPECT_EQ(pagina->FrmMod->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 2);
    pagina->MostraVistaEsperto(true);
    pagina->DisponiTabModello();
    EXPECT_EQ(contenitore->findChildren<QObject*>().size(), figli);
    pagina->MostraVistaEsperto(false);
}

TEST_F(Pagina, FrameTroppoPiccoloAttendeSpazio)
{
    // Below the page's smallest size, which the window keeps it from: the
    // chart still copes with no room at all.
    contenitore->setMinimumSize(0, 0);
    contenitore->resize(260, 40); // no room left for the chart's frame
    pagina->DisponiTabModello();
    EXPECT_FALSE(GraficoMod.Pronta);
    pagina->FrmMod->repaint();
    pagina->VisualizzaPuntoInjTimeMod(Storico(4), Storico(5));
    pagina->FrmMod->resize(600, 500); // room again: the chart takes it
    EXPECT_TRUE(GraficoMod.Pronta);
    EXPECT_GT(GraficoMod.ScalaXMod, 0);
    EXPECT_TRUE(pagina->Grafico.punti[5].visibile);
}

// The live trail is drawn on the plot only: before any live time has come
// nothing of it is drawn (not in the frame's corner), and after a new layout
// its markers sit where the new geometry puts the times they showed.
TEST_F(Pagina, TracciaSempreNelPianoAncheDopoUnaNuovaDisposizione)
{
    const GraficoModello& g = pagina->Grafico;
    const QImage vuota = pagina->FrmMod->grab().toImage();
    const QRectF angolo = TwipInPixel(QRectF(0, 0, LatoPuntoInjTime0, LatoPuntoInjTime0));
    const QColor traccia = ColoreVb(g.coloreTraccia0);
    for (int x = int(angolo.left()); x < int(angolo.right()); ++x)
        for (int y = int(angolo.top()); y < int(angolo.bottom()); ++y)
            ASSERT_NE(vuota.pixelColor(x, y), traccia) << x << "," << y;

    const std::array<double, 17> bnz = Storico(30, 6), gas = Storico(-1, 7);
    pagina->VisualizzaPuntoInjTimeMod(bnz, gas);
    for (const QSize dimensione : {QSize(1100, 700), QSize(700, 480)}) {
        contenitore->resize(dimensione);
        pagina->DisponiTabModello(false);
        for (int b = 0; b < NumPuntiTraccia; ++b) {
            const int lato = b == 0 ? LatoPuntoInjTime0 : LatoPuntoInjTime;
            const QPointF t = PuntoTracciaMod(g.g, bnz[size_t(b)], gas[size_t(b)]);
            EXPECT_EQ(g.traccia[size_t(b)], CentraSu(PuntoMod(g.g, t.x(), t.y()), lato, lato)) << b;
            EXPECT_TRUE(g.NelPiano(g.traccia[size_t(b)], lato)) << b;
        }
    }
}

TEST_F(Pagina, ClickSulPuntoLoSeleziona)
{
    const PosizioneTwip p = pagina->Grafico.punti[3].pos;
    EXPECT_EQ(pagina->Grafico.PuntoA(QPointF(p.Left + 80, p.Top + 80)), 3);
    pagina->Editor.TxtYPos_Click(2);
    EXPECT_EQ(pagina->Editor.GetSelPunto(), 3);
    EXPECT_EQ(pagina->TxtXPos[2]->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_TRUE(pagina->TxtYPos[2]->hasFrame());
}

} // namespace
