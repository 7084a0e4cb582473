// Chart geometry of the Map and Mod charts: scales, grids, label texts and
// the value-to-twips mapping, without a window.

#include "mapmodel/GeometriaGrafici.h"

#include "util/NumeroSistema.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

QStringList Testi(const std::vector<EtichettaGrafico>& e)
{
    QStringList r;
    for (const auto& x : e)
        r << x.testo;
    return r;
}

int Contano(const std::vector<LineaGrafico>& linee, StileLinea stile)
{
    int n = 0;
    for (const auto& l : linee)
        n += l.stile == stile;
    return n;
}

// Map frame 7825 x 5700 twips: origin (375, 5295), 7000 twips per unit of X.
constexpr int LarghezzaMap = 7825, AltezzaMap = 5700;

TEST(GeometriaMap, GrigliaOrizzontaleSegueMaxYMap)
{
    struct Caso {
        double prima; // MaxYMap left by an earlier layout (0: none)
        double maxY;
        QStringList etichette; // of the horizontal grid, "0" first
    };
    const QStringList fino6{"0", "2", "4", "6"};
    const QStringList fino8{"0", "2", "4", "6", "8"};
    const Caso casi[] = {
        {0, 8, fino6},
        {0, 9, fino8},
        {0, 10, fino8},
        {0, 16, {"0", "2", "4", "6", "8", "10", "12", "14"}},
        {16, 8, fino6}, // falling from 16: the surplus lines and labels go
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.maxY);
        GeometriaMap g;
        g.MaxYMap = c.prima;
        ASSERT_TRUE(InizVarMap(g, LarghezzaMap, AltezzaMap));
        ImpostaMaxYMap(g, c.maxY);
        EXPECT_EQ(g.OrigineYMap, 5295);
        EXPECT_EQ(g.ScalaYMap, std::nearbyint(4995 / c.maxY));
        const GrigliaGrafico gr = GrigliaMap(g);
        EXPECT_EQ(Testi(gr.etichetteY), c.etichette);
        // Axis, one grid line per label above 0, and the unlabelled top border at MaxYMap.
        ASSERT_EQ(gr.lineeY.size(), size_t(c.etichette.size() + 1));
        EXPECT_EQ(Contano(gr.lineeY, StileLinea::Griglia), c.etichette.size() - 1);
        EXPECT_EQ(gr.lineeY.back().stile, StileLinea::Bordo);
        EXPECT_DOUBLE_EQ(gr.lineeY.back().da.y(), 5295 - c.maxY * g.ScalaYMap);
        EXPECT_DOUBLE_EQ(gr.lineeY.back().da.y(), gr.lineeX[0].a.y()); // the top end of the Y axis
    }
}

TEST(GeometriaMap, AsseXMaxYMapEdEtichette)
{
    GeometriaMap g;
    g.MaxYMap = 12.0;
    ASSERT_TRUE(InizVarMap(g, LarghezzaMap, AltezzaMap));
    EXPECT_EQ(g.MaxYMap, 12.0); // a larger value survives the layout
    EXPECT_EQ(g.ScalaXMap, 7000);
    g.MaxYMap = 5.0;
    InizVarMap(g, LarghezzaMap, AltezzaMap);
    EXPECT_EQ(g.MaxYMap, 8.0);

    const GrigliaGrafico gr = GrigliaMap(g);
    // Nine dotted lines and the solid right border at X = 1.0, 450 twips inside the frame.
    ASSERT_EQ(gr.lineeX.size(), 11u);
    EXPECT_EQ(Contano(gr.lineeX, StileLinea::Griglia), 9);
    EXPECT_EQ(gr.lineeX[10].stile, StileLinea::Bordo);
    EXPECT_DOUBLE_EQ(gr.lineeX[10].da.x(), LarghezzaMap - 450);
    EXPECT_EQ(Testi(gr.etichetteX),
              QStringList({"0", "0,1", "0,2", "0,3", "0,4", "0,5", "0,6", "0,7", "0,8", "0,9"}));

    // 3 x 0.1 is 0.30000000000000004: written as its shortest form, in the system format.
    ImpostaSeparatoreSistema(QLatin1Char('.'));
    EXPECT_EQ(GrigliaMap(g).etichetteX[3].testo, "0.3");
    ImpostaSeparatoreSistema(QLatin1Char(','));
}

TEST(GeometriaMod, ScaleEGriglia)
{
    struct Caso {
        int larghezza, altezza;
        float scalaX, scalaY;
    };
    const Caso casi[] = {
        {7000, 5700, 320, 166}, // 6400 \ 20, 5175 \ 31
        {7010, 5700, 320, 166}, // 6410 \ 20
        {1500, 1200, 45, 21},   // small, and still 10 and 15 grid lines
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.larghezza);
        GeometriaMod g;
        ASSERT_TRUE(InizVarMod(g, c.larghezza, c.altezza));
        EXPECT_EQ(g.ScalaXMod, c.scalaX);
        EXPECT_EQ(g.ScalaYMod, c.scalaY);
        EXPECT_EQ(g.OrigineYMod, c.altezza - 360);
        const GrigliaGrafico gr = GrigliaMod(g);
        ASSERT_EQ(gr.lineeX.size(), 11u);
        ASSERT_EQ(gr.lineeY.size(), 17u);
        EXPECT_EQ(Contano(gr.lineeX, StileLinea::Griglia), 9);
        EXPECT_EQ(Contano(gr.lineeY, StileLinea::Griglia), 15);
        // 20 ms: labelled and solid; 31 ms: the top border, unlabelled.
        EXPECT_EQ(gr.lineeX[10].stile, StileLinea::Bordo);
        EXPECT_DOUBLE_EQ(gr.lineeX[10].da.x(), 330 + 20 * c.scalaX);
        EXPECT_EQ(gr.etichetteX.back().testo, "20");
        EXPECT_EQ(gr.lineeY[16].stile, StileLinea::Bordo);
        EXPECT_DOUBLE_EQ(gr.lineeY[16].da.y(), g.OrigineYMod - 31 * c.scalaY);
        EXPECT_EQ(gr.etichetteY.size(), 16u);
        EXPECT_EQ(gr.etichetteY.back().testo, "30");
        EXPECT_EQ(gr.sfondo, QRectF(330, g.OrigineYMod - 31 * c.scalaY, 20 * c.scalaX + 15, 31 * c.scalaY + 15));
        // The X axis ends at least 270 twips inside the frame.
        EXPECT_LE(gr.lineeY[0].a.x(), c.larghezza - 270);
    }
}

TEST(GeometriaGrafici, FrameTroppoPiccoloAttendeSpazio)
{
    struct Caso {
        int larghezza, altezza;
    };
    // Mod: width below 620 or height below 556 leaves no whole twip per ms.
    for (const Caso& c : {Caso{590, 5700}, Caso{619, 5700}, Caso{7000, 520}, Caso{7000, 555}, Caso{0, 0}}) {
        SCOPED_TRACE(QString("mod %1x%2").arg(c.larghezza).arg(c.altezza).toStdString());
        GeometriaMod g;
        EXPECT_FALSE(InizVarMod(g, c.larghezza, c.altezza));
        EXPECT_TRUE(GrigliaMod(g).lineeX.empty());
        ASSERT_TRUE(InizVarMod(g, 7000, 5700));
        EXPECT_FALSE(InizVarMod(g, c.larghezza, c.altezza));
        EXPECT_GT(g.ScalaXMod, 0); // the last good scales stay
        EXPECT_GT(g.ScalaYMod, 0);
        EXPECT_TRUE(GrigliaMod(g).lineeY.empty());
    }
    // Map: the X axis needs more than 825 twips, the Y axis more than 705.
    for (const Caso& c : {Caso{825, 5700}, Caso{7825, 705}, Caso{100, 100}}) {
        SCOPED_TRACE(QString("map %1x%2").arg(c.larghezza).arg(c.altezza).toStdString());
        GeometriaMap g;
        EXPECT_FALSE(InizVarMap(g, c.larghezza, c.altezza));
        EXPECT_TRUE(GrigliaMap(g).lineeY.empty());
        ASSERT_TRUE(InizVarMap(g, LarghezzaMap, AltezzaMap));
        EXPECT_FALSE(InizVarMap(g, c.larghezza, c.altezza));
        EXPECT_GT(g.ScalaXMap, 0);
        EXPECT_GT(g.ScalaYMap, 0);
    }
    // A maximum that leaves no room for the Y axis is not taken: the chart
    // keeps its maximum and scale, and draws on.
    GeometriaMap g;
    ASSERT_TRUE(InizVarMap(g, LarghezzaMap, 1000)); // 295 twips of Y axis
    for (double massimo : {600.0, 100000.0}) {
        ImpostaMaxYMap(g, massimo);
        EXPECT_TRUE(g.Pronta);
        EXPECT_EQ(g.MaxYMap, 8);
        EXPECT_EQ(g.ScalaYMap, 37);
    }
    ImpostaMaxYMap(g, 10); // one it has room for is taken
    EXPECT_EQ(g.ScalaYMap, 30);
}

TEST(GeometriaGrafici, DaValoreATwip)
{
    GeometriaMod mod;
    ASSERT_TRUE(InizVarMod(mod, 7000, 5700));
    EXPECT_EQ(PuntoMod(mod, 10, 10), QPointF(330 + 3200, 5340 - 1660));
    // A label 165 twips square centred on point (2, 3).
    EXPECT_EQ(CentraSu(PuntoMod(mod, 2, 3), 165, 165), (PosizioneTwip{330 + 640 - 82, 5340 - 498 - 82}));

    GeometriaMap map;
    ASSERT_TRUE(InizVarMap(map, LarghezzaMap, AltezzaMap));
    EXPECT_EQ(PuntoMap(map, 0.5, 4), QPointF(375 + 3500, 5295 - 4 * 624));

    // Values far beyond the chart are held for drawing, never overflow a coordinate.
    for (double v : {32767.0, -32767.0, 1000.0, 1e300, -1e300}) {
        const PosizioneTwip p = CentraSu(PuntoMod(mod, v, v), 45, 45);
        EXPECT_LE(std::abs(p.Left), LimiteDisegno + 45);
        EXPECT_LE(std::abs(p.Top), LimiteDisegno + 45);
    }
}

TEST(GeometriaGrafici, TitoliAgliAngoli)
{
    const QRectF frame(100, 200, 7000, 5700);
    EXPECT_EQ(PosizioneTitoloMap(frame, QSizeF(1200, 270)), (PosizioneTwip{100 + 7000 - 1200 + 75, 200 + 5700 - 300}));
    EXPECT_EQ(PosizioneTitoloMod(frame, 1200), (PosizioneTwip{100 + 7000 - 1200, 200 + 5700 - 300}));
}

// The Mod chart's Y title lies inside the plot, clear of the Y axis and of
// the top border, at every frame size.
TEST(GeometriaMod, TitoloYDentroIlGraficoSottoIlBordo)
{
    for (QSize frame : {QSize(7000, 5700), QSize(4000, 2400), QSize(16000, 11000)}) {
        GeometriaMod g;
        ASSERT_TRUE(InizVarMod(g, frame.width(), frame.height()));
        const GrigliaGrafico griglia = GrigliaMod(g);
        const double cima = griglia.lineeY.back().da.y(); // the top border
        const PosizioneTwip p = PosizioneTitoloYMod(g);
        EXPECT_GE(p.Top, cima + 15) << frame.width();
        EXPECT_GE(p.Left, g.OrigineXMod + 15) << frame.width();
        EXPECT_TRUE(griglia.sfondo.contains(QPointF(p.Left, p.Top))) << frame.width();
    }
}

// A segment clipped to a rectangle: the reference line, which ends at
// 20.096 ms, is drawn up to the plot's right border and no further.
TEST(GeometriaGrafici, SegmentoTagliatoSulRettangolo)
{
    const QRectF r(0, 0, 100, 50);
    using S = std::array<QPointF, 2>;
    struct Caso { QPointF a, b; std::optional<S> atteso; };
    const Caso casi[] = {
        {{10, 10}, {90, 40}, S{QPointF(10, 10), QPointF(90, 40)}},      // inside
        {{0, 50}, {200, 0}, S{QPointF(0, 50), QPointF(100, 25)}},       // past the right edge
        {{-50, 25}, {150, 25}, S{QPointF(0, 25), QPointF(100, 25)}},    // across, both ends outside
        {{50, -10}, {50, 60}, S{QPointF(50, 0), QPointF(50, 50)}},      // vertical
        {{120, 10}, {150, 40}, std::nullopt},                           // wholly right of it
        {{-10, 60}, {20, 80}, std::nullopt},                            // below
    };
    for (const Caso& c : casi)
        EXPECT_EQ(TagliaSegmento(r, c.a, c.b), c.atteso) << c.a.x() << "," << c.a.y();

    GeometriaMod g;
    ASSERT_TRUE(InizVarMod(g, 7000, 5700));
    const QRectF piano = GrigliaMod(g).sfondo;
    const QPointF fine = PuntoMod(g, 20.096, 20.096 * 1.1 + 0.5);
    const auto rif = TagliaSegmento(piano, PuntoMod(g, 0, 0.5), fine);
    ASSERT_TRUE(rif);
    EXPECT_DOUBLE_EQ((*rif)[1].x(), piano.right());
    EXPECT_LT((*rif)[1].x(), fine.x());
}

// The Map chart's X title never covers an X label, from the narrowest frame
// up; where it would, it drops below the labels' row and keeps its Left.
// Labels are 105 twips a character plus 30, 225 high; the titles are the
// English "Vacuum (bar)" and the Italian one in the page's font.
TEST(GeometriaMap, TitoloXLasciaLibereLeEtichette)
{
    struct Caso {
        int larghezza;    // of the frame, in twips
        double titolo;    // width of the title box
        bool alSuoPosto;  // stays at the frame's bottom-right corner
    };
    constexpr double Inglese = 1380, Italiano = 1785;
    const Caso casi[] = {
        {10020, Inglese, false}, // the main window at its smallest
        {11000, Inglese, false},
        {11500, Inglese, true},
        {12105, Inglese, true}, // the window's usual size
        {30000, Inglese, true},
        {10020, Italiano, false},
        {12105, Italiano, false},
        {30000, Italiano, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(testing::Message() << c.larghezza << " twips, title " << c.titolo);
        GeometriaMap g;
        ASSERT_TRUE(InizVarMap(g, c.larghezza, AltezzaMap));
        const QRectF frame(120, 120, c.larghezza, AltezzaMap);
        std::vector<QRectF> etichette;
        for (const EtichettaGrafico& e : GrigliaMap(g).etichetteX)
            etichette.push_back(RettangoloEtichetta(e, QSizeF(105.0 * e.testo.size() + 30, 225)));

        const QSizeF dimensione(c.titolo, 270);
        const PosizioneTwip angolo = PosizioneTitoloMap(frame, dimensione);
        const PosizioneTwip p = PosizioneTitoloMap(frame, dimensione, etichette);
        EXPECT_EQ(p.Left, angolo.Left);
        EXPECT_EQ(p == angolo, c.alSuoPosto);
        const QRectF titolo(p.Left, p.Top, dimensione.width(), dimensione.height());
        for (const QRectF& e : etichette)
            EXPECT_FALSE(titolo.intersects(e.translated(frame.topLeft()))) << "label at " << e.left();
        // Below the labels, still starting inside the frame and within a pixel of them.
        EXPECT_LT(p.Top, frame.bottom());
        EXPECT_LE(p.Top, etichette.back().bottom() + frame.top() + 15);
    }
}

} // namespace
