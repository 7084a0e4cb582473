#pragma once
// Payload codecs of the ECU's live data and parameter blocks 2, 3 and 5.
//
// Decoders take a whole reply frame (0x42 0x01 len cmd status data chk) and
// fill the global record. A reply whose data is not exactly the block's
// length decodes nothing: the record keeps its old values and the decoder
// returns false, so the request counts as failed.
//
// Encoders build a block's request data from its current copy with the set
// fields of a to-write copy merged in. They leave both arguments alone: the
// caller stores Inviato into the current copy (the display then shows what is
// being written) and, once the ECU acknowledged the write, calls
// AzzeraCampiInviati so that only the fields that went out are cleared and a
// failed write loses no edit. A field that cannot be encoded (a zero scale
// factor, a value that is not a number) makes the whole encode fail.

#include "core/Records.h"

#include <QByteArray>

#include <optional>

// Data lengths of the replies and requests, in bytes.
inline constexpr int LunghezzaDatiRealTime = 85;
inline constexpr int LunghezzaBlocco2 = 14;
inline constexpr int LunghezzaBlocco3 = 74;
inline constexpr int LunghezzaBlocco5 = 23;
inline constexpr int LunghezzaBlocco5Corta = 14; // older firmware: no map window, no minimum power

// What an encoder built: the request data (ready for CreaMsg) and the record
// it encodes, i.e. the current copy with the taken to-write fields merged in.
template <class Blocco>
struct Codifica {
    QByteArray Dati;
    Blocco Inviato;
};

// ---- decoders (argument: the whole reply frame) ------------------------------

// Fills DatiRT; TimeMs := TempoMicrosecondi() / 1000.
bool DecodificaDatiRealTime(const QByteArray& risposta);
// Fills Blk2 (Blk2Salvato is not touched).
bool DecodificaBlocco2(const QByteArray& risposta);
// Copies Blk3 into Blk3Salvato, fills Blk3, sets K_gm and Blocco3Cambiato.
// A coil or cylinder count outside 1..8 becomes 4 in Blk3 and Blk3DaScrivere
// and arms RitardoScritturaBlk3, so the corrected value is written back.
bool DecodificaBlocco3(const QByteArray& risposta);
// Copies Blk5 into Blk5Salvato and fills Blk5. The 14-byte form of older
// firmware gives SwtchSeq 0 and the default map window and minimum power.
bool DecodificaBlocco5(const QByteArray& risposta);

// ---- merging -------------------------------------------------------------------

// The current copy with the set fields of a to-write copy merged in, as the
// encoders merge them, and nothing else changed: what the ECU holds plus the
// edits still on their way to it, which is what a window shows.
BloccoParametri2 ConModifiche(const BloccoParametri2& corrente, const BloccoParametri2& daScrivere);
BloccoParametri3 ConModifiche(const BloccoParametri3& corrente, const BloccoParametri3& daScrivere);
BloccoParametri5 ConModifiche(const BloccoParametri5& corrente, const BloccoParametri5& daScrivere);

// ---- encoders ------------------------------------------------------------------

// 14 bytes.
std::optional<Codifica<BloccoParametri2>> CodificaBlocco2(const BloccoParametri2& corrente,
                                                         const BloccoParametri2& daScrivere);
// 74 bytes. When coils, cylinders or the switch-over speed are taken, K_gm
// becomes FattoreGiri of the merged record (the switch-over speed in rpm is
// re-encoded with it); a taken cylinder count raises LetturaIniziale.
std::optional<Codifica<BloccoParametri3>> CodificaBlocco3(const BloccoParametri3& corrente,
                                                         const BloccoParametri3& daScrivere);
// 23 bytes (also after a short reply of the block).
std::optional<Codifica<BloccoParametri5>> CodificaBlocco5(const BloccoParametri5& corrente,
                                                         const BloccoParametri5& daScrivere);

// Puts back to its marker every to-write field that is set and still equals
// the field of `inviato` (the record of an acknowledged write). A field the
// user changed again meanwhile stays for the next write.
void AzzeraCampiInviati(BloccoParametri2& daScrivere, const BloccoParametri2& inviato);
void AzzeraCampiInviati(BloccoParametri3& daScrivere, const BloccoParametri3& inviato);
void AzzeraCampiInviati(BloccoParametri5& daScrivere, const BloccoParametri5& inviato);

// ---- engine-speed factor ---------------------------------------------------------

// The switch-over speed and its period word in block 3. The word w stands for
// kgm / w rpm (rounded, halves to even); 65535 and 0 stand for none (0 rpm).
double GiriSwtchDaParola(long parola, double kgm);
// The word the block-3 encoder sends for a switch-over speed: 65535 for none
// (0 rpm), else kgm / giri rounded (halves to even) and held to 0..65535, so
// that a speed too low for the word goes out as 65535, none. Empty when kgm
// or giri is no usable number.
std::optional<long> ParolaSwtchDaGiri(double giri, double kgm);

// coils x 240000000 / (cylinders x 16) in single precision; 1.0 when either
// count is outside 1..8. The first form uses Blk3.
float FattoreGiri();
float FattoreGiri(int bobine, int cilindri);
