#pragma once
// The system's number format: the decimal separator with which the program
// writes and reads numbers that are kept "in the system's own format" (a few
// keys of the scale settings and the type tables, configuration files, map
// files, numeric list items).
//
// The separator is a setting of its own, ',' unless changed, and does not
// follow the machine's locale, so the same file reads the same everywhere.

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

QChar SeparatoreSistema();
// Changes the separator ('.' or ','); anything else is ignored.
void ImpostaSeparatoreSistema(QChar separatore);

// A number as text in the system format: up to 15 significant digits, no
// thousands grouping, an exponent only for very large or very small values
// ("1E+20"). 0.6 gives "0,6", -12 gives "-12".
QString NumeroSistemaToString(double valore);

// Reads a number in the system format. Blanks around it are ignored; an
// optional sign, digits with at most one decimal separator, and an optional
// exponent ("E" or "e", optional sign, digits). Grouping characters and any
// other text make it fail. On failure *valore is left untouched.
bool StringaSistemaToDouble(const QString& testo, double* valore);
// The same over a view of text, without copying it.
bool VistaSistemaToDouble(QStringView testo, double* valore);
// The same over one-byte text (each byte a Latin-1 character), without
// building a string: for readers that convert many fields.
bool ByteSistemaToDouble(QByteArrayView testo, double* valore);
// The plain form of a number at the start of [p, fine), read in one pass:
// blanks (' ') around it, an optional sign, digits with at most one
// separator sep, no exponent, and few enough digits to convert exactly (the
// digits as an integer at most 2^53, at most 22 decimals). Returns where the
// plain form ends, with *valore the value ByteSistemaToDouble gives for it;
// nullptr when the text does not start with a plain form (*valore is left
// untouched): ByteSistemaToDouble over the whole field then decides.
const char* NumeroSistemaSemplice(const char* p, const char* fine, char sep, double* valore);
