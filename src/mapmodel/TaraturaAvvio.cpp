/*
 * Checks the calibration parameters before a run starts, and builds the message that names the
 * first unusable one.
 */
#include "mapmodel/TaraturaAvvio.h"

#include "util/NumeroSistema.h"

int ParametroTaraturaNonValido(const TipoParametriTaratura& p)
{
    if (p.Intero(3) < 2)
        return 3;
    if (p.Intero(5) < 2)
        return 5;
    if (p.Valore[10] == 0.0)
        return 10;
    return 0;
}

QString MessaggioParametroTaratura(const TipoParametriTaratura& p, int n)
{
    // A number outside 1..NumParametriTaratura gives an empty text, so a 0 from the check yields
    // no message.
    if (n < 1 || n > NumParametriTaratura)
        return QString();
    return QStringLiteral("[PARAMETRI DI TARATURA] ") + QString::number(n) + QStringLiteral(" = ")
           + NumeroSistemaToString(p.Valore[n]);
}
