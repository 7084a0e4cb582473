#pragma once
// Configuration files: an installation's parameter blocks 2, 3 and 5 and the
// two tables TabCorrezione and TabADT, saved from one car and loaded into an
// ECU later. Users save and open them as "*.par"; the factory configuration
// is LNG/Default.Xar below the installation root.
//
// Layout (lines end in CR LF, text in Windows-1252):
//   [INFO]
//    Rel. #2.03 (20090714) <title>, file created <date and time>
//   [BLK2]  B2<28 hex digits>      block-2 payload as the ECU sends it
//   [BLK3]  B3<148 hex digits>     block-3 payload
//   [BLK5]  B5<46 hex digits>      block-5 payload (ECU firmware 133 and later)
//   [COR]   192 numbers            TabCorrezione(0..191)
//   [ADT]   192 numbers            TabADT(0..191)
// Numbers are in the system number format (core/NumeroSistema.h).

#include "core/CorrectionTable.h"
#include "core/Records.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

class ClsComm;

// The second table of a configuration file; kept and written back unchanged.
extern TabellaCorrezione TabADT;

// Filter of the open and save dialogs of configuration files.
inline const char* const FiltroFileConfigurazione = "Mod Files (*.par)|*.par|";

// PathRoot/LNG/Default.Xar.
QString PercorsoDefaultXar();

// Writes the current configuration (what the ECU reported last) to the file,
// through a temporary file. Pending edits are neither saved nor consumed.
// False, after an error box, when the file cannot be written (the old file,
// if any, stays).
bool SalvaFileConfigurazione(const QString& percorso);
// The bytes SalvaFileConfigurazione writes; none when a block does not encode.
std::optional<QByteArray> TestoConfigurazione();

// What CaricaFileConfigurazione made of the file.
enum class EsitoCaricamento {
    Riuscito,       // read, and (online) every write to the ECU succeeded
    FileMancante,   // the file does not exist: nothing changed, nothing shown
    FileDanneggiato,// the file failed its checks: nothing changed, one box shown
    Offline,        // the link is stopped: the current copies hold the file, nothing was sent
    ScritturaFallita// a write to the ECU failed: unwritten blocks restored, reads raised
};

// Checks the whole file first (block lines of the right hex length, each
// table followed by exactly 192 numbers, blocks 2 and 3 and both tables
// present); a damaged file changes nothing and its box names the line. Then
// decodes the blocks into the current copies (fuel and mode fields of block 2
// are kept), adapts the default file to the connected ECU, takes both
// tables, and unless the link is stopped writes blocks 2, 3 and 5 (5 only
// for firmware above 132) and the correction table to the ECU. Pending
// to-write edits are left alone.
EsitoCaricamento CaricaConfigurazione(const QString& percorso, ClsComm& comm);
// The same on the file's bytes, read already (percorso names the file in the
// box and tells the factory file).
EsitoCaricamento CaricaConfigurazione(const QString& percorso, const QByteArray& testo, ClsComm& comm);
// The same, true only for EsitoCaricamento::Riuscito.
bool CaricaFileConfigurazione(const QString& percorso, ClsComm& comm);

// Checks the whole file and decodes its blocks into Blk2, Blk3 and Blk5 (when
// it has one) and its tables into TabCorrezione and TabADT; nothing is sent.
// A missing or damaged file is reported in a box and changes nothing.
bool CaricaConfigurazioneSenzaInvio(const QString& percorso);

// Decodes the first "B5" line of the file into Blk5; nothing is sent. A
// missing file is reported in a box and changes nothing.
void CaricaBlocco5DaFile(const QString& percorso);
// The same on the file's bytes.
void CaricaBlocco5DaTesto(const QByteArray& testo);

// For the default file only: sets the cylinder count of blk (and its
// injector modes) from the ECU's variant word in its test data.
void AdattaDefaultXar(const QString& percorso, BloccoParametri3& blk, ClsComm& comm);
