#pragma once
// ECU error texts: one element per ECU error number, "Name?state0|state1|...",
// filled from the dictionary whenever a language is applied.

#include <QString>
#include <QStringList>

extern QStringList TestiErroriEcu;

// The name of error n (trimmed); "" when n is outside the list.
QString TestoErroreEcu(int n);
// The state text of error n for the state byte value; "" when there is none.
QString DettaglioErroreEcu(int n, quint8 valore);
