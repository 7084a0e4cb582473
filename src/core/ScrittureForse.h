#pragma once
// What went out to a car without its answer. A write has three outcomes:
// acknowledged, refused, or perhaps (sent, and its reply lost or cut off by a
// break of the line: the ECU may have taken it). The last ones are kept here
// with the car they went to (its number, EcuDeiValori, core/EcuDelleScritture.h),
// so that whatever the program says of them names them as perhaps written
// into that car, never as not written.
//
// A correction table is written in four parts, in order: one cut short after
// some parts reached the car (acknowledged, or the next one perhaps) leaves
// that car with a table made of two tables. Such a table is kept here with
// the values it was cut from, until that car took a whole table: it is the
// car's to get back when that car is on the line again.

#include "core/CorrectionTable.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// A write that went out to the car ecu without its answer: scrittura a
// ScritturaPendente bit (core/BlocchiEcuConosciuti.h: a block, the sampled
// points' clears), campi the fields it carried (as CampiDaScrivere names
// them). Another perhaps of the same write into the same car adds its
// fields; into another car it replaces them.
void NotaScritturaForse(unsigned scrittura, quint64 ecu, const QStringList& campi = {});
// The write was answered (acknowledged, or given up after refusals): it is
// no longer perhaps.
void ScritturaRisposta(unsigned scrittura);
struct ScritturaForse {
    quint64 ecu = 0;
    QStringList campi;
};
// The write's perhaps, if one stands.
std::optional<ScritturaForse> ScritturaForseDi(unsigned scrittura);
// Of the fields of block id (2, 3 or 5) still to be written, those a write
// carried into the car ecu without its answer (in the order they went out);
// empty when none.
QStringList CampiForseInSospeso(int id, quint64 ecu);

// A correction table cut short in a car.
struct TabellaInParte {
    quint64 ecu = 0;            // the car
    TabellaCorrezione tabella{}; // the values the write was cut from
    int prese = 0;              // parts acknowledged (the first ones)
    bool forse = false;         // the part after them went out without its answer
    bool detta = false;         // said once that it could not be made whole
};
// The outcome of a write of the table into the car ecu: prese parts
// acknowledged of 4 (all four: the car took a whole table), forse the next
// one went out without its answer. Nothing reached the car (no part
// acknowledged, none perhaps) changes nothing.
void NotaScritturaTabella(quint64 ecu, const TabellaCorrezione& tabella, int prese, bool forse);
// The car ecu took a whole table (or holds one again): its cut table is gone.
void TabellaIntera(quint64 ecu);
// The cut tables that stand, oldest first.
const QList<TabellaInParte>& TabelleInParte();
std::optional<TabellaInParte> TabellaInParteDi(quint64 ecu);
// Said that the cut table of the car ecu could not be made whole.
void TabellaInParteDetta(quint64 ecu);
// The car that had the number da is on the line again under the number a:
// its cut table goes with it (a whole table written under a clears it).
void TabellaInParteRinumerata(quint64 da, quint64 a);
// Whether the table read from that car (letta) is still the cut one: its
// first parts those acknowledged, and not the whole table. One read whole,
// or whose first parts hold other values, was written anew since.
bool AncoraInParte(const TabellaInParte& t, const TabellaCorrezione& letta);

// Another car is on the line: of the writes dropped for the car ecu (what
// waited for it, core/EcuDelleScritture.h), those that went out to it without
// its answer are kept for the window to name as perhaps written into it, with
// its cut table if it has one. Called before the drop.
void ScrittureForsePerAltraEcu(quint64 ecu);
struct ScritteForseScartate {
    quint64 ecu = 0;
    unsigned scritture = 0;       // ScritturaPendente bits: blocks, clears, the table
    QMap<int, QStringList> campi; // the fields of the blocks among them
    std::optional<TabellaInParte> tabella;
};
// Takes them (and clears them).
ScritteForseScartate PrendiScritteForseScartate();
