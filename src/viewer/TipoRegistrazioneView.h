#pragma once
// The kind of a recording file (traffic log, text sample file, neither) and
// the two scale constants in a traffic log's header.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

constexpr double KGmPredefinito = 15000000.0;
constexpr double KLambdaPredefinito = 1.0 / 1000.0;
// The largest factors a header may hold: the engine-speed factor of one
// cylinder and eight coils, and one volt per count of the lambda signal.
constexpr double KGmMassimo = 120000000.0;
constexpr double KLambdaMassimo = 1.0;

enum class TipoRegistrazione { Sconosciuto, LogRxTx, Testo };

// The kind of one line: a request frame line ("T" and hex starting "4102")
// marks a traffic log, a line whose second and fourth blank-separated tokens
// are "|" a text sample file; any other line decides nothing.
TipoRegistrazione TipoRigaRegistrazione(QByteArrayView riga);
// The first deciding line of the file wins; a missing file is of no kind.
TipoRegistrazione TipoFileRegistrazione(const QString& percorso);

// The constants found in the header of a traffic log: "[K_gm]" and
// "[K_Lambda]", each followed by its value line, looked for in the first
// 1000 bytes or so. A key that is missing keeps the default; a key that
// stands there more than once gives the value after its first; a value that
// is not a positive number up to its largest keeps the default and is named
// in errore.
struct CostantiLog {
    double KGm = KGmPredefinito;
    double KLambda = KLambdaPredefinito;
    QString errore;
    bool erroreKGm = false; // the rpm factor's value is the bad one
    // How many times each key stands in the header (a file this program
    // writes holds each once; the log the program starts holds neither).
    int righeKGm = 0;
    int righeKLambda = 0;
};
CostantiLog LeggiCostantiLog(QByteArrayView inizio);
CostantiLog CaricaCostantiRxTx(const QString& percorso);

// The mark of a recording saved without its end (its traffic log could not
// be written past a time): one more line of the log's own form, last in the
// file: "<ms> INCOMPLETE <why>" quoted, ms the time of the last entry written
// whole. A reader that knows no such line passes it by like any other line
// that is no frame.
QByteArray RigaMarcaIncompleta(int64_t ms, const QString& perche);
// The mark in the last line of the bytes given (the end of a file); false
// when that line is none.
bool MarcaIncompleta(QByteArrayView coda, int64_t* ms, QString* perche);
// The mark of the file, read from its end; false when it has none.
bool LeggiMarcaIncompleta(const QString& percorso, int64_t* ms, QString* perche);
