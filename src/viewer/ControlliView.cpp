/*
 * Computes the display controls' next values as pure functions of the current ones; the callers
 * apply the returned values and button states.
 */
#include "viewer/ControlliView.h"

#include <algorithm>
#include <cmath>

PassoSecDiv SecDivGiu(double attuale, bool giuAbilitato, bool suAbilitato)
{
    PassoSecDiv p{attuale, false, giuAbilitato, suAbilitato};
    if (attuale == 1.0) {
        p.abilitaGiu = false;
        p.abilitaSu = true;
        return p;
    }
    // A value between steps goes to the next listed step below: 7.5 gives 5, and 3 gives 1.
    double v = attuale >= 20 ? 10 : attuale >= 10 ? 7.5 : attuale >= 7.5 ? 5 : attuale >= 5 ? 2 : 1;
    if (v <= 1) {
        v = 1;
        p.abilitaGiu = false;
    }
    if (v < 20)
        p.abilitaSu = true;
    p.valore = v;
    p.cambiato = true;
    return p;
}

PassoSecDiv SecDivSu(double attuale, bool giuAbilitato, bool suAbilitato)
{
    PassoSecDiv p{attuale, false, giuAbilitato, suAbilitato};
    if (attuale == 20.0) {
        p.abilitaSu = false;
        p.abilitaGiu = true;
        return p;
    }
    // Upward works the same way: 3 gives 5, and 0.5 gives 1.
    double v = attuale >= 10  ? 20
               : attuale >= 7.5 ? 10
               : attuale >= 5   ? 7.5
               : attuale >= 2   ? 5
               : attuale >= 1   ? 2
                                : 1;
    if (v >= 20) {
        v = 20;
        p.abilitaSu = false;
    }
    if (v > 1)
        p.abilitaGiu = true;
    p.valore = v;
    p.cambiato = true;
    return p;
}

double ZoomIn(double guadagno)
{
    // Doubling past the limit clamps, so 1536 gives 2048 rather than 3072.
    const double g = guadagno * 2;
    return g >= GuadagnoMassimo ? GuadagnoMassimo : g;
}

double ZoomOut(double guadagno)
{
    const double g = guadagno / 2;
    return g <= GuadagnoMinimo ? GuadagnoMinimo : g;
}

double OffsetSu(double offset)
{
    const double o = offset - PassoOffset;
    return o < OffsetMinimo ? OffsetMinimo : o;
}

double OffsetGiu(double offset, double altezzaPicture, double altezzaMarcatore)
{
    const double o = offset + PassoOffset;
    // The ceiling and the comparison are both done in float; a picture of 7170 with a marker of
    // 240 gives a ceiling of 6915.
    const float tetto = float(altezzaPicture - altezzaMarcatore - 15);
    return tetto < float(o) ? double(tetto) : o;
}

bool ImpostaScalaTemporale(Cursore& c, double secondiDivisione, int64_t tempoPrimo, int64_t tempoUltimo,
                           bool live, bool reset)
{
    const int32_t prima = c.valore;
    // w is one screen in seconds: 7.5 s per division gives 45, so a 100000 ms span gets a maximum
    // of 55000 and a large change of 22500.
    const double w = std::nearbyint(secondiDivisione * 6);
    const int64_t span = tempoUltimo - tempoPrimo;
    if (span < 2)
        return false;
    // At the maximum the last sample stands at the screen's last division:
    // the slider never scrolls past the recording's end.
    const int64_t schermo = int64_t(w * 1000);
    c.massimo = int32_t(std::min<int64_t>(std::max<int64_t>(span - schermo, 0), INT32_MAX));
    c.passoGrande = int32_t(std::nearbyint(w / 2 * 1000));
    if (!live && c.massimo < prima)
        c.valore = c.massimo;
    // This runs after the pull-down, so live or reset always ends with the value at 0.
    if (live || reset)
        c.valore = 0;
    return true;
}
