/*
 * Computes, in twips, where the tab strip, the status bar and the parameters panel go, and how
 * tall each page should be, from the window's sizes. The functions keep no state: they take sizes
 * and return rectangles or choices, and the main window converts them to pixels. CalcolaBarraStato
 * gives the back button's top, which CalcolaPannello uses to place the panel just above it.
 */
#include "mainwindow/Layout.h"

#include <cmath>

RettangoloTwip GeometriaSstMain(double larghezzaInterna, double altezzaInterna)
{
    return {15, 2 * MargineLayout, larghezzaInterna - MargineLayout, altezzaInterna - 20 * MargineLayout};
}

double UnitaBarraStato(double larghezzaEsterna)
{
    // Width unit of the status boxes, rounded down to a multiple of 15: an outer width of 7000
    // gives (7000 - 210) / 7 = 970, and trunc(970 / 15) * 15 = 960.
    const double arrotondato = std::nearbyint((larghezzaEsterna - 210) / 7);
    return std::trunc(arrotondato / 15) * 15;
}

GeometriaBarraStato CalcolaBarraStato(double larghezzaEsterna, double larghezzaInterna, double altezzaInterna)
{
    const double c = UnitaBarraStato(larghezzaEsterna);
    GeometriaBarraStato g;
    // The back button starts 15 twips left of the client area and is 75 twips wider than it, so
    // its right edge is 60 twips past the inner width. Its bottom is 30 twips below the inner
    // height.
    g.CmdBarBack = {-15, altezzaInterna - AltezzaCmdBarBack + 30, larghezzaInterna + 75, AltezzaCmdBarBack};
    const double h = AltezzaCmdBarBack - 120;
    // The boxes are 120 twips lower than the back button and end 30 twips above the inner bottom.
    // With c = 960 they are 5760, 960 and 15 twips wide, with 30-twip gaps between them.
    const double top = altezzaInterna - h - 30;
    g.TxtStatusBar[0] = {30, top, 6 * c, h};
    g.TxtStatusBar[1] = {g.TxtStatusBar[0].Left + g.TxtStatusBar[0].Width + 30, top, c, h};
    g.TxtStatusBar[2] = {g.TxtStatusBar[1].Left + g.TxtStatusBar[1].Width + 30, top, 15, h};
    return g;
}

GeometriaPannello CalcolaPannello(const RettangoloTwip& sstMain, double cmdBarBackTop, double altezzaCmdParametri,
                                  double altezzaFrmParametri)
{
    GeometriaPannello g;
    // The button spans the tab strip's width, shifted 15 twips right, and ends two margins above
    // the status bar's back button.
    g.CmdParametri = {sstMain.Left + 15, cmdBarBackTop - altezzaCmdParametri - 2 * MargineLayout, sstMain.Width,
                      altezzaCmdParametri};
    // The frame is 90 twips narrower than the button and centred on it, starting 15 twips below
    // the button's top.
    const double w = sstMain.Width - 90;
    g.FrmParametri = {g.CmdParametri.Left + g.CmdParametri.Width / 2 - w / 2, g.CmdParametri.Top + 15, w,
                      altezzaFrmParametri};
    return g;
}

AltezzaPagina AltezzaPerPagina(int tab, double base, double attuale, double pannello, double altezzaFinestra,
                               bool resizeInCorso)
{
    AltezzaPagina a;
    // Pages 0 to 2 are shortened by the panel's height and show the panel, except during a resize.
    // Page 4 grows to base + 150 only when it is below base, and it hides the panel. Page 3
    // depends on whether the window reaches AltezzaPannelloConfigurazione. Any other tab changes
    // nothing.
    const double corta = base - pannello;
    switch (tab) {
    case 0:
    case 1:
    case 2:
        a.cambiaAltezza = true;
        a.altezza = corta;
        if (!resizeInCorso) {
            a.cambiaPannello = true;
            a.pannelloVisibile = true;
        }
        break;
    case 4:
        if (attuale < base) {
            a.cambiaAltezza = true;
            a.altezza = base + 150;
        }
        a.cambiaPannello = true;
        a.pannelloVisibile = false;
        break;
    case 3:
        a.cambiaAltezza = true;
        a.cambiaPannello = true;
        if (altezzaFinestra >= AltezzaPannelloConfigurazione) {
            a.altezza = corta;
            a.pannelloVisibile = true;
        } else {
            a.altezza = base + 150;
            a.pannelloVisibile = false;
        }
        break;
    default:
        break;
    }
    return a;
}
