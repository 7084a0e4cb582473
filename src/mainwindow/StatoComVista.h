#pragma once
// The status line's widgets: the three text boxes TxtStatusBar along the
// bottom of the main window, and the drawing of BarraStatoCom onto them. The
// boxes are light boxes that look like read-only line edits (CasellaValore):
// the few texts and colours the line goes back and forth between are laid
// out and drawn without shaping them again at each change.

#include "mainwindow/StatoCom.h"
#include "service/CasellaValore.h"

#include <QColor>

#include <array>

class QPalette;
class QStatusBar;

// Makes the three boxes in the status bar: box 0 six units wide, box 1 one
// unit, box 2 a sliver; read-only, box 1 red with white text.
std::array<CasellaValore*, 3> CreaTxtStatusBar(QStatusBar* barra);

// Draws boxes 0 and 1 (box 2 belongs to the live values). Each text and
// colour is read first and written only when it changed, so the steady state
// costs no redraw.
void MostraBarraStato(const BarraStatoCom& barra, const std::array<CasellaValore*, 3>& caselle);
