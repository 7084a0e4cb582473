#pragma once
// Operating points that the ECU samples while map acquisition is on: for each
// point the manifold vacuum (raw counts) and the injection time (ms), on petrol
// and on gas. Read in two halves of 30 points, kept in four arrays, merged for
// the map page, saved to and loaded from map files (".cal") and exported as a
// text log ("Map.txt").

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <array>

constexpr int NumPuntiMappa = 60;     // points 0..59 are used
constexpr int NumPuntiMetaMappa = 30; // points per sample reply
using ArrayPuntiMappa = std::array<double, NumPuntiMappa + 1>; // element 60 never written here

extern ArrayPuntiMappa X_VacmGas; // gas samples: vacuum, multiple of 20
extern ArrayPuntiMappa Y_TinjGas; // gas samples: injection time, ms, multiple of 0.2
extern ArrayPuntiMappa X_VacmBnz; // petrol samples: vacuum
extern ArrayPuntiMappa Y_TinjBnz; // petrol samples: injection time, ms

// Filled by OrdinaPuntiMappati, in this order: gas X, gas Y, petrol X, petrol Y.
enum IndicePuntiSelezionati { SelVacmGas = 0, SelTinjGas = 1, SelVacmBnz = 2, SelTinjBnz = 3 };
extern std::array<ArrayPuntiMappa, 4> PuntiSelezionati;

// Set by every handled sample reply; the map page's plot takes and clears it.
extern bool RidisegnaMappa;

// Data bytes of a sample reply: one unused byte, then 30 pairs of 16-bit
// little-endian words (injection time, vacuum).
constexpr int LunghezzaDatiPunti = 1 + 4 * NumPuntiMetaMappa; // 121

// Decode a whole sample reply frame (CMD_READ_SMPL_BNZ / _BNZ1, _GAS / _GAS1).
// parte 0 fills points 0..29, any other value points 30..59. A reply whose
// data is not exactly LunghezzaDatiPunti bytes is refused (false) and
// changes no point; RidisegnaMappa is set either way.
bool DecodificaPuntiBnz(const QByteArray& risposta, int parte);
bool DecodificaPuntiGas(const QByteArray& risposta, int parte);

// Points 0..59 of the gas (resp. petrol) arrays to 0; element 60 untouched.
void AzzeraPuntiGas();
void AzzeraPuntiBnz();

// Fills PuntiSelezionati (petrol points averaged per vacuum step of 20, gas
// points unchanged) and returns how many merged petrol points have a gas
// point in the same vacuum step.
int OrdinaPuntiMappati();

// The text log of the samples and of PuntiSelezionati. False when the file
// cannot be written (the previous one then stays); the first of a run of
// failures shows an error box.
bool SalvaPuntiMappati(const QString& percorso);
// The bytes SalvaPuntiMappati writes.
QByteArray TestoPuntiMappati();
// The log's usual place: Map.txt in the program's folder.
QString PercorsoMapTxt();

// Map file: four lines per point (petrol vacuum, petrol time, gas vacuum, gas
// time) for points 0..59, numbers in the system's format. False, after a
// message, when it cannot be written.
bool SalvaFilePunti(const QString& percorso);
// The bytes SalvaFilePunti writes.
QByteArray TestoFilePunti();
// What a map file can hold: NumRigheFileMappa lines of one number each, none
// longer than MassimoRigaMappa characters (a saved number takes at most 22),
// MassimoFileMappa bytes in all. A longer file is refused, and is never read
// whole to find out.
constexpr int NumRigheFileMappa = 4 * NumPuntiMappa;
constexpr qsizetype MassimoRigaMappa = 64;
constexpr qsizetype MassimoFileMappa = NumRigheFileMappa * (MassimoRigaMappa + 2);

// Reads a map file into the four arrays. The file is taken whole or refused,
// with a box that names the line and the reason, the points as they were:
// a file cut short or empty, a line longer than a map file holds, text after
// the last point's line, a line that is not a number, a negative one, or one
// beyond the limits of the ECU's samples (a time above 50 ms or a vacuum
// above 6000, after the rounding to their steps). The result is then false
// (also when the file cannot be read).
bool CaricaFilePunti(const QString& percorso);
// The same from a device open for reading: at most MassimoFileMappa + 1
// bytes are read (percorso names the file in the box).
bool CaricaPuntiDaDispositivo(const QString& percorso, QIODevice& dispositivo);
// The same on the file's bytes, read already: no more than MassimoFileMappa
// + 1 of them are looked at.
bool CaricaPuntiDaTesto(const QString& percorso, const QByteArray& testo);
