#pragma once
// The one decision on who may be written: every write of a firmware update or
// of its recovery (the erase, the zones, the write end, every write-back of
// settings) passes it.
//
// It passes only when
//  (a) the line has not gone silent since the ECU on it was shown to be the
//      one the settings in hand are for (the line watched all along), and
//      nothing it says of itself now contradicts what it said then; or
//  (b) its serial, one that says something, is the serial of the settings or
//      record in hand; or
//  (c) the installer, shown the settings and everything the ECU on the line
//      says of itself, answered that it is that car (the caller asks, then
//      records the answer as a proof bound to that ECU and to the line's
//      silences).
// An ECU whose serial says something else is another ECU, whatever else
// holds. Before the erase an ECU that names another product is never
// flashed, and neither is one that runs its firmware and will not tell its
// product. From the erase until the write end only the erased ECU may be
// written: one that runs its firmware is another ECU, never asked about.
// After the write end the ECU must name this firmware (product, version and
// date as the file says them); one that names another, or cannot be read,
// gets nothing.
// A calibration holds a car that runs its firmware: one in its boot loader,
// or one that names another product, is another car; and where that car told
// its serial, so is one whose test data say nothing (never asked about).

#include "service/EsameEcu.h"

#include <QString>

#include <cstdint>
#include <optional>

// Where the gate stands.
enum class MomentoCancello {
    Cancellazione, // before the switch to programming mode and the erase
    Flash,         // from the erase until the write end: zones, a new erase, the write end
    Ripristino,    // after the write end: the write-back of the settings and the save
    Taratura,      // a calibration's writes into the running car it holds
};

// How an ECU was shown to be the one: what it said of itself then, and the
// line's silence count right after.
struct ProvaEcu {
    RitrattoEcu ritratto;
    uint32_t silenzi = 0;
};

enum class VerdettoCancello {
    Passa,
    Chiedi,          // nothing shows who it is: the installer is to be asked
    AltraEcu,        // its serial, or what it says of itself, is another ECU's
    AltroProdotto,   // it names another product: never flashed
    ProdottoTaciuto, // it runs its firmware and does not tell its product: never erased
    FirmwareDiverso, // after the write end it does not name this firmware: it gets nothing
    Muta,            // nobody answers (or the search moved on): nothing can be decided
};

// Nothing either observation says contradicts the other: the mode, the
// serial where both read their test data, the product where both read their
// identity.
bool RitrattiConcordi(const RitrattoEcu& prima, const RitrattoEcu& ora);

// The decision. ora: the ECU on the line now, silenziOra: the line's silence
// count right after it was observed; prova: how the ECU was last shown to be
// the one (none: never, or no longer); matricolaInMano: the serial of the
// settings or record in hand ("" for test data that say nothing; none when
// nothing in hand names one, as the factory settings without a record).
VerdettoCancello DecidiCancello(const RitrattoEcu& ora, uint32_t silenziOra, const std::optional<ProvaEcu>& prova,
                                const std::optional<QString>& matricolaInMano, MomentoCancello momento);

// The cheap form of (a), with no request: the line has not gone silent since
// the proof.
bool ContinuitaCancello(const std::optional<ProvaEcu>& prova, uint32_t silenziOra);

// The same, on the link as it stands: no silence since the proof, no reopen
// of the port pending (a failed request leaves the link closed or in error
// before it counts the silence), and the ECU's mode as the link last saw it
// (the watch reads it) the mode of the proof.
bool LineaContinua(const std::optional<ProvaEcu>& prova, uint32_t silenziOra, uint8_t statoLink, uint8_t statoEcu);
