#pragma once
// The cleaning of a saved traffic log (runs of lines with the same tag keep
// only their last line) and the copy that saves a shown recording.

#include "viewer/PassoCaricamento.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <functional>

// Cleans a traffic log in memory; false when nothing changes.
bool PulisciLogRxTx(QByteArrayView dati, QByteArray* pulito);
// The same from one open device to another, read in blocks of at most
// `blocco` bytes: every kept line is written (also when nothing changes, as
// *cambiato then says). False when reading or writing failed.
bool PulisciLogRxTx(QIODevice& in, QIODevice& out, bool* cambiato, const PassoCaricamento& passo = {},
                    qsizetype blocco = BloccoFlusso);
// Every file below is written through a temporary file beside it and a
// rename. Its data are forced to the disk (fdatasync) before the rename only
// when the rename replaces a file that exists: a crash then never costs the
// old copy, and a save to a new name does not wait for the disk. Tests put a
// recorder of those syncs here (its result is the sync's); empty restores it.
void setSincronizzaDisco(std::function<bool(int fd)> f);

// Cleans the file in place through a temporary file and a rename; a file
// without equal neighbours is left untouched. False (with errore) on failure.
bool CleanLogRxTx(const QString& percorso, bool* cambiato = nullptr, QString* errore = nullptr,
                  const PassoCaricamento& passo = {});

// Copies the shown file to the chosen one, replacing it through a temporary
// file and a rename. Refuses a destination that is the shown file or the live
// log. When the source is the live log it is closed for the copy and always
// reopened. A copied traffic log is then cleaned; `coda` (whole lines) ends
// the copy. False with errore on failure; a cleaning failure keeps the copy
// and is reported in errore with a true result.
bool SalvaCopiaView(const QString& sorgente, const QString& destinazione, const QString& logLive,
                    QString* errore, const PassoCaricamento& passo = {}, const QByteArray& coda = {});
bool StessoFile(const QString& a, const QString& b);
