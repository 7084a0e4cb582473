#pragma once
// What the ECU error window lists: one row per named error 0..31, its present
// state (error byte e) and its stored state (error byte e + 32) as the state
// texts of the dictionary. Rows carry their error number, so that an unnamed
// error in the middle shifts no state onto another error's name.

#include <QList>
#include <QString>

class ClsComm;

// Errors that the grid can show: 0 to 31.
constexpr int NumErroriGriglia = 32;
// A name that keeps its error's row but hides it.
inline constexpr char NomeErroreNascosto[] = "-----";

struct RigaErrore {
    int errore = 0;      // ECU error number
    QString nome;
    bool nascosta = false;
};

// The rows, in error order: every error 0..31 with a non-empty name.
QList<RigaErrore> RigheGrigliaErrori();

// The state texts of error e: present and stored; "" when the byte has no text.
QString StatoPresenteErrore(const ClsComm& comm, int e);
QString StatoMemorizzatoErrore(const ClsComm& comm, int e);

// Asks the ECU to clear its error memory (CMD_CANC_ERR). True only when the
// ECU acknowledged it; the link object then holds all error bytes at 0.
bool CancellaMemoriaErrori(ClsComm& comm);
