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

// How a clear of the error memory ended.
enum class EsitoCancellazioneErrori {
    Cancellata,    // acknowledged: the link object holds all error bytes at 0
    Rifiutata,     // the ECU answered with its error status: it keeps them
    SenzaRisposta, // no good answer: the ECU may have cleared them or not
};

// Asks the ECU to clear its error memory (CMD_CANC_ERR). A silence is not
// resent: the wait lasts one reply deadline, and the next read of the errors
// tells whether they were cleared. A refusal leaves the link on its port.
EsitoCancellazioneErrori CancellaMemoriaErrori(ClsComm& comm);

// Error e is present: its present byte holds an error (neither 0 nor 255,
// as the main window's indicator counts them).
bool ErrorePresente(const ClsComm& comm, int e);
// The error bytes of the rows that show hold no error (0 or 255), present
// and stored.
bool NessunErroreNelleRighe(const ClsComm& comm, const QList<RigaErrore>& righe);
