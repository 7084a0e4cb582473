#pragma once
// Geometry of the main window, in twips (15 twips make one pixel): the tab
// control above the status bar, the parameters panel between them on the
// Map, Modeling and Calibration pages, the status bar's three cells, and the
// heights the pages give the tab control. Plain arithmetic; the window
// applies it.

#include "util/RettangoloTwip.h"

#include <array>

// Margin of the resize layout.
constexpr double MargineLayout = 30;
// Height of the status bar strip.
constexpr double AltezzaCmdBarBack = 375;
// Window outer width from which the parameters panel uses its large fonts.
constexpr double LarghezzaFontGrandi = 15360;
// Window outer height from which the Configuration page keeps the panel.
constexpr double AltezzaPannelloConfigurazione = 8000;

// The tab control after a resize: left 15, top 60, the client area less 30
// in width and 600 in height.
RettangoloTwip GeometriaSstMain(double larghezzaInterna, double altezzaInterna);

// Unit of the status bar cells: (outer width - 210) / 7 rounded (halves to
// even), then cut down to a multiple of 15.
double UnitaBarraStato(double larghezzaEsterna);

struct GeometriaBarraStato {
    RettangoloTwip CmdBarBack;
    std::array<RettangoloTwip, 3> TxtStatusBar;
};
// The strip overhangs the left, right and bottom edges; cell 0 is six units
// wide, cell 1 one unit, cell 2 a 15-twip sliver, 30 twips apart.
GeometriaBarraStato CalcolaBarraStato(double larghezzaEsterna, double larghezzaInterna, double altezzaInterna);

struct GeometriaPannello {
    RettangoloTwip CmdParametri;
    RettangoloTwip FrmParametri;
};
// The panel's background button spans the tab control's width, 60 twips
// above the status strip; the panel sits 15 twips inside it, centred,
// 90 twips narrower than the tab control.
GeometriaPannello CalcolaPannello(const RettangoloTwip& sstMain, double cmdBarBackTop, double altezzaCmdParametri,
                                  double altezzaFrmParametri);

// What a page asks of the tab control and the panel when it becomes current.
struct AltezzaPagina {
    bool cambiaAltezza = false; // false: the tab control keeps its height
    double altezza = 0;
    bool cambiaPannello = false; // false: the panel keeps its visibility
    bool pannelloVisibile = false;
};
// base: the tab control's base height; attuale: its current height;
// pannello: the panel's height; altezzaFinestra: the window's outer height.
AltezzaPagina AltezzaPerPagina(int tab, double base, double attuale, double pannello, double altezzaFinestra,
                               bool resizeInCorso);

// Pages 0 Map, 1 Modeling and 2 Calibration sit above the panel.
inline bool PaginaConPannello(int tab) { return tab == 0 || tab == 1 || tab == 2; }
