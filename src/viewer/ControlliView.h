#pragma once
// The arithmetic of the viewer's display controls: the steps of the seconds
// per division, the gain and zero-line offset limits, and the time slider's
// set-up after a load or a change of scale.

#include "viewer/CanaliView.h"

#include <cstdint>

// A step of the seconds per division and the states of its two buttons.
struct PassoSecDiv {
    double valore = 5.0;
    bool cambiato = false; // false: at the end already, only the buttons change
    bool abilitaGiu = true;
    bool abilitaSu = true;
};
// Down: 20, 10, 7.5, 5, 2, 1. Up: 1, 2, 5, 7.5, 10, 20.
PassoSecDiv SecDivGiu(double attuale, bool giuAbilitato, bool suAbilitato);
PassoSecDiv SecDivSu(double attuale, bool giuAbilitato, bool suAbilitato);

constexpr double GuadagnoMassimo = 2048.0;
constexpr double GuadagnoMinimo = 0.125;
double ZoomIn(double guadagno);
double ZoomOut(double guadagno);

// The offset step is one grid dot row (585 / 8 twips); the offset stays
// between -105 and the ceiling (picture height - marker height - 15).
constexpr double PassoOffset = 585.0 / 8.0;
double OffsetSu(double offset);
double OffsetGiu(double offset, double altezzaPicture, double altezzaMarcatore);

// The slider's set-up: maximum = loaded span less one screen (six
// divisions; none for a recording shorter than that), large change = half a
// screen (three divisions, ms). A span below 2 ms leaves the slider as it is; in
// review a smaller maximum pulls the value down to it; live or reset put the
// value to 0. The span of a recording longer than the slider's range
// (about 24.8 days) is cut to it.
struct Cursore {
    int32_t massimo = 0;
    int32_t passoGrande = 0;
    int32_t valore = 0;
};
bool ImpostaScalaTemporale(Cursore& c, double secondiDivisione, int64_t tempoPrimo, int64_t tempoUltimo,
                           bool live, bool reset);
