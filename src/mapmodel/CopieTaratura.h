#pragma once
// What a calibration replaces in the ECU, kept on disk until the ECU has it
// back. Before the calibration first switches the ECU to SLAVE or writes its
// table, the ECU's own table and blocks go into a settings file of the
// firmware update's form (service/CopieAggiornamento.h: blocks 2, 3 and 5 as
// they are written, the table as its four chunks, the test-data reply that
// names the ECU, its identity, a checksum) with a record of the calibration's
// kind. The record stands until the calibration's stop, or a later restore,
// has been acknowledged by the ECU and read back: a crash, a power cut or a
// close with the ECU silent leave it, and the next connection of that ECU is
// offered its own settings back.

#include "core/CorrectionTable.h"
#include "service/CancelloEcu.h"
#include "service/CopieAggiornamento.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ClsComm;

// The ECU's own settings as the calibration takes them at its start: the
// current blocks 2, 3 and 5, the table the ECU holds (TabCorrezioneEcu), and
// the link's test-data reply and identity. valide is false when a block
// cannot be encoded.
CopieUpdate CopieTaraturaCorrenti(const ClsComm* comm);

// The ECU on the line, as the question names it: its serial, or, when its
// test data tell none, what it says of itself.
QString EcuPerDomanda(const QString& matricola, const QString& identita);

// The records of calibrations that the ECU whose test data tell this serial
// may be offered, newest first: those of its serial; every one when it tells
// none (the question then shows what it says of itself).
QList<RecordInSospeso> RecordTaraturaPerEcu(const QString& matricola);

// Closes the calibration records that a calibration the installer accepted,
// or a restore that read back right, supersedes: every one of this serial
// (none when it is "": a record cannot be told to be that ECU's) and the
// settings files named in anche. "" when every one is closed; else the text
// that names those still standing and why.
QString ChiudiRecordTaraturaSuperati(const QString& matricola, const QStringList& anche = {});

// The question whose Yes writes the record's settings back.
QString DomandaRipristinoTaratura(const RecordInSospeso& r, const QString& ecu);

// The blocks and table of the copies as the ECU holds them now: block 3 and
// the table whole, block 5 when the firmware has one (conBlocco5), block 2's
// two switches (the rest of block 2 is the ECU's state and counters).
bool CopieNellEcu(const CopieUpdate& c, bool conBlocco5);

// Gives the ECU on the line what the copies hold, as the calibration's stop
// does: block 3, block 5 (firmware above 132), the table (from the copies,
// owning the ECU's table until it is read back), block 2's switches
// with petrol asked for, then RUN; then reads them all back. Nothing more is
// written once the line went silent since it began. True only when
// every write was acknowledged, the ECU is seen in RUN and what was read back
// matches the copies: the record may then be closed.
bool RipristinaCopieTaratura(ClsComm& comm, const CopieUpdate& c);

// Whether a record may be offered to the ECU on the line, by the one gate:
// its serial the record's, or, where it tells none, the installer's answer
// to come. The proof the answer will be bound to (what the ECU said of
// itself, the line's silence count now); none when the record is another
// car's.
std::optional<ProvaEcu> ProvaRecordTaratura(const ClsComm& comm, const RecordInSospeso& r);

// The installer's Yes to a record's question, asked while the line was
// watched since prova: gives the ECU the record's settings back
// (RipristinaCopieTaratura) and closes the record, and says how it ended in
// a box: given back and read back; not written, since the line went silent
// while the question was open; or not all taken back. The record stays
// unless it was given back. True when given back; esito: the box's text.
bool RestituisciRecordTaratura(ClsComm& comm, const RecordInSospeso& r, const ProvaEcu& prova,
                               QString* esito = nullptr);

// A record's question answered without writing (No, Enter, Esc; Cancel at a
// start): the text that says nothing was written and the settings stay kept,
// written to the traffic log.
QString RipristinoTaraturaRifiutato(const RecordInSospeso& r);

// The end of every connection's first reads, told to the calibration while
// it lives (LogicaTaratura::EcuCollegata): the test data of the ECU on the
// line, and what the question that offered it a calibration's kept settings
// came to ("" when none was asked).
extern std::function<void(const QByteArray& collaudo, const QString& esito)> ConnessioneConclusaTaratura;
