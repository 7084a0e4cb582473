/*
 * Keeps the Mod chart's drawable state in twips and never paints. Each area that really changed is
 * reported through the invalida hook. Disponi recomputes the geometry. When readiness, Y origin or
 * scales change, it rebuilds the grid, re-places the curve and the trail from their stored inputs,
 * and invalidates the whole frame. The plotting calls compute new positions and compare them with
 * the ones held. For each item that moved, they invalidate its old and new area, mostly through
 * Sposta. While g.Pronta is false they place nothing, but VisualizzaPuntoInjTimeMod still stores
 * its histories so a later Disponi can place the trail.
 */
#include "mapmodel/GraficoModello.h"

#include "mapmodel/EditorModello.h"
#include "util/Clock.h"

#include <algorithm>

double TInjRifMin = 0;
double OffsetFineMin = 0;

namespace {

// Base time of point 5, where the reference line ends.
constexpr double FineLineaRif = double(20.096f);
// Pause after each label and segment of an animated redraw, µs.
constexpr double PausaCinema = 40000;
// A painted item's edge reaches a little beyond its box (pen, rounding).
constexpr double Margine = 30;

} // namespace

// Entry i's petrol time is i·PassoTempoBnz, and its marker is centred at (x, x + c). A zero
// correction sits on the diagonal; a positive one lifts the marker by c ms.
PosizioneTwip AngoloPuntoCurva(const GeometriaMod& g, int i, double c)
{
    const double x = i * double(PassoTempoBnz);
    return CentraSu(PuntoMod(g, x, x + c), LatoPuntoCurva, LatoPuntoCurva);
}

PosizioneTwip AngoloEtichettaPuntoMod(const GeometriaMod& g, double x, double y)
{
    return CentraSu(PuntoMod(g, x, y), LatoEtichettaPuntoMod, LatoEtichettaPuntoMod);
}

void GraficoModello::Invalida(const QRectF& r)
{
    // With no hook or no ready geometry nothing is reported. normalized() turns a rectangle built
    // from reversed corners, such as a segment running up to the left, into a positive one. Each
    // side then grows by Margine.
    if (invalida && g.Pronta)
        invalida(r.normalized().adjusted(-Margine, -Margine, Margine, Margine));
}

void GraficoModello::InvalidaPunto(PosizioneTwip p, int lato) { Invalida(QRectF(p.Left, p.Top, lato, lato)); }

void GraficoModello::InvalidaSegmento(const SegmentoMod& s)
{
    const QPointF a = LimitaPerDisegno({s.estremi[0], s.estremi[1]});
    const QPointF b = LimitaPerDisegno({s.estremi[2], s.estremi[3]});
    Invalida(QRectF(a, b));
}

void GraficoModello::Sposta(PosizioneTwip& pos, PosizioneTwip nuova, int lato)
{
    if (pos == nuova)
        return;
    // Old area first, then the new one, so the marker disappears where it was and appears where it
    // is.
    InvalidaPunto(pos, lato);
    pos = nuova;
    InvalidaPunto(pos, lato);
}

bool GraficoModello::Disponi(int larghezzaFrame, int altezzaFrame)
{
    const GeometriaMod prima = g;
    InizVarMod(g, larghezzaFrame, altezzaFrame);
    // Only these four fields decide a relayout, so a call with an unchanged size costs nothing
    // beyond InizVarMod.
    const bool cambiata = prima.Pronta != g.Pronta || prima.OrigineYMod != g.OrigineYMod
                          || prima.ScalaXMod != g.ScalaXMod || prima.ScalaYMod != g.ScalaYMod;
    if (cambiata) {
        griglia = GrigliaMod(g);
        // The curve follows the new geometry at once, as the model's points
        // do in the layout that follows: both are painted together. So does
        // the live trail, from the times it showed last.
        if (curvaPosata && g.Pronta)
            PosaCurva();
        if (g.Pronta)
            PosaTraccia();
        if (invalida) // the whole frame, also when it has just become too small
            invalida(QRectF(0, 0, larghezzaFrame, altezzaFrame));
    }
    return g.Pronta;
}

void GraficoModello::PlottaMatricePuntiMod(bool cinema)
{
    // The model line is computed before the readiness test, so LineaMod is current for
    // PlottaLineaRifMod even while the chart has no room.
    CalcolaLineaMod(LineaMod);
    if (!g.Pronta)
        return;
    const double meta = LatoEtichettaPuntoMod / 2.0;
    for (int i = 0; i < NumPuntiAttivi; ++i) {
        EtichettaPuntoMod& e = punti[size_t(i)];
        const PosizioneTwip p = AngoloEtichettaPuntoMod(g, LineaMod.X[size_t(i)], LineaMod.Y[size_t(i)]);
        // A label that did not move keeps its visibility and tooltip. A moved one is invalidated
        // at its old place and hidden until the reveal loops below.
        if (p == e.pos)
            continue;
        InvalidaPunto(e.pos, LatoEtichettaPuntoMod);
        e.pos = p;
        e.tooltip = QStringLiteral("P%1 (%2 ; %3)")
                        .arg(i)
                        .arg(FormattaSingolo(LineaMod.X[size_t(i)], 1, 1), FormattaSingolo(LineaMod.Y[size_t(i)], 1, 1));
        e.visibile = false;
    }
    for (int i = 0; i < NumPuntiAttivi - 1; ++i) {
        SegmentoMod& s = segmenti[size_t(i)];
        const PosizioneTwip a = punti[size_t(i)].pos, b = punti[size_t(i + 1)].pos;
        // Segment ends are label centres, the corner plus half the label's side.
        const std::array<double, 4> estremi{a.Left + meta, a.Top + meta, b.Left + meta, b.Top + meta};
        if (estremi == s.estremi)
            continue;
        // Only a visible segment was drawn, so only then does its old area need repainting.
        if (s.visibile)
            InvalidaSegmento(s);
        s.estremi = estremi;
        s.visibile = false;
    }
    // The moved ones reappear; animated, one after the other, 40 ms apart.
    for (EtichettaPuntoMod& e : punti) {
        if (!e.visibile) {
            e.visibile = true;
            InvalidaPunto(e.pos, LatoEtichettaPuntoMod);
        }
        if (cinema)
            AttesaMicrosecondi(PausaCinema);
    }
    for (SegmentoMod& s : segmenti) {
        if (!s.visibile) {
            s.visibile = true;
            InvalidaSegmento(s);
        }
        if (cinema)
            AttesaMicrosecondi(PausaCinema);
    }
}

void GraficoModello::PlottaLineaRifMod()
{
    if (!g.Pronta)
        return;
    const double sx = g.ScalaXMod, sy = g.ScalaYMod;
    // Screen Y grows downward, so values are subtracted from OrigineYMod. With Alfa 1 and Offset 2
    // the line runs from (OrigineXMod, OrigineYMod − 2·sy) to (OrigineXMod + 20.096·sx,
    // OrigineYMod − 22.096·sy).
    const std::array<QPointF, 2> nuova{
        QPointF(g.OrigineXMod, g.OrigineYMod - sy * double(LineaMod.Offset)),
        QPointF(g.OrigineXMod + sx * FineLineaRif,
                g.OrigineYMod - sy * FineLineaRif * double(LineaMod.Alfa) - sy * double(LineaMod.Offset))};
    if (nuova == lineaRif)
        return;
    Invalida(QRectF(LimitaPerDisegno(lineaRif[0]), LimitaPerDisegno(lineaRif[1])));
    lineaRif = nuova;
    Invalida(QRectF(LimitaPerDisegno(lineaRif[0]), LimitaPerDisegno(lineaRif[1])));
}

QPointF PuntoTracciaMod(const GeometriaMod& g, double petrol, double gas)
{
    // Beyond an extent a time is held at it (20 and 31 ms); below the axes,
    // at 0, where the chart begins.
    const auto limita = [](double v, double lim) { return v >= lim ? lim : v > 0 ? v : 0.0; };
    return {limita(petrol, g.LimiteX()), limita(gas, g.LimiteY())};
}

void GraficoModello::VisualizzaPuntoInjTimeMod(const std::array<double, 17>& storicoBnz,
                                               const std::array<double, 17>& storicoGas)
{
    // The histories are stored before the readiness test, so the Disponi that gives the chart room
    // can place the trail.
    storicoBnz_ = storicoBnz;
    storicoGas_ = storicoGas;
    if (!g.Pronta)
        return;
    PosaTraccia();
    if (!esperto)
        return;
    const QPointF m = PuntoTracciaMod(g, TInjRifMin, TInjRifMin + OffsetFineMin);
    Sposta(pmin, CentraSu(PuntoMod(g, m.x(), m.y()), LatoPuntoPmin, LatoPuntoPmin), LatoPuntoPmin);
    Sposta(pload, CentraSu(PuntoMod(g, 0, 0), LatoPuntoPmin, LatoPuntoPmin), LatoPuntoPmin);
}

void GraficoModello::PosaTraccia()
{
    // Both histories are assigned together, so testing one covers the other. Only the first
    // NumPuntiTraccia of the 17 entries are used.
    if (!storicoBnz_)
        return; // nothing shown yet
    for (int b = 0; b < NumPuntiTraccia; ++b) {
        // Entry 0, the newest, has its own marker side.
        const int lato = b == 0 ? LatoPuntoInjTime0 : LatoPuntoInjTime;
        const QPointF p = PuntoTracciaMod(g, (*storicoBnz_)[size_t(b)], (*storicoGas_)[size_t(b)]);
        Sposta(traccia[size_t(b)], CentraSu(PuntoMod(g, p.x(), p.y()), lato, lato), lato);
    }
}

void GraficoModello::PlottaCurvaMod(const TabellaCorrezione& tabella)
{
    if (!g.Pronta)
        return;
    // The table is kept so PosaCurva can re-place the markers after a relayout.
    tabellaCurva_ = tabella;
    for (int i = 0; i < NumVociTabCorr; ++i) {
        const PosizioneTwip p = AngoloPuntoCurva(g, i, tabella[size_t(i)]);
        PosizioneTwip& pos = curva[size_t(i)];
        // Until the first plot every marker is placed, even one already at the computed corner.
        if (pos == p && curvaPosata)
            continue;
        if (esperto)
            Sposta(pos, p, LatoPuntoCurva);
        else
            pos = p; // hidden: nothing to repaint
    }
    curvaPosata = true;
}

void GraficoModello::PosaCurva()
{
    for (int i = 0; i < NumVociTabCorr; ++i)
        curva[size_t(i)] = AngoloPuntoCurva(g, i, tabellaCurva_[size_t(i)]);
}

bool GraficoModello::NelPiano(PosizioneTwip angolo, int lato) const
{
    // Only the marker's centre is tested, so a marker may reach past the background rectangle's
    // edge and still count as on the plot.
    return griglia.sfondo.contains(QPointF(angolo.Left + lato / 2.0, angolo.Top + lato / 2.0));
}

void GraficoModello::ImpostaColoreTraccia(quint32 colore)
{
    if (colore == coloreTraccia0)
        return;
    coloreTraccia0 = colore;
    // The colour belongs to the newest trail marker only, so only its area repaints.
    InvalidaPunto(traccia[0], LatoPuntoInjTime0);
}

void GraficoModello::ImpostaEsperto(bool e)
{
    if (e == esperto)
        return;
    esperto = e;
    // The expert view shows or hides items all over the chart, so one rectangle covering the whole
    // drawable range is reported.
    if (invalida && g.Pronta)
        invalida(QRectF(-LimiteDisegno, -LimiteDisegno, 2 * LimiteDisegno, 2 * LimiteDisegno));
}

int GraficoModello::PuntoA(QPointF t) const
{
    // The label painted last lies on top.
    for (int i = NumPuntiAttivi - 1; i >= 0; --i) {
        const EtichettaPuntoMod& e = punti[size_t(i)];
        if (e.visibile && QRectF(e.pos.Left, e.pos.Top, LatoEtichettaPuntoMod, LatoEtichettaPuntoMod).contains(t))
            return i;
    }
    return -1;
}

void GraficoModello::ImpostaMarcatoriMappa(const std::vector<QPointF>& ms)
{
    if (ms == marcatoriMappa)
        return;
    // Both old and new markers are invalidated, so removed ones vanish and added ones appear.
    // Markers present in both lists are repainted as well.
    for (const std::vector<QPointF>* v : {static_cast<const std::vector<QPointF>*>(&marcatoriMappa), &ms})
        for (const QPointF& m : *v)
            InvalidaPunto(CentraSu(PuntoMod(g, m.x(), m.y()), LatoPuntoMapMod, LatoPuntoMapMod), LatoPuntoMapMod);
    marcatoriMappa = ms;
}
