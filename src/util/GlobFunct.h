#pragma once
// Common routines used all over the program: file and folder tests, the hex
// text conversions every ECU payload goes through, numbers written with a
// decimal comma, the common error box. The microsecond clock and the waits
// live in util/Clock.h (included here for convenience); the window helpers
// in mainwindow/WindowUtils.h.
//
// Byte strings (one character per byte) are QByteArray; texts are QString.

#include "util/Clock.h"
#include "util/Numeri.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

// ---------------------------------------------------------------- globals

// Decimal separator of displayed numbers (FormattaNumero). "," from start-up.
extern QString SeparatoreDecimale;

// The program title: caption of the main window and title of message boxes.
// Empty until the language texts are loaded.
extern QString TitoloApplicazione;

// ---------------------------------------------------------------- files

// True when the file can be opened for reading (closed again at once); a
// folder, a missing file, no access or a bad path give false.
bool FileEsiste(const QString& percorso);

// True when the path names an existing folder.
bool CartellaEsiste(const QString& percorso);

// The text before the last separator when the path holds two or more of them,
// else the empty text. '/' and '\' both count as separators:
// "C:\A\B" -> "C:\A", "/opt/vt/BIN" -> "/opt/vt", "C:\A" -> "", "A" -> "".
QString CartellaSuperiore(const QString& percorso);

// Creates <root>/SAMPLES when it is missing. Returns false when it is missing
// and cannot be made (the caller reports it).
bool CreaCartellaSamples();

// ---------------------------------------------------------------- hex text

// Two upper-case hex digits per byte: "A" -> "41"; "" -> "".
QString StringaToHex(const QByteArray& bytes);

// Pairs of hex digits to bytes; an odd length gets a "0" in front. Any pair
// that is not hex gives the empty result (no partial result).
QByteArray HexToStringa(const QString& hex);
// Value of one hex digit (either case); -1 when it is not one.
int ValoreCifraHex(QChar c);

// Hex digits of a whole value >= 0, most significant first, even count:
// 0 -> "00", 255 -> "FF", 256 -> "0100". Each digit is the remainder of a
// division by 16, a fractional remainder rounded half to even and capped at F.
// A negative value gives the 32-bit two's complement of its rounded value
// (eight digits), so its last digits are the usual signed form. A value that
// is not finite gives "00".
QString DoubleToHex(double valore);

// Signed 16-bit hex: >= 32767 -> "7FFF", <= -32767 -> "FFFF", 0 -> "0000",
// positive -> digits without leading zeros (5 -> "5"), negative -> four
// digits of value + 65536 (-1 -> "FFFF", -32766 -> "8002").
QString DoubleToHex16(double valore);

// Eight hex digits, most significant first, of the value rounded half to
// even; a negative value gives the bitwise complement of its magnitude
// (-1 -> "FFFFFFFE"). Beyond +-2147483647 the result is "0".
QString DoubleToHex32(double valore);

// Reverses the order of the digit pairs ("1234" -> "3412"); an odd length
// first gets a "0" in front ("ABC" -> "BC0A").
QString InvertiByteHex(const QString& hex);

// Little-endian readers of hex text. Missing digits count as "0" on the
// right; text that is not hex gives 0.
int HexToByte(const QString& hex);        // first 2 digits, 0..255
int HexToInteger(const QString& hex);     // first 4 digits, low byte first, -32768..32767
long HexToWord(const QString& hex);       // first 4 digits, low byte first, 0..65535
double HexToLong32(const QString& hex);   // first 8 digits, low byte first, 0..4294967295

// ---------------------------------------------------------------- numbers

// Reads a number written with "," as decimal separator, whatever the system
// settings: "12,5" -> 12.5, ",5" -> 0.5, "1,2,3" -> 0.123. Every "-" makes
// it negative; any character other than digits, "-" and "," gives 0
// ("1.5" -> 0, "1e3" -> 0). Blanks around the text are ignored.
double StringaToDouble(QStringView testo);

// True when StringaToDouble reads the text as a number: after trimming it is
// not empty, holds at least one digit and only digits, "-" and ",".
bool IsStringaNumero(QStringView testo);

// The text without the blanks (spaces) at its start and end; for a view, the
// part of it that remains.
QString TrimSpazi(const QString& testo);
QStringView TrimSpazi(QStringView testo);

// Reads a whole number: blanks around it, an optional sign and digits, and
// nothing else. False (and *valore untouched) for any other text or a value
// outside [minimo, massimo].
bool LeggiIntero(QStringView testo, long long minimo, long long massimo, long long* valore);

// Fixed-decimal text with SeparatoreDecimale and leading zeros, the scaled
// value rounded DOWN (toward minus infinity): (12.3456, 3, 1) -> "12,345",
// (-0.0001, 3, 1) -> "-0,001", (0.29, 2, 1) -> "0,28", (7, 0, 4) -> "0007".
// Throws std::overflow_error when value x 10^decimals does not fit a signed
// 32-bit number (or is not a number).
QString FormattaNumero(double valore, long decimali, long cifreIntere);

// A count of 10^-decimali units written as FormattaNumero writes its numbers:
// at least cifreIntere digits before the separator, a "-" before negatives.
// (1234, 3, 1) -> "1,234", (-5, 2, 2) -> "-00,05".
QString ScriviUnitaDecimali(long long unita, long decimali, long cifreIntere);

// ---------------------------------------------------------------- errors

// The error being handled, for the common error box: callers that catch a
// failure set it (number and description) before they call VisualizzaErrore.
struct ErroreEsecuzione {
    long numero = 0;
    QString descrizione;
};
extern ErroreEsecuzione ErroreCorrente;

void ImpostaErrore(long numero, const QString& descrizione);
void AzzeraErrore();

// Error numbers used by the readers.
constexpr long ErrTipoNonValido = 13;   // a value that does not convert
constexpr long ErrOverflow = 6;         // a value out of its field's range
constexpr long ErrIndiceFuori = 9;      // a line or element that is not there

// The message the error box shows (without title): text & "Error" & label &
// ":" & CR, then, when the number is not 0 (and not 3146 unless the platform
// flag is set), CR, the number (decimal for 0..99999, else " = &H" and eight
// hex digits), " - " and the description (empty with the platform flag).
QString TestoErrore(const QString& etichetta, const QString& testo, long numero, const QString& descrizione,
                    bool erroreDiSistema);

// Shows the common error box (warning icon, OK, title TitoloApplicazione &
// ": Error"). With erroreDiSistema the number is the last platform error
// (errno) and the description empty; otherwise ErroreCorrente is shown.
void VisualizzaErrore(const QString& etichetta, const QString& testo, bool erroreDiSistema = false);
// The same box for an explicitly given error.
void VisualizzaErrore(const QString& etichetta, const QString& testo, const ErroreEsecuzione& errore);

// ---------------------------------------------------------------- system

struct VersioneWindows {
    long Piattaforma = 0; // 2 once filled (the only family this program runs on)
    QString NomeSistema;
    QString Versione;
    QString ServicePack;
    QString Build;
};

// Fills the record with what the running system reports: its name, kernel
// version (major.minor), extra release text and build (patch) number. The
// record is left as it was when the system cannot be asked.
void LeggiVersioneWindows(VersioneWindows& v);
