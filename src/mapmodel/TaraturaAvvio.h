#pragma once
// The start guard of the automatic calibration: parameters that would make a
// section of the run divide by zero keep it from starting.

#include "core/Calibration.h"

#include <QString>

// The number of the first parameter that makes the run impossible, or 0:
// 3 and 5 (averaging countdowns, n - 1 samples) below 2, 10 (the target
// engine speed) at 0.
int ParametroTaraturaNonValido(const TipoParametriTaratura& p);

// The one message that names it: "[PARAMETRI DI TARATURA] <n> = <value>".
QString MessaggioParametroTaratura(const TipoParametriTaratura& p, int n);
