/*
 * Paints the Map chart from cached state: a grid built from GraficoMap, the centre of every petrol
 * and gas sample with a flag for each slot that holds one, and a single live point.
 * PosizionaCampioni recomputes all sample centres, and it repaints the whole widget only when a
 * centre or a flag differs from the cache. PosizionaPuntoLive repaints only the square the point
 * leaves and the square it reaches. paintEvent draws only the frame background until
 * GraficoMap.Pronta is set. After that it draws the grid, the petrol squares, the gas squares over
 * them, and last the live point with its shadow.
 */
#include "mapmodel/GraficoMappa.h"

#include "core/MappedPoints.h"
#include "mapmodel/DisegnoGrafici.h"
#include "mapmodel/PaginaMappa.h"
#include "service/WindowUtils.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

namespace {

// CentraSu gives the square's top-left corner in twips, and TwipInPixel then scales the whole
// square, so the result is in the painter's pixels.
QRectF Quadrato(QPointF centroTwip, int lato)
{
    const PosizioneTwip p = CentraSu(centroTwip, lato, lato);
    return TwipInPixel(QRectF(p.Left, p.Top, lato, lato));
}

} // namespace

GraficoMappa::GraficoMappa(QWidget* genitore) : QFrame(genitore)
{
    setObjectName(QStringLiteral("FrmMap"));
    setFrameShape(QFrame::NoFrame); // the chart draws its own borders
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void GraficoMappa::DisponiGrigliaMap()
{
    // The grid is rebuilt first because both it and the samples read GraficoMap. The update() that
    // follows repaints even when PosizionaCampioni found nothing moved, because the grid itself
    // may have changed.
    griglia_ = GrigliaMap(GraficoMap);
    PosizionaCampioni();
    update();
}

std::vector<QRectF> GraficoMappa::RettangoliEtichetteX() const
{
    const QFontMetricsF fm(font());
    std::vector<QRectF> r;
    for (const EtichettaGrafico& e : griglia_.etichetteX)
        r.push_back(RettangoloEtichetta(e, fm));
    return r;
}

void GraficoMappa::PosizionaCampioni()
{
    // The new values are built into locals so they can be compared whole with the cached arrays
    // before anything is repainted.
    std::array<QPointF, NumPuntiMappa> gas{}, bnz{};
    std::array<bool, NumPuntiMappa> gasPresenti{}, bnzPresenti{};
    for (int i = 0; i < NumPuntiMappa; ++i) {
        const size_t k = size_t(i);
        // Positions use the held values (vacuum at most 1, time at most the maximum). Presence is
        // read from the raw values, so a slot whose vacuum and time are both 0 has a position but
        // is not drawn.
        const ValoreMappa g = ValoreCampioneMappa(X_VacmGas[k], Y_TinjGas[k]);
        const ValoreMappa b = ValoreCampioneMappa(X_VacmBnz[k], Y_TinjBnz[k]);
        gas[k] = PuntoMap(GraficoMap, g.v, g.t);
        bnz[k] = PuntoMap(GraficoMap, b.v, b.t);
        gasPresenti[k] = CampioneMappaPresente(X_VacmGas[k], Y_TinjGas[k]);
        bnzPresenti[k] = CampioneMappaPresente(X_VacmBnz[k], Y_TinjBnz[k]);
    }
    // Nothing differs, so no repaint; any difference repaints the whole widget.
    if (gas == gas_ && bnz == bnz_ && gasPresenti == gasPresenti_ && bnzPresenti == bnzPresenti_)
        return;
    gas_ = gas;
    bnz_ = bnz;
    gasPresenti_ = gasPresenti;
    bnzPresenti_ = bnzPresenti;
    update();
}

QRect GraficoMappa::AreaPuntoLive() const
{
    const QRectF r = Quadrato(live_, LatoPuntoLiveMappa);
    const double ombra = double(ScartoOmbraMappa) / TwipsPerPixel;
    // The square grows by one pixel on the left and top and by the shadow offset plus two on the
    // right and bottom, which covers the pen and the shifted shadow. toAlignedRect rounds outward
    // to whole pixels.
    return r.adjusted(-1, -1, ombra + 2, ombra + 2).toAlignedRect();
}

void GraficoMappa::PosizionaPuntoLive(ValoreMappa valore)
{
    const QPointF nuovo = PuntoMap(GraficoMap, valore.v, valore.t);
    if (liveVisibile_ && nuovo == live_)
        return;
    // The old area is queued before live_ changes, because AreaPuntoLive reads live_.
    if (liveVisibile_)
        update(AreaPuntoLive());
    live_ = nuovo;
    liveVisibile_ = true;
    update(AreaPuntoLive());
}

void GraficoMappa::paintEvent(QPaintEvent* e)
{
    ++Ridisegni;
    QFrame::paintEvent(e);
    // The geometry is not ready, so only the frame's white background is painted.
    if (!GraficoMap.Pronta)
        return; // no room for the chart
    QPainter p(this);
    // Clipping to the event's rectangle keeps the partial repaints from PosizionaPuntoLive cheap.
    p.setClipRect(e->rect());
    DisegnaGriglia(p, griglia_, QColor(0xF4, 0xF4, 0xF4));
    // Petrol first, then gas over it.
    p.setPen(Qt::NoPen);
    p.setBrush(ColoreVb(ColoreCampioneBnz));
    for (int i = 0; i < NumPuntiMappa; ++i)
        if (bnzPresenti_[size_t(i)])
            p.drawRect(Quadrato(bnz_[size_t(i)], LatoCampioneMappa));
    p.setBrush(ColoreVb(ColoreCampioneGas));
    for (int i = 0; i < NumPuntiMappa; ++i)
        if (gasPresenti_[size_t(i)])
            p.drawRect(Quadrato(gas_[size_t(i)], LatoCampioneMappa));
    if (liveVisibile_) {
        const QRectF r = Quadrato(live_, LatoPuntoLiveMappa);
        const double ombra = double(ScartoOmbraMappa) / TwipsPerPixel;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(64, 64, 64));
        // The dark shadow is the same ellipse shifted right and down, drawn before the yellow
        // point so the point covers all of it but the offset.
        p.drawEllipse(r.translated(ombra, ombra));
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(QColor(255, 255, 0));
        p.drawEllipse(r);
    }
}
