#pragma once
// Where the Map, Modeling and Calibration pages put their frames for the tab
// control's size. Plain arithmetic in twips; the pages apply it. A window too
// small for the arithmetic gives zero widths and heights, never negative
// ones, so a chart gets no room rather than a reversed one.

#include "util/RettangoloTwip.h"

// The narrowest chart or status panel a page gives room to: its smallest
// size keeps this much beside its right-hand column.
constexpr double LarghezzaMinimaGrafico = 3000;

// Map page: the command column (FrmMapCmd, FrmMapTuning, FrmLegendaMap share
// Left) 225 twips from the right edge, the chart frame FrmMap to its left.
struct LayoutMappa {
    double SinistraComandi = 0; // Left of the three right-hand frames
    double LarghezzaFrmMap = 0;
    double AltezzaFrmMap = 0;
};
LayoutMappa CalcolaLayoutMappa(double larghezzaSst, double altezzaSst, double larghezzaFrmMapCmd);

// Modeling page: FrmModCmd, FrmModPnt, FrmModLine share Left, 75 twips from
// the right edge; FrmMod takes the rest less 750.
struct LayoutModello {
    double SinistraComandi = 0;
    double LarghezzaFrmMod = 0;
    double AltezzaFrmMod = 0;
};
LayoutModello CalcolaLayoutModello(double larghezzaSst, double altezzaSst, double larghezzaFrmModCmd);

// Calibration page. What stays at its design value comes in: the buttons'
// sizes, the status panel's Left, the two labels' Left and Top inside the
// panel, the step bar outline's Height.
struct DisegnoTaratura {
    double LarghezzaCmdCalStart = 0;
    double AltezzaCmdCalCancel = 0;
    double SinistraFrmCalStatus = 0;
    double SinistraLblCalStep = 0, AltoLblCalStep = 0;
    double SinistraLblCalMsg = 0, AltoLblCalMsg = 0;
    double AltezzaBarraPasso = 0; // ShpCalStep(0).Height
};
struct LayoutTaratura {
    double SinistraCmdCalStart = 0; // CmdCalCancel shares it
    double AltoCmdCalCancel = 0;
    double LarghezzaFrmCalStatus = 0, AltezzaFrmCalStatus = 0;
    double LarghezzaLblCalStep = 0, AltezzaLblCalStep = 0;
    double LarghezzaLblCalMsg = 0, AltezzaLblCalMsg = 0;
    RettangoloTwip ContornoPasso; // ShpCalStep(0), in the panel
    RettangoloTwip RiempimentoPasso; // ShpCalStep(1): 15 twips inside the outline
    int LarghezzaBarraPasso = 0;     // the fill's full width
};
LayoutTaratura CalcolaLayoutTaratura(double larghezzaSst, double altezzaSst, const DisegnoTaratura& d);
