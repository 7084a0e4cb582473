#pragma once
// Firmware identity and image: the flash ranges of "BIN/Flash.ini", the
// firmware file (Motorola S2 records, plain or in the scrambled line form),
// the descriptor the file carries at "[AdrFrmwarEcu]", and the ECU's own
// descriptor read over the link.
//
// A firmware file is checked whole before anything of it is used: every
// non-empty line before the descriptor marker an S-record with its hex
// pairs, byte count and checksum right (an optional S0 header first, S2 data,
// at most one S5/S6 count that matches the number of data records, at most
// one S7/S8/S9 termination record and nothing after it), every data byte
// inside one flash range and written once, the descriptor inside the image
// with a packed-decimal version and date. A damaged file is reported once (naming
// its line) and is then treated like a missing one: nothing of it reaches
// the flash image.

#include "util/LetturaFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class ClsComm;

// Full path of the firmware file the program ships ("BIN/6W4410_C.frh"
// below the installation root). Set by the main window when it loads; while
// empty, the readers use that default path.
extern QString PathFirmwareDefault;
QString PercorsoFirmware();

// ------------------------------------------------------------ flash ranges

constexpr int MaxRangeFlash = 14;
// The image never spans more than the 24-bit address space of S2 records.
constexpr qint64 MaxLunghezzaImmagine = 0x1000000;

struct RangeFlash {
    qint64 inizio = 0;
    qint64 fine = 0;
};

// The most a "Flash.ini" holds: MaxRangeFlash lines and empty ones, each
// line two addresses and whatever stands between them.
constexpr qint64 MassimoFileFlashIni = 64 * 1024;

// Reads the flash ranges of a "Flash.ini" file: one range per non-empty
// line, starting with "H" and 8 hex digits and ending the same way. False
// when the file is missing, cannot be read or is longer than
// MassimoFileFlashIni, holds no range or more than MaxRangeFlash, a line
// does not read as two addresses, or the ranges are not in ascending order
// without overlaps (start <= end, each above the one before); *errore (when
// given) says why.
bool LeggiRangeFlash(const QString& percorso, QList<RangeFlash>& ranges, ErroreFile* errore = nullptr);
// The same on the file's bytes, read already.
bool LeggiRangeFlashDaTesto(const QByteArray& dati, QList<RangeFlash>& ranges, ErroreFile* errore = nullptr);

// The most a firmware file for these ranges can hold: every byte of the
// image in a record of its own, the records around them and the descriptor
// lines, in the scrambled form (four digits a character). Without ranges,
// for the largest image.
qint64 MassimoFileFirmware(const QList<RangeFlash>& ranges);

// ------------------------------------------------------------ firmware file

// Lines of a firmware file: the scrambled line form when the file is in it,
// otherwise the bytes cut at every CR LF. Empty when the file is missing;
// *ok false when it exists but cannot be read or a scrambled line does not
// decode.
QStringList RigheFileFirmware(const QString& percorso, bool* codificato = nullptr, bool* ok = nullptr);
// The same on the file's bytes, read already.
QStringList RigheFirmwareDaTesto(const QByteArray& dati, bool* codificato = nullptr, bool* ok = nullptr);

// What a whole firmware file gives, checked against the flash ranges.
struct FileFirmware {
    qint64 base = 0;              // flash address of immagine[0]
    QByteArray immagine;          // first range start .. last range end; 0xFF where the file sets nothing
    QString adrFrmwarEcu;         // descriptor address as hex text (from the file, else the one passed in)
    QStringList indirizziS2;      // 6-digit address texts of the S2 records, in file order
    QString descrittore;          // 12 hex digits of the 6 descriptor bytes, then its 32 text bytes
    int rigaErrore = 0;           // line (from 1) of the fault; 0 when none or the file is missing
    QString errore;               // what is wrong, "" when the file is sound
};

enum class EsitoFirmware { Valido, Mancante, Danneggiato };

// Reads and checks a firmware file. adrPredefinito is the descriptor address
// to use when the file names none.
EsitoFirmware AnalizzaFileFirmware(const QString& percorso, const QList<RangeFlash>& ranges,
                                   const QString& adrPredefinito, FileFirmware& esito);
// The same on the bytes of a file that exists and was read.
EsitoFirmware AnalizzaTestoFirmware(const QByteArray& dati, const QList<RangeFlash>& ranges,
                                    const QString& adrPredefinito, FileFirmware& esito);

// The text of the box that reports a damaged firmware file.
QString TestoFirmwareDanneggiato(const QString& percorso, const FileFirmware& esito);

// Shows the damaged-file box, once for each content of each file: the readers
// run on every tick of the firmware check, the user hears of a damage once
// (again only after the file held another damage).
void SegnalaFirmwareDanneggiato(const QString& percorso, const FileFirmware& esito);
// The same with the file's bytes, read already.
void SegnalaFirmwareDanneggiato(const QString& percorso, const QByteArray& dati, const FileFirmware& esito);

// True when the file exists and fails its checks against the ranges of
// "BIN/Flash.ini" (reported once, naming the line). The firmware check treats
// such a file like a missing one. False for a sound file, a missing file, or
// when the flash ranges cannot be read (said once for each version of
// "BIN/Flash.ini": without them no ECU passes the firmware check).
bool FileFirmwareDanneggiato(const QString& percorso);

// True when the file exists, opens for reading as a regular file and is not
// damaged (not FileFirmwareDanneggiato). The answer is kept while neither the
// file nor "BIN/Flash.ini" changes (inode, size, modification and change
// times): asking again costs one stat() of each. When the file is there but
// cannot be read (a folder, a FIFO, no permission), *perche (when given) says
// why; it is empty for a missing or a damaged file.
bool FileFirmwareUtilizzabile(const QString& percorso, QString* perche = nullptr);

// The box of a "BIN/Flash.ini" that cannot be taken (errore says why), once
// for the same failure of the file.
void SegnalaFlashIni(const QString& percorso, const ErroreFile& errore);

// ------------------------------------------------------------ descriptors

// A descriptor is 12 hex digits (version 4, day 2, month 2, year 4, each a
// packed decimal digit), a blank, and the project text (words separated by
// single blanks: project code, customer, product code).
QString DescrittoreVersStr(const QString& d);   // "0000" or digits 1-2, "00", digits 3-4
int DescrittoreVersNum(const QString& d);       // digits 1-4 as a number, else 0
QString DescrittoreDataStr(const QString& d);   // "00000000" or YY MM DD
int DescrittoreDayNum(const QString& d);
int DescrittoreMonthNum(const QString& d);
int DescrittoreYearNum(const QString& d);
// Word 0, 1 or 2 of the project text ("" when missing).
QString DescrittoreParola(const QString& d, int n);

// The descriptor text of 6 digit bytes followed by text bytes: the 6 bytes as
// 12 upper-case hex digits, then the rest one character per byte.
QString DescrittoreDaByte(const QByteArray& b);

// True when the 6 descriptor bytes hold a packed-decimal version and a date
// with month 1..12 and day 1..31.
bool DescrittoreByteValidi(const QByteArray& seiByte);

// ------------------------------------------------------------ link object

// Loads the flash ranges of PathRoot/BIN/Flash.ini into the link object
// (BFlash, LargFlash). False when they cannot be loaded.
bool CaricaFlashIni(ClsComm& comm);
// The same from ranges read already (false when there are none).
bool CaricaRangeFlash(const QList<RangeFlash>& ranges, ClsComm& comm);

// Loads the S2 data of the file into TableFlash (already sized and filled by
// the caller) and sets AdrFrmwarEcu from the file. False when the file is
// missing or damaged; a damaged file is reported once and leaves TableFlash
// untouched.
bool CaricaFileFirmware(const QString& percorso, ClsComm& comm);
// The same from a file checked already and found sound.
bool CaricaImmagineFirmware(const FileFirmware& file, ClsComm& comm);

// The file half of LeggiFirmware on what was read already: the ranges into
// BFlash and LargFlash, TableFlash sized and set to 0xFF, then, for a sound
// file, its image, AdrFrmwarEcu and FirmwareFle. False when the ranges are
// empty or the file is not sound or does not fit.
bool CaricaFirmwareLetto(const QList<RangeFlash>& ranges, EsitoFirmware esito, const FileFirmware& file,
                         ClsComm& comm);

// Address texts of all S2 records, in file order; one element "" when there
// are none or the file is missing or damaged. Sets AdrFrmwarEcu from the file.
QStringList ListaIndirizziS2(const QString& percorso, ClsComm& comm);

// Finds the line "[AdrFrmwarEcu]": the next line becomes AdrFrmwarEcu and the
// lines are cut before the marker. False (nothing changed) when the marker is
// on the first or the last line.
bool CercaAdrFrmwarEcu(QStringList& righe, ClsComm& comm);

// The dispatcher's handler of a good CMD_READ_FIRMWARE reply in InBuffer:
// sets FirmwareEcu. False (FirmwareEcu unchanged) when the reply carries
// fewer than 6 data bytes, so that the reply counts as a failed check.
bool ElaboraReadFirmware(ClsComm& comm);

// Reads the ECU's descriptor over the link (offline: ""), the flash ranges,
// the firmware file into the flash image and the file's descriptor. True when
// the ranges and the file were loaded and, unless the link is offline, the
// ECU's identity was read; an unread identity leaves FirmwareEcu "" and gives
// false, so that a caller never takes it for the identity of an ECU.
bool LeggiFirmware(ClsComm& comm);

// True when the ECU's descriptor (FirmwareEcu) starts with a packed-decimal
// version and a valid date: the identity of an ECU that runs its firmware.
bool IdentitaEcuUtilizzabile(const ClsComm& comm);

// The ECU half of LeggiFirmware: CMD_READ_FIRMWARE (twice), else the two
// memory reads. True only when an identity was read; otherwise FirmwareEcu
// is "" and the result is false.
bool LeggiIdentitaEcu(ClsComm& comm);
