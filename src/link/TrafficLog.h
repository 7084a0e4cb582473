#pragma once
// The traffic log "BIN/RxTx.TXT": one quoted line per frame, link state change
// or failed port call, each with a millisecond time stamp; a request line is
// preceded by a line holding its command name. The signal viewer replays
// these files, so the line forms are a file format.

#include <QByteArray>
#include <QString>

#include <functional>

class QFile;

// Moves the previous log to "BIN/RxTx_Last.TXT" (the old log is deleted only
// once its copy is in place) and opens "BIN/RxTx.TXT" anew for appending.
// False when the log cannot be opened: the program then runs without one.
bool ApriLogRxTx();
// Opens "BIN/RxTx.TXT" for appending without moving it (the log goes on
// where it was closed); a log already open stays as it is. False when it
// cannot be opened.
bool RiapriLogRxTx();
// Closes the log (nothing when it is not open). A log closed so is not
// opened again by RiprendiLogRxTx.
void ChiudiLogRxTx();
bool LogRxTxAperto();
// Why the last ApriLogRxTx left the previous log in "BIN/RxTx.TXT" (its move
// to "RxTx_Last.TXT" failed, and the new entries follow it); empty when it
// started the log empty.
QString ErroreRotazioneLogRxTx();

// The first write that failed since the log was opened (a full disk): from
// then on nothing more goes into the file, which ends with the last entry
// written whole, until the log is opened again. A write cut short names the
// system's reason (the rest of the entry is tried once more to learn it).
struct GuastoLogRxTx {
    bool guasto = false;
    QString errore;       // why the write failed
    qint64 ultimoMs = -1; // time of the last entry written whole, -1 none
};
GuastoLogRxTx GuastoScritturaLogRxTx();
// The write of one entry into the open log: the bytes written, or -1 with
// errore set. Replaceable (tests fill a disk); an empty function restores
// the plain write.
using ScritturaLogRxTx = std::function<qint64(QFile& file, const char* dati, qint64 n, QString* errore)>;
void setScritturaLogRxTx(ScritturaLogRxTx f);

// Why nothing goes into the log now: it could not be opened, or a write
// failed; empty while it is written and while it is closed on purpose.
QString LogRxTxNonScritto();
// Least time between two tries of RiprendiLogRxTx.
constexpr double IntervalloRipresaLogRxTx_us = 2'000'000;
// The log that could not be opened, or whose write failed, is opened again
// (anew when its last opening was to start it anew, else for appending) and
// given the header line `intestazione()`, at most once every
// IntervalloRipresaLogRxTx_us after the failure or the last try. True while
// the log is written.
bool RiprendiLogRxTx(const std::function<QString()>& intestazione);

// Writes one line in the quoted form: "text" CR LF (the header line).
void ScriviRigaLogRxTx(const QString& testo);
// Writes one bare number: a blank (the sign place, "-" for a negative value),
// the number in the system number format, a blank, CR LF.
void ScriviNumeroLogRxTx(double valore);

// One entry: the command-name line when the data is a request frame in hex
// (it begins with "41"), then time, blank, tag, data. Never fails towards the
// caller; nothing is written while the log is not open.
void ScriviLogRxTx(const QString& tag, const QString& dati);
// The same entry for a frame given as bytes, with their hex text as the data:
// ScriviLogRxTx(tag, StringaToHex(frame)) without making that text.
void ScriviLogRxTxFrame(const QString& tag, const QByteArray& frame);
