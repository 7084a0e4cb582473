#pragma once
// The request scheduler and the request senders.
//
// GestioneRichiesteEcu turns the request flags of core/Requests.h into ECU
// requests, at most one per run, in a fixed priority. Block writes wait while
// the block's read flag is raised, and raise it again after the attempt, so
// an edit travels as read, write, read back. A flag is cleared only by a
// successful send.
//
// A block write never loses an edit: the to-write fields are merged into the
// current copy for the frame, and only after the ECU acknowledged the write
// are the to-write fields cleared, and only those that still hold the value
// that went out.
//
// Every request goes out through one replaceable send function (InviaAttendi
// by default), so the scheduler can be exercised without a link.

#include "link/SendWait.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>

#include <cstdint>
#include <functional>

class ClsComm;

// ---- the send seam ------------------------------------------------------------
using FunzioneInvio = std::function<bool(ClsComm&, const QByteArray&)>;
using FunzioneTabella = std::function<bool(ClsComm&)>;
// Replace the send of every request of the scheduler, the fuel procedures and
// the configuration loader; an empty function restores InviaAttendi.
void ImpostaFunzioneInvio(FunzioneInvio f);
// Sends one frame through the installed send function.
bool InviaRichiesta(ClsComm& comm, const QByteArray& frame);
// How the last InviaRichiesta ended (link/SendWait.h): answered, refused,
// perhaps (sent without an answer), or not sent, with the car it went to. An
// installed send function tells only answered or not sent.
EsitoRichiesta UltimoEsitoRichiesta();
// The correction-table transfers these modules use (LeggiTabellaCorrezione and
// ScriviTabellaCorrezione unless replaced; an empty function restores them).
void ImpostaFunzioneLetturaTabella(FunzioneTabella f);
void ImpostaFunzioneScritturaTabella(FunzioneTabella f);
bool EseguiLetturaTabella(ClsComm& comm);
bool EseguiScritturaTabella(ClsComm& comm);

// ---- writes the ECU refuses ---------------------------------------------------
// A write or clear that the ECU refuses (its error status, after the link's
// own resends) is tried again by the scheduler, each try after a read of the
// block, a few times in a row; then it is given up: its flag is lowered, the
// to-write fields that went out are cleared (the block is read back, so the
// pages show what the ECU holds), a refused clear has its samples read back,
// and the refusal is kept for the window to name once. The next edit tries
// again. A refusal keeps the link on its port: the ECU answered. A try that
// fails for any other reason (silence, a garbled reply, the link going away)
// or is answered starts the count again, and so does a write that carries
// other values than the refused one: only the same write refused over and
// over is given up, never one that an error status spoiled once.
inline constexpr int RifiutiMassimi = 3;
// What was given up, as a mask: the blocks and the table by
// ScritturaPendente (core/BlocchiEcuConosciuti.h), the clears below.
namespace RichiestaRifiutata {
enum : unsigned {
    CancPuntiBnz = 1u << 4,
    CancPuntiGas = 1u << 5,
};
}
extern unsigned RichiesteRinunciate;
// Takes the mask (and clears it), and the fields of the block writes given
// up, by block id.
unsigned PrendiRichiesteRinunciate();
QMap<int, QStringList> PrendiCampiRinunciati();
// Counts one try of the correction table's write (its own tries and the
// link's resends within it) that ended: answered, refused (some request of it
// refused and the write failed) or failed otherwise; tabella is what it
// wrote. True when the write is to be given up now (the table's bit is then
// kept in RichiesteRinunciate).
bool RifiutoScritturaTabella(bool riuscita, bool rifiutata, const QByteArray& tabella);

// ---- the scheduler ------------------------------------------------------------
// Serves at most one raised flag, and only while the link is idle, the
// connected ECU's firmware has been accepted and that ECU has been weighed
// against the car the waiting writes are for (EcuDaDecidere clear).
void GestioneRichiesteEcu(ClsComm& comm);

// ---- the senders (true when the request, the last one where there are two,
// was answered) ----------------------------------------------------------------
// id 1 live data, 2/3/5 the parameter blocks, 6 the test data; other ids
// send nothing.
bool InviaRichiestaLettura(ClsComm& comm, uint8_t id);
// id 2, 3 or 5: the block's current copy with its set to-write fields merged
// in. On success the to-write fields that went out are cleared; on failure
// nothing is cleared.
bool InviaRichiestaScrittura(ClsComm& comm, uint8_t id);
// Blk2.StatoEcu 0 (RUN): switch to SLAVE; 1 (SLAVE): switch to RUN; any
// other state sends nothing.
bool InviaCambioStatoEcu(ClsComm& comm);
// Makes the ECU store its parameters in flash (long reply wait).
bool InviaSalvaFlash(ClsComm& comm);
// Sampled points: first half then second half; the second is sent even when
// the first failed, and gives the result.
bool RichiediPuntiBnz(ClsComm& comm);
bool RichiediPuntiGas(ClsComm& comm);
bool CancellaPuntiBnz(ClsComm& comm);
bool CancellaPuntiGas(ClsComm& comm);

// ---- fuel procedures (on ObjComm) ---------------------------------------------
// Asks the ECU for the other fuel with the ECU in SLAVE mode; for gas waits up
// to 20 polls for block 2 to report it. When the procedure itself put the ECU
// in SLAVE and a later step fails, it tries to put it back in RUN and tells
// the user.
void ProceduraBlocco2();
// Toggles the requested fuel, writes block 2 and, for gas, follows the switch
// with block-2 reads; clears RichiestaCommutazione.
void ScriviELeggiBlocco2();

// 1 when the ECU's firmware is at or past the reference of
// Control_petrol_firmware (version, or date), else 0. A reference that is not
// twelve digits gives 0.
uint8_t ConfrontaDataFirmware();
