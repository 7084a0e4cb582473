#pragma once
// The reply dispatcher and the reply queue.
//
// ElaboraRisposta decides what a good reply means: by its command code it
// hands the reply to a decoder of the data model, stores it in the link
// object, or puts its data into the reply queue, from which the senders that
// need raw data (correction-table reader, firmware identity reader) take one
// entry right after their InviaAttendi returned true.
//
// Queue entries belong to the request whose reply made them: an entry left by
// an earlier request (one whose sender has already had its turn) is never
// handed to a later one.

#include <QByteArray>

#include <array>
#include <cstdint>

class ClsComm;

// Slots 0..20 of the queue ("" = free; entries are contiguous from slot 0;
// only slots 0..19 are ever filled, slot 20 stays "").
constexpr int MaxCodaRisposte = 20;
extern std::array<QByteArray, MaxCodaRisposte + 1> CodaRisposte;

// Dispatches the good reply in InBuffer (request in OutBuffer). False when
// the reply's decoder refused its data (wrong length): the buffers are left
// as they are and the reply check treats the reply as failed.
bool ElaboraRisposta(ClsComm& comm);

// Puts data into the first free slot; dropped when the queue is full or the
// data is empty. The entry belongs to the request the link is serving.
void AccodaRisposta(const QByteArray& dati);

// The first entry of the request whose InviaAttendi returned last, "" when
// there is none. Entries of requests that are over are discarded on the way.
QByteArray EstraiCodaRisposte();

// Empties the queue (start of a test, a fresh link object).
void SvuotaCodaRisposte();

// The handlers of CMD_READ_MEM_ZONE and CMD_READ_ERR replies.
void ElaboraReadMemZone(ClsComm& comm);
void ElaboraReadErr(ClsComm& comm);

// Waits of the flash-end reply while the line is not watched: five pauses of
// this length, the reply deadline renewed around each. (While it is watched,
// the sender waits as long itself, with the watch going.)
constexpr double PausaFineFlash_usec = 2000000;
constexpr int NumPauseFineFlash = 5;
