#pragma once
// USB device watch: while an accepted ECU is connected, a change in the
// number of USB-serial cables attached (one plugged in or pulled out) closes
// the link, so that it opens again (or searches again) and the firmware check
// runs anew. Run by the main scheduler's 54-tick slot, whatever port the link
// uses.

#include <cstdint>

class ClsComm;

// Cables seen at the last change; 0 at start.
extern int32_t NumDispositiviUsbVisti;

// Counts the cables; on a change remembers the count and sets the link state
// to closed. A count that cannot be taken changes nothing.
void ControllaDispositiviUsb(ClsComm& comm);
