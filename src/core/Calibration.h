#pragma once
// Calibration parameters (thresholds, tolerances, tick counts and limits of the
// automatic calibration of the model line) and the calibration arithmetic.

#include "core/ModelLine.h"

#include <QtGlobal>

#include <array>

struct RigheConfigurazione;

constexpr int NumParametriTaratura = 33;

struct TipoParametriTaratura {
    // Values 1..33 of "[PARAMETRI DI TARATURA]", indexed by their number
    // (element 0 unused), already in their working unit: whole numbers for
    // the Integer ones (1-9, 16-19, 22, 26-29), the rest as read (10) or
    // divided by 100 (11-13, 15, 20, 21, 30) or by 1000 (14, 23-25, 31-33).
    std::array<double, NumParametriTaratura + 1> Valore{};

    // Fixed values, never read from the file.
    double TickPerSecondo = 4.0; // calibration timer ticks per second
    // Per cycle kind (TaraMaxCiclo, TaraMinCiclo, TaraLoadCiclo): [0] samples
    // of the first cycle, [1] samples of the second cycle, [2] the cycle's
    // further count, [3] ticks of waiting after the first cycle.
    std::array<qint16, 4> FissiMax{4, 6, 6, 8};
    std::array<qint16, 4> FissiMin{6, 4, 2, 4};
    std::array<qint16, 4> FissiLoad{8, 6, 2, 4};

    // The value of parameter n as a 16-bit whole number (Integer parameters).
    qint16 Intero(int n) const { return static_cast<qint16>(Valore[n]); }
};

extern TipoParametriTaratura ParametriTaratura;

// The calibration's result code: CalcolaTaratura4 sets 1..4 when it clamps
// (1 offset raised to its minimum, 2 offset lowered to its maximum, 3 slope
// raised to its minimum, 4 slope lowered to its maximum); the calibration
// clears it before a computation.
extern quint8 EsitoTaratura;

// The defaults of all values (the numbers of the shipped file).
TipoParametriTaratura ParametriTaraturaDefault();

// Sets every value to its default, then reads the 33 file values from the
// lines after "[PARAMETRI DI TARATURA]" of LNG/ConfigScale.ini (plain or
// scrambled), one on every second line. A missing file keeps the defaults
// silently. A missing section, fewer value lines than 33, or an Integer value
// outside 16 bits keep the default of what could not be read and are
// reported in one error box. A value line that is not a number stores 0.
void LeggiParametriTaratura();
// The same on the file's lines (LeggiRigheConfigurazione or
// RigheConfigurazioneDaTesto).
void LeggiParametriTaratura(const RigheConfigurazione& file);

// Corrections, ms, in whole steps of 0.104 ms, of a measured time p against
// its reference q; 0 when p lies within the tolerance band (and, for 1, the
// second measured value r within the same band around s). Negative when p
// lies below its band.
double CalcolaTaratura1(double p, double q, double r, double s);
double CalcolaTaratura2(double p, double q, double nonUsato1 = 0, double nonUsato2 = 0);
double CalcolaTaratura3(double p, double q);

// The line through (x1, y1) and (x2, y2) into Alfa and Offset of the record,
// clamped to the configured limits (each clamp sets EsitoTaratura) and
// rounded to steps of 0.01 and 0.104 ms. Returns 1 when EsitoTaratura is not
// 0 afterwards, else 0.
quint8 CalcolaTaratura4(double x1, double y1, double x2, double y2, TipoLineaMod& linea);
