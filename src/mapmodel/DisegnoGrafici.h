#pragma once
// Painting of a chart's grid from its geometry (mapmodel/GeometriaGrafici.h):
// background, axes, dotted grid, borders and grid labels, in one pass of the
// chart's paint handler. Twips become pixels at 15 twips a pixel.

#include "mapmodel/GeometriaGrafici.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

class QFontMetricsF;
class QPainter;

QPointF TwipInPixel(QPointF twips);
QRectF TwipInPixel(const QRectF& twips);

// The rectangle, in twips, of a grid label written in the font of fm.
QRectF RettangoloEtichetta(const EtichettaGrafico& e, const QFontMetricsF& fm);

// Paints the grid; the background rectangle in coloreSfondo. The painter's
// font sets the labels' size.
void DisegnaGriglia(QPainter& p, const GrigliaGrafico& griglia, const QColor& coloreSfondo);
