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

#include <cstdint>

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
// Why a text is not a number, for a reader's message: the text as a box can
// show it and, when it would read with the other decimal separator, the one
// expected ("2.4" is not a number: the decimal mark is ",").
QString TestoNonNumero(QStringView testo);
// The plain form of a number at the start of [p, fine), read in one pass:
// blanks (' ') around it, an optional sign, digits with at most one
// separator sep, no exponent, and few enough digits to convert exactly (the
// digits as an integer at most 2^53, at most 22 decimals). Returns where the
// plain form ends, with *valore the value ByteSistemaToDouble gives for it;
// nullptr when the text does not start with a plain form (*valore is left
// untouched): ByteSistemaToDouble over the whole field then decides.
// Inline: readers of long files call it for every field.
inline const char* NumeroSistemaSemplice(const char* p, const char* fine, char sep, double* valore)
{
    // Powers of ten a double holds exactly: an exact integer divided by one
    // of them is the correctly rounded value of the decimal, as the general
    // conversion gives it.
    static constexpr double Potenze10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr uint64_t MassimoEsatto = uint64_t(1) << 53;
    while (p != fine && *p == ' ')
        ++p;
    bool meno = false;
    if (p != fine && (*p == '-' || *p == '+'))
        meno = *p++ == '-';
    // More than 19 digits may wrap the integer: such texts take the long way.
    uint64_t cifre = 0;
    const char* const intero = p;
    while (p != fine && unsigned(uint8_t(*p)) - unsigned('0') < 10)
        cifre = cifre * 10 + unsigned(uint8_t(*p++)) - unsigned('0');
    qsizetype quante = p - intero, decimali = 0;
    if (p != fine && *p == sep) {
        const char* const frazione = ++p;
        while (p != fine && unsigned(uint8_t(*p)) - unsigned('0') < 10)
            cifre = cifre * 10 + unsigned(uint8_t(*p++)) - unsigned('0');
        decimali = p - frazione;
        quante += decimali;
    }
    if (quante == 0 || quante > 19 || decimali > 22 || cifre > MassimoEsatto)
        return nullptr;
    while (p != fine && *p == ' ')
        ++p;
    // A whole number needs no division (x / 1 is x).
    const double v = decimali == 0 ? double(cifre) : double(cifre) / Potenze10[decimali];
    *valore = meno ? -v : v;
    return p;
}
