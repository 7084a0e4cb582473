#pragma once
// ECU error texts: one element per ECU error number, "Name?state0|state1|...",
// filled from the dictionary whenever a language is applied.

#include "util/Lingue.h"

#include <QString>
#include <QStringView>

// The texts one after another in one string (see VociLingua); filled and read
// like a list of strings.
extern VociLingua TestiErroriEcu;

// The name of error n (trimmed); "" when n is outside the list.
QString TestoErroreEcu(int n);
// The state text of error n for the state byte value; "" when there is none.
QString DettaglioErroreEcu(int n, quint8 valore);

// The same two as views into TestiErroriEcu, valid until it changes.
QStringView VistaNomeErroreEcu(int n);
QStringView VistaDettaglioErroreEcu(int n, quint8 valore);
