/*
 * Turns the tab control's size into frame positions and sizes for the Map, Modeling and
 * Calibration pages using fixed offsets in twips. Every width and height passes through
 * NonNegativo, which holds it at 0. Left and Top values are not clamped and can go negative.
 */
#include "mapmodel/LayoutPagine.h"

#include "util/Numeri.h"

#include <algorithm>

namespace {

double NonNegativo(double v) { return std::max(0.0, v); }

} // namespace

LayoutMappa CalcolaLayoutMappa(double larghezzaSst, double altezzaSst, double larghezzaFrmMapCmd)
{
    LayoutMappa l;
    // For example, a tab control 12000 twips wide with a 3000-twip command frame puts the column
    // at 8775, and the chart then gets 8775 − 450 = 8325.
    l.SinistraComandi = larghezzaSst - larghezzaFrmMapCmd - 225;
    l.AltezzaFrmMap = NonNegativo(altezzaSst - 300);
    l.LarghezzaFrmMap = NonNegativo(l.SinistraComandi - 450);
    return l;
}

LayoutModello CalcolaLayoutModello(double larghezzaSst, double altezzaSst, double larghezzaFrmModCmd)
{
    LayoutModello l;
    // The modeling column sits 75 twips from the right edge, and the chart loses 750 twips on its
    // left side.
    l.SinistraComandi = larghezzaSst - larghezzaFrmModCmd - 75;
    l.LarghezzaFrmMod = NonNegativo(l.SinistraComandi - 750);
    l.AltezzaFrmMod = NonNegativo(altezzaSst - 300);
    return l;
}

LayoutTaratura CalcolaLayoutTaratura(double larghezzaSst, double altezzaSst, const DisegnoTaratura& d)
{
    LayoutTaratura l;
    // The buttons keep 300 twips from the right edge and 150 from the bottom.
    l.SinistraCmdCalStart = larghezzaSst - (d.LarghezzaCmdCalStart + 300);
    l.AltoCmdCalCancel = altezzaSst - (d.AltezzaCmdCalCancel + 150);
    // The panel keeps the same gap to the buttons as to the page's left edge.
    l.LarghezzaFrmCalStatus = NonNegativo(l.SinistraCmdCalStart - 2 * d.SinistraFrmCalStatus);
    l.LarghezzaLblCalStep = NonNegativo(l.LarghezzaFrmCalStatus - 2 * d.SinistraLblCalStep);
    l.LarghezzaLblCalMsg = NonNegativo(l.LarghezzaFrmCalStatus - 2 * d.SinistraLblCalMsg);
    l.AltezzaFrmCalStatus = NonNegativo(altezzaSst - 300);
    l.AltezzaLblCalStep = NonNegativo(l.AltezzaFrmCalStatus - 2 * d.AltoLblCalStep);
    // The message label's height is measured from the step label's height, less its own Top.
    l.AltezzaLblCalMsg = NonNegativo(l.AltezzaLblCalStep - d.AltoLblCalMsg);
    // The outline's bottom lies 120 twips above the bottom of LblCalStep.
    l.ContornoPasso.Height = d.AltezzaBarraPasso;
    // For example, with AltoLblCalStep 600, a step label height 2000 and a bar height 300, the
    // outline's Top is 600 + 2000 − 420 = 2180.
    l.ContornoPasso.Top = d.AltoLblCalStep + l.AltezzaLblCalStep - (d.AltezzaBarraPasso + 120);
    l.ContornoPasso.Width = l.LarghezzaLblCalMsg;
    l.ContornoPasso.Left = d.SinistraLblCalMsg;
    // An inset of 15 twips on each side makes the fill 30 twips narrower and shorter than the
    // outline.
    l.RiempimentoPasso.Width = NonNegativo(l.ContornoPasso.Width - 30);
    l.RiempimentoPasso.Height = NonNegativo(l.ContornoPasso.Height - 30);
    l.RiempimentoPasso.Left = l.ContornoPasso.Left + 15;
    l.RiempimentoPasso.Top = l.ContornoPasso.Top + 15;
    l.LarghezzaBarraPasso = int(ArrotondaPari(l.RiempimentoPasso.Width));
    return l;
}
