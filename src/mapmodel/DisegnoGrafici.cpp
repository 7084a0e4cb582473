/*
 * Converts chart geometry from twips to pixels and paints a prepared grid. The background goes
 * first, then the lines in three passes by style, then the labels. Each label's rectangle is
 * worked out from the painter's font metrics, and the painter's state is saved and restored around
 * the whole drawing.
 */
#include "mapmodel/DisegnoGrafici.h"

#include "service/WindowUtils.h"

#include <QFontMetricsF>
#include <QPainter>

QPointF TwipInPixel(QPointF t) { return t / double(TwipsPerPixel); }

QRectF TwipInPixel(const QRectF& t) { return {TwipInPixel(t.topLeft()), t.size() / double(TwipsPerPixel)}; }

QRectF RettangoloEtichetta(const EtichettaGrafico& e, const QFontMetricsF& fm)
{
    // The width gets 2 extra pixels of margin, and the pixel size is scaled back to twips so the
    // label's anchor rule places it.
    const QSizeF pixel(fm.horizontalAdvance(e.testo) + 2, fm.height());
    return RettangoloEtichetta(e, pixel * double(TwipsPerPixel));
}

void DisegnaGriglia(QPainter& p, const GrigliaGrafico& g, const QColor& coloreSfondo)
{
    // An empty lineeX means the geometry is not ready, so nothing is painted, not even the
    // background.
    if (g.lineeX.empty())
        return;
    p.save();
    p.fillRect(TwipInPixel(g.sfondo), coloreSfondo);

    // Width 0 is Qt's cosmetic pen: one pixel wide whatever the transform.
    QPen asse(Qt::black, 0);
    QPen griglia(QColor(64, 64, 64), 0, Qt::DotLine);
    QPen bordo(Qt::black, 0);
    // Grid first, then axes and borders on top of it.
    for (StileLinea passata : {StileLinea::Griglia, StileLinea::Asse, StileLinea::Bordo}) {
        p.setPen(passata == StileLinea::Griglia ? griglia : passata == StileLinea::Asse ? asse : bordo);
        for (const auto* linee : {&g.lineeX, &g.lineeY})
            for (const LineaGrafico& l : *linee)
                if (l.stile == passata)
                    p.drawLine(TwipInPixel(LimitaPerDisegno(l.da)), TwipInPixel(LimitaPerDisegno(l.a)));
    }

    p.setPen(Qt::black);
    const QFontMetricsF fm(p.font());
    for (const auto* etichette : {&g.etichetteX, &g.etichetteY})
        for (const EtichettaGrafico& e : *etichette)
            p.drawText(TwipInPixel(RettangoloEtichetta(e, fm)), Qt::AlignCenter, e.testo);
    p.restore();
}
