#include "mapmodel/GeometriaGrafici.h"

#include "util/Numeri.h"
#include "util/NumeroSistema.h"

#include <algorithm>
#include <cmath>
#include <limits>

GeometriaMap GraficoMap;
GeometriaMod GraficoMod;

namespace {

int16_t Intero16(double v)
{
    return int16_t(std::clamp(ArrotondaPari(v), double(std::numeric_limits<int16_t>::min()),
                              double(std::numeric_limits<int16_t>::max())));
}

// Whole number of a size in twips, held where an int division is safe.
long long InteroTwip(double v)
{
    return (long long)std::clamp(ArrotondaPari(v), -1e12, 1e12);
}

// Scale of the Map chart's Y axis for its origin and MaxYMap.
double ScalaYMapPer(const GeometriaMap& g, double maxY)
{
    // The origin less 300 is taken in 16-bit arithmetic.
    const int16_t altezza = int16_t(std::clamp(int(g.OrigineYMap) - 300, -32768, 32767));
    return ArrotondaPari(altezza / maxY);
}

} // namespace

bool InizVarMap(GeometriaMap& g, int larghezzaFrame, int altezzaFrame)
{
    g.OrigineXMap = 375;
    g.OrigineYMap = Intero16(double(altezzaFrame) - 30 - g.OrigineXMap);
    if (!(g.MaxYMap >= 8.0))
        g.MaxYMap = 8.0;
    g.MaxXMap = 1.0;
    g.PassoYMap = 2.0;
    g.PassoXMap = 1.0 / 10;
    const double sx = ArrotondaPari((double(larghezzaFrame) - g.OrigineXMap - 450) / g.MaxXMap);
    const double sy = ScalaYMapPer(g, g.MaxYMap);
    g.Pronta = sx > 0 && sy > 0;
    if (g.Pronta) {
        g.ScalaXMap = sx;
        g.ScalaYMap = sy;
    }
    return g.Pronta;
}

void ImpostaMaxYMap(GeometriaMap& g, double maxY)
{
    const double massimo = maxY > 0 ? maxY : 8.0;
    const double sy = ScalaYMapPer(g, massimo);
    // A maximum the chart has no room for would leave it without a scale,
    // and the samples' rescaling (an empty map keeps MaxYMap) would never
    // bring it back: the chart keeps its maximum and scale.
    if (sy > 0) {
        g.MaxYMap = massimo;
        g.ScalaYMap = sy;
    }
    g.Pronta = g.ScalaYMap > 0 && g.ScalaXMap > 0;
}

bool InizVarMod(GeometriaMod& g, int larghezzaFrame, int altezzaFrame)
{
    g.EstensioneXMod = 300;
    g.EstensioneYMod = 465;
    g.CampoXMod = 20.0f;
    g.CampoYMod = 31.0f;
    g.OrigineXMod = 330;
    g.OrigineYMod = Intero16(double(altezzaFrame) - g.OrigineXMod - 30);
    // Whole twips per ms: the room left integer-divided by the range.
    const long long sy = InteroTwip(double(altezzaFrame) - 525) / InteroTwip(g.CampoYMod);
    const long long sx = InteroTwip(double(larghezzaFrame) - 600) / InteroTwip(g.CampoXMod);
    g.PassoXMod = 30.0;
    g.PassoYMod = 30.0;
    g.Pronta = sx > 0 && sy > 0;
    if (g.Pronta) {
        g.ScalaXMod = float(sx);
        g.ScalaYMod = float(sy);
    }
    return g.Pronta;
}

QPointF PuntoMap(const GeometriaMap& g, double v, double t)
{
    return {g.OrigineXMap + g.ScalaXMap * v, g.OrigineYMap - g.ScalaYMap * t};
}

QPointF PuntoMod(const GeometriaMod& g, double x, double y)
{
    return {g.OrigineXMod + double(g.ScalaXMod) * x, g.OrigineYMod - double(g.ScalaYMod) * y};
}

QPointF LimitaPerDisegno(QPointF p)
{
    auto limita = [](double v) {
        if (!(v == v)) // not a number
            return 0.0;
        return std::clamp(v, -LimiteDisegno, LimiteDisegno);
    };
    return {limita(p.x()), limita(p.y())};
}

PosizioneTwip CentraSu(QPointF centro, double larghezza, double altezza)
{
    const QPointF c = LimitaPerDisegno(centro);
    return {int(ArrotondaPari(c.x() - larghezza / 2)), int(ArrotondaPari(c.y() - altezza / 2))};
}

QString TestoEtichettaGriglia(double valore) { return NumeroSistemaToString(valore); }

namespace {

constexpr double SottoOrigine = 100;  // X labels: their top below the axis
constexpr double AccantoOrigine = 120; // Y labels: their right edge left of the axis

EtichettaGrafico EtichettaX(double x, double origineY, const QString& testo)
{
    return {QPointF(x, origineY + SottoOrigine), testo, AncoraEtichetta::Sotto};
}

EtichettaGrafico EtichettaY(double origineX, double y, const QString& testo)
{
    return {QPointF(origineX - AccantoOrigine, y), testo, AncoraEtichetta::Sinistra};
}

} // namespace

GrigliaGrafico GrigliaMap(const GeometriaMap& g)
{
    GrigliaGrafico r;
    if (!g.Pronta)
        return r;
    const double ox = g.OrigineXMap, oy = g.OrigineYMap;
    const double cima = oy - g.MaxYMap * g.ScalaYMap;
    const double destra = ox + g.MaxXMap * g.ScalaXMap;

    r.lineeX.push_back({QPointF(ox, oy), QPointF(ox, cima), StileLinea::Asse});
    r.lineeY.push_back({QPointF(ox, oy), QPointF(destra, oy), StileLinea::Asse});
    r.etichetteX.push_back(EtichettaX(ox, oy, QStringLiteral("0")));
    r.etichetteY.push_back(EtichettaY(ox, oy, QStringLiteral("0")));

    // A fixed count of nine vertical grid lines, then the right border.
    for (int i = 1; i <= 9; ++i) {
        const double x = ox + i * g.PassoXMap * g.ScalaXMap;
        r.lineeX.push_back({QPointF(x, oy), QPointF(x, cima), StileLinea::Griglia});
        r.etichetteX.push_back(EtichettaX(x, oy, TestoEtichettaGriglia(i * g.PassoXMap)));
    }
    r.lineeX.push_back({QPointF(destra, oy), QPointF(destra, cima), StileLinea::Bordo});

    // n = the multiples of the step below MaxYMap, 0 included: lines 1 to
    // n - 1 are grid lines, line n is the top border at MaxYMap, unlabelled.
    const int passo = std::max(1, int(ArrotondaPari(g.PassoYMap)));
    int n = 0;
    for (int k = 0; k <= 1000 && k < g.MaxYMap; k += passo)
        ++n;
    for (int i = 1; i < n; ++i) {
        const double y = oy - i * g.PassoYMap * g.ScalaYMap;
        r.lineeY.push_back({QPointF(ox, y), QPointF(destra, y), StileLinea::Griglia});
        r.etichetteY.push_back(EtichettaY(ox, y, TestoEtichettaGriglia(i * g.PassoYMap)));
    }
    r.lineeY.push_back({QPointF(ox, cima), QPointF(destra, cima), StileLinea::Bordo});

    r.sfondo = QRectF(ox, cima, destra - ox, oy - cima);
    return r;
}

GrigliaGrafico GrigliaMod(const GeometriaMod& g)
{
    GrigliaGrafico r;
    if (!g.Pronta)
        return r;
    const double ox = g.OrigineXMod, oy = g.OrigineYMod;
    const double sx = g.ScalaXMod, sy = g.ScalaYMod;
    const double cima = oy - (g.EstensioneYMod / 15) * sy;
    const double destra = ox + (g.EstensioneXMod / 15) * sx;

    r.lineeX.push_back({QPointF(ox, oy), QPointF(ox, cima), StileLinea::Asse});
    r.lineeY.push_back({QPointF(ox, oy), QPointF(destra, oy), StileLinea::Asse});
    r.etichetteX.push_back(EtichettaX(ox, oy, QStringLiteral("0")));
    r.etichetteY.push_back(EtichettaY(ox, oy, QStringLiteral("0")));

    // Whole grid steps inside each extent: 10 across, 15 up.
    const int estX = int(g.EstensioneXMod), estY = int(g.EstensioneYMod);
    const int passoX = int(g.PassoXMod), passoY = int(g.PassoYMod);
    const int nx = (estX - estX % passoX) / passoX;
    const int ny = (estY - estY % passoY) / passoY;

    // The last vertical line (20 ms) is labelled and drawn as the right border.
    for (int i = 1; i <= nx; ++i) {
        const double ms = g.PassoXMod / 15 * i;
        const double x = ox + ms * sx;
        r.lineeX.push_back({QPointF(x, oy), QPointF(x, cima), i < nx ? StileLinea::Griglia : StileLinea::Bordo});
        r.etichetteX.push_back(EtichettaX(x, oy, TestoEtichettaGriglia(ms)));
    }
    for (int i = 1; i <= ny; ++i) {
        const double ms = i * g.PassoYMod / 15;
        const double y = oy - ms * sy;
        r.lineeY.push_back({QPointF(ox, y), QPointF(destra, y), StileLinea::Griglia});
        r.etichetteY.push_back(EtichettaY(ox, y, TestoEtichettaGriglia(ms)));
    }
    // Top border at 31 ms, with no label.
    r.lineeY.push_back({QPointF(ox, cima), QPointF(destra, cima), StileLinea::Bordo});

    r.sfondo = QRectF(ox, cima, destra - ox + 15, oy - cima + 15);
    return r;
}

QRectF RettangoloEtichetta(const EtichettaGrafico& e, QSizeF s)
{
    const QPointF a = e.punto;
    if (e.ancora == AncoraEtichetta::Sotto)
        return QRectF(a.x() - s.width() / 2, a.y(), s.width(), s.height());
    return QRectF(a.x() - s.width(), a.y() - s.height() / 2, s.width(), s.height());
}

PosizioneTwip PosizioneTitoloMap(const QRectF& f, QSizeF titolo, const std::vector<QRectF>& etichetteX)
{
    const double left = ArrotondaPari(f.left() + f.width() - titolo.width() + 75);
    const double top = ArrotondaPari(f.top() + f.height() - 300);
    // Labels in the page's coordinates; a box that touches one drops below
    // the lowest it touches.
    const QRectF box(left, top, titolo.width(), titolo.height());
    bool copre = false;
    double sotto = top;
    for (const QRectF& e : etichetteX) {
        const QRectF r = e.translated(f.topLeft());
        if (box.intersects(r)) {
            copre = true;
            sotto = std::max(sotto, r.bottom());
        }
    }
    if (!copre)
        return {int(left), int(top)};
    // On a whole pixel (15 twips), which the window's rounding down keeps.
    return {int(left), int(std::ceil(sotto / 15) * 15)};
}

PosizioneTwip PosizioneTitoloYMod(const GeometriaMod& g)
{
    const double cima = g.OrigineYMod - (g.EstensioneYMod / 15) * double(g.ScalaYMod);
    return {int(g.OrigineXMod) + 45, int(ArrotondaPari(cima)) + 30};
}

std::optional<std::array<QPointF, 2>> TagliaSegmento(const QRectF& r, QPointF a, QPointF b)
{
    // The segment as a + t (b - a), t from 0 to 1, narrowed edge by edge.
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return std::nullopt; // parallel to this edge and outside it
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return std::nullopt;
    }
    return std::array<QPointF, 2>{QPointF(a.x() + t0 * dx, a.y() + t0 * dy), QPointF(a.x() + t1 * dx, a.y() + t1 * dy)};
}

PosizioneTwip PosizioneTitoloMod(const QRectF& f, double larghezzaTitolo)
{
    return {int(ArrotondaPari(f.left() + f.width() - larghezzaTitolo)), int(ArrotondaPari(f.top() + f.height() - 300))};
}
