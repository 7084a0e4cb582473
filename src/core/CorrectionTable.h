#pragma once
// The correction table the ECU uses to turn a petrol injection time into a gas
// injection time, its conversion from and back to the model line, the wire
// form of its four chunks of 48 entries, and its dump file. Its transfer to
// and from the ECU is requests/CorrectionTableEcu.h.
//
// Entries 0..183: correction (gas time minus petrol time, ms) for the petrol
// time i x 0.128 ms; 184: Offset of the line, ms; 185: Alfa of the line;
// 186..191: table indices of the line's points 0..5 (186 held at 0, 191 at 157).

#include "core/ModelLine.h"

#include <QByteArray>
#include <QString>

#include <array>

constexpr int NumVociTabCorr = 192;
constexpr int NumVociBloccoTabCorr = 48;   // entries per ECU request
constexpr int VoceOffsetTabCorr = 184;
constexpr int VoceAlfaTabCorr = 185;
constexpr int PrimaVocePuntiTabCorr = 186; // 186..191: indices of points 0..5
constexpr int VoceCodaTabCorr = 157;       // 20.096 ms: the flat tail starts here
constexpr int UltimaVoceCorrezione = 183;

using TabellaCorrezione = std::array<double, NumVociTabCorr>;

extern TabellaCorrezione TabCorrezione;        // the table in use
extern TabellaCorrezione TabCorrezioneEcu;     // as last read from the ECU
extern TabellaCorrezione TabCorrezioneSalvata; // the calibration's copy

// Builds the table from the line's points 0..5, slope and offset. Entries
// below X(0) and between X(5) and 20.096 ms keep their previous values.
void CalcolaCorrezione(TabellaCorrezione& Tab, const TipoLineaMod& Linea);

// Bounds the point-index entries of TabCorrezione, takes Offset and Alfa from
// entries 184 and 185 and rebuilds points 0..5 of LineaMod so that each lies
// on the table: to within the table's rounding, a gas shift that is a whole
// number of the editor's steps comes back as that number of steps, so a line
// saved and opened again (through a file or the ECU) shows what it showed.
void NormalizzaTabellaCorrezione();

// The whole number entry n carries on the wire: entries 0..183 in ECU time
// units (value / K_Time_Inj), 184 and 185 in thousandths, 186..191 as they
// are, rounded halves to even; NaN for a value that is not a number.
double ConteggioVoceTabCorr(int n, double valore);
// Whether the ECU's signed 16-bit word holds that count (-32768..32767).
bool VoceTabCorrNellaParola(int n, double valore);

// Wire form of one chunk: 48 signed 16-bit little-endian values (96 bytes)
// for the entries inizio .. inizio + 47. A count beyond the word is sent as
// the word's nearest end.
QByteArray CodificaBloccoTabCorr(const TabellaCorrezione& Tab, int inizio);
// Reads one chunk's 96 data bytes into the entries inizio .. inizio + 47.
// A chunk shorter than 96 bytes changes nothing and gives false.
bool DecodificaBloccoTabCorr(TabellaCorrezione& Tab, int inizio, const QByteArray& dati);
// The whole table as its four chunks' data one after the other (384 bytes),
// as the settings files keep it, and back: a size other than 384 changes
// nothing and gives false.
QByteArray TabellaInChunk(const TabellaCorrezione& Tab);
bool TabellaDaChunk(const QByteArray& dati, TabellaCorrezione& Tab);

// Writes the dump of TabCorrezione ("Val_corTempiGas[i] = #value@", one
// quoted line per entry). False when it cannot be written; the previous file
// then stays. The first of a run of failures shows an error box.
bool SalvaTempi4(const QString& percorso);
// The dump's usual place: TEMPI4.TXT in the program's folder.
QString PercorsoTempi4();
