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

#include <QByteArray>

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
// The correction-table transfers these modules use (LeggiTabellaCorrezione and
// ScriviTabellaCorrezione unless replaced; an empty function restores them).
void ImpostaFunzioneLetturaTabella(FunzioneTabella f);
void ImpostaFunzioneScritturaTabella(FunzioneTabella f);
bool EseguiLetturaTabella(ClsComm& comm);
bool EseguiScritturaTabella(ClsComm& comm);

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
