#pragma once
// The link state machine: one call of GestioneComunicazione does one step.
// The main window's link pump timer calls it once per 1 ms tick with the one
// link object. It opens and closes the port, searches the USB-serial adapters
// and COM1..COM9 for the ECU, sends the keep-alive echo, receives and checks
// replies, resends requests whose reply did not come in time and gives up on
// them. Features never call it: they send with InviaAttendi and wait while
// the timer steps the machine.

#include <QByteArray>

#include <cstdint>

class ClsComm;

// The state last written to the traffic log.
extern int UltimoComStateLog;
// USB-serial adapters found at the last count and at the count before it.
// (The index of the adapter to open next, IndiceDispositivoUsb, is declared
// with the link object.)
extern int32_t NumDispositiviUsb;
extern int32_t NumDispositiviUsbPrec;

// Pause after closing the port, and after a failed opening while searching.
constexpr double PausaChiusura_usec = 400000;
constexpr double PausaAperturaFallita_usec = 200000;
// Keep-alive echo after this much silence while the ECU is in RUN or SLAVE.
constexpr int PeriodoKeepAlive_ms = 4000;

// The keep-alive request: CMD_GET_ECO with the data "ECO".
QByteArray MsgEco();

// One step of the link state machine. A step that lets events run (the
// pauses) is never entered again from inside itself.
void GestioneComunicazione(ClsComm& comm);

// Puts the module state back to its start values (a fresh link object).
void AzzeraStatoGestioneComunicazione();
