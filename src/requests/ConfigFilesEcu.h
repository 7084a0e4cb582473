#pragma once
// Loading a configuration file into the ECU (the file itself:
// core/ConfigFiles.h).

#include "core/Records.h"

#include <QByteArray>
#include <QString>

class ClsComm;

// What CaricaFileConfigurazione made of the file.
enum class EsitoCaricamento {
    Riuscito,       // read, and (online) every write to the ECU succeeded
    FileMancante,   // the file does not exist: nothing changed, nothing shown
    FileDanneggiato,// the file failed its checks or cannot be read: nothing changed, one box shown
    Offline,        // the link is stopped: the current copies hold the file, nothing was sent
    ScritturaFallita// a write to the ECU failed: unwritten blocks restored, reads raised
};

// What the last load got into the ECU: the parts of the file the ECU
// acknowledged and those it did not (ScritturaPendente bits,
// core/BlocchiEcuConosciuti.h: blocks 2, 3 and 5, the correction table),
// whether the ECU refused the request it stopped at (else it did not
// answer), and whether, every part written, the table's read-back or the
// save in the ECU's flash did not get through (ApriConfigurazione); the
// part that went out without its answer, and the car. Empty when nothing was
// sent.
struct ScrittureConfigurazione {
    unsigned scritte = 0;
    unsigned nonScritte = 0;
    bool rifiutata = false;
    bool nonSalvata = false;
    // The part it stopped at went out without its answer: perhaps taken
    // (a ScritturaPendente bit, or 0). A table cut short: the parts of it
    // acknowledged (of 4), and whether the next one is that perhaps.
    unsigned forse = 0;
    int partiTabella = 0;
    // The car they went to (EcuDeiValori as the writes went out).
    quint64 ecu = 0;
    // Something of the file went out to the ECU.
    bool Inviata() const { return scritte != 0 || forse != 0 || partiTabella > 0; }
};
extern ScrittureConfigurazione UltimeScrittureConfigurazione;

// Checks the whole file first (block lines of the right hex length, each
// table followed by exactly 192 numbers, blocks 2 and 3 and both tables
// present, every value within what the ECU holds: never cut to fit); a
// damaged file changes nothing and its box names the line. Then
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

// For the default file only: sets the cylinder count of blk (and its
// injector modes) from the ECU's variant word in its test data.
void AdattaDefaultXar(const QString& percorso, BloccoParametri3& blk, ClsComm& comm);
// The cylinder count AdattaDefaultXar gives the file's block 3 (4, 6 or 8);
// 0 when the file keeps its own (not the default file, or a variant setting
// that is no number).
int CilindriDefaultXar(const QString& percorso, const ClsComm& comm);
