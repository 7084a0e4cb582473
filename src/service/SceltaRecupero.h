#pragma once
// What the start-up check offers an ECU that the records of unfinished
// firmware updates may concern, and what each answer does: the rules, apart
// from the boxes that ask.
//
// - An ECU that tells its serial is offered only its own records: those that
//   carry exactly that serial. One whose settings can be read: Yes writes
//   the firmware again with them, No closes the record, writing nothing.
//   One whose file is damaged or missing: Yes closes it, writing nothing
//   (an ECU that tells its serial runs).
// - An ECU that cannot tell its serial is shown every record that could be
//   its own (each with its file, its date and the serial it carries or
//   "none"): the updates' records first, then those of what a car held
//   before other settings were written into it, then the damaged ones, each
//   newest first; to pick one, the factory settings (only for an ECU that
//   cannot run), or nothing.
// - No answer replaces a running car's settings: the factory settings are
//   offered only to an ECU in its boot loader, and nothing (No, Cancel,
//   Enter, Esc) writes nothing and closes nothing.
// - An ECU that runs its firmware and does not tell its product cannot be
//   flashed at all: it is offered nothing here.

#include "service/CopieAggiornamento.h"
#include "service/EsameEcu.h"
#include "service/EsitoAggiornamento.h"

#include <QList>
#include <QString>

struct VoceRecupero {
    enum class Azione {
        Recupero,     // the recovery flash of piano
        ChiudiRecord, // close piano.record, write nothing
    };
    Azione azione = Azione::Recupero;
    PianoRecupero piano;
    QString testo; // the chooser's row
};

struct OffertaRecupero {
    enum class Forma {
        Nessuna, // nothing to offer: the check goes on
        Domanda, // a question: Yes runs voci[0], No voci[1] when there is one (then Cancel does nothing)
        Scelta,  // a chooser: each row runs its item
    };
    Forma forma = Forma::Nessuna;
    QString testo;
    QList<VoceRecupero> voci;
    // Nothing chosen: the program goes on with the ECU as it is (it runs its
    // firmware); otherwise it ends.
    bool prosegue = true;
};

// ecu: what the ECU on the line says of itself (its identity read just now);
// sana: it runs sound firmware of this product; records: newest first by the
// date each was saved, as RecordInSospesoTutti gives them.
OffertaRecupero OffertaPerEcu(const RitrattoEcu& ecu, bool sana, const QList<RecordInSospeso>& records);
