#pragma once
// Configuration files: an installation's parameter blocks 2, 3 and 5 and the
// two tables TabCorrezione and TabADT, saved from one car and loaded into an
// ECU later. Users save and open them as "*.par"; the factory configuration
// is LNG/Default.Xar below the installation root. Loading a file into the
// ECU is requests/ConfigFilesEcu.h.
//
// Layout (lines end in CR LF, text in Windows-1252):
//   [INFO]
//    Rel. #2.03 (20090714) <title>, file created <date and time>
//   [BLK2]  B2<28 hex digits>      block-2 payload as the ECU sends it
//   [BLK3]  B3<148 hex digits>     block-3 payload
//   [BLK5]  B5<46 hex digits>      block-5 payload (ECU firmware 133 and later)
//   [COR]   192 numbers            TabCorrezione(0..191)
//   [ADT]   192 numbers            TabADT(0..191)
// Numbers are in the system number format (util/NumeroSistema.h).

#include "core/CorrectionTable.h"
#include "core/Records.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <array>
#include <optional>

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

// The most a configuration file can hold: lines of at most
// MassimoRigaConfigurazione characters, MassimoFileConfigurazione bytes in all
// (a saved file takes about 6 KB). A longer file is refused, and is never read
// whole to find out.
inline constexpr qsizetype MassimoRigaConfigurazione = 1024;
inline constexpr qsizetype MassimoFileConfigurazione = 64 * 1024;
// What the readers read of a configuration file: at most one byte more than
// MassimoFileConfigurazione, so that AnalizzaConfigurazione can tell a longer
// file.
QByteArray LeggiConfigurazione(QIODevice& file);

// What a configuration file holds, once it has passed its checks.
struct ContenutoConfigurazione {
    std::optional<QString> b2, b3, b5; // hex of the payloads (the last line of each kind)
    std::optional<TabellaCorrezione> cor, adt;
};
// Checks the whole file (no line or file longer than a configuration file
// holds, looking no further than that; block lines of the right hex length,
// each table followed by exactly 192 numbers, blocks 2 and 3 and both tables
// present, every correction within the ECU's signed word, block 3's coil and
// cylinder counts 1 to 8, its level thresholds within their field and a
// switch-over speed word that is an engine speed and goes out to the ECU as
// that speed, not clamped to none, each section head and block line once).
// cilindriCaricati: the cylinder count the load gives block 3 (the factory
// file adapted to the ECU), 0 for the file's own. On failure *errore names
// the line and, for a block's field, the caption the windows show for it.
bool AnalizzaConfigurazione(const QByteArray& testo, ContenutoConfigurazione& c, QString* errore,
                            int cilindriCaricati = 0);
// Whether the file exists and passes AnalizzaConfigurazione; nothing is shown.
bool FileConfigurazioneIntegro(const QString& percorso, int cilindriCaricati = 0);
// Decodes a block line's hex (block 2, 3 or 5) into the block's current copy,
// through the block's decoder; false when it does not decode.
bool DecodificaBloccoFile(int blocco, const QString& hex);
// The box of a file that cannot be loaded (nothing has been changed).
void SegnalaFileDanneggiato(const QString& percorso, const QString& errore);
// Why a file cannot be opened for reading, in the installer's words (it is
// missing, a folder, not to be read by the program, or the system's reason).
QString PercheFileNonLeggibile(const QString& percorso);

// The caption the windows show for a field of a block (by the names
// CampiDaScrivere gives), in the language in use: the windows give the
// source. Without one, or for a field no window captions, the refusal texts
// name the field itself.
void ImpostaFonteDidascalie(QString (*fonte)(int blocco, const QString& campo));

// The firmware version of the connected ECU, which decides whether a saved
// file holds block 5: the link gives the source; 0 without one.
void ImpostaFonteVersioneFirmware(int (*fonte)());
int VersioneFirmwareEcu();

// Checks the whole file and decodes its blocks into Blk2, Blk3 and Blk5 (when
// it has one) and its tables into TabCorrezione and TabADT; nothing is sent.
// A missing or damaged file is reported in a box and changes nothing.
bool CaricaConfigurazioneSenzaInvio(const QString& percorso);

// Decodes the first "B5" line of the file into Blk5; nothing is sent. A
// missing file is reported in a box and changes nothing.
void CaricaBlocco5DaFile(const QString& percorso);
// The same on the file's bytes.
void CaricaBlocco5DaTesto(const QByteArray& testo);
