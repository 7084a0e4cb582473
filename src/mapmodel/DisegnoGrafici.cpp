#include "mapmodel/DisegnoGrafici.h"

#include "service/WindowUtils.h"

#include <QFontMetricsF>
#include <QPainter>

QPointF TwipInPixel(QPointF t) { return t / double(TwipsPerPixel); }

QRectF TwipInPixel(const QRectF& t) { return {TwipInPixel(t.topLeft()), t.size() / double(TwipsPerPixel)}; }

void DisegnaGriglia(QPainter& p, const GrigliaGrafico& g, const QColor& coloreSfondo)
{
    if (g.lineeX.empty())
        return;
    p.save();
    p.fillRect(TwipInPixel(g.sfondo), coloreSfondo);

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
        for (const EtichettaGrafico& e : *etichette) {
            const QPointF a = TwipInPixel(e.punto);
            const QSizeF s(fm.horizontalAdvance(e.testo) + 2, fm.height());
            const QRectF r = e.ancora == AncoraEtichetta::Sotto
                                 ? QRectF(a.x() - s.width() / 2, a.y(), s.width(), s.height())
                                 : QRectF(a.x() - s.width(), a.y() - s.height() / 2, s.width(), s.height());
            p.drawText(r, Qt::AlignCenter, e.testo);
        }
    p.restore();
}
