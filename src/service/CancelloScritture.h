#pragma once
// The gate of the everyday writes: whether the ECU the firmware check just
// accepted after a break of the line is the car whose values the program
// holds (core/EcuDelleScritture.h), so that what was made for that car may
// be written to it. The same decision as the firmware update's and the
// calibration's writes (service/CancelloEcu.h), for a running car: a serial
// that says something decides; a car that told a serial is never taken for
// a blank one, nor a blank one for a car that told one; a blank car is the
// same only over a line unbroken since it was shown to be, or on the
// installer's answer, never on what it holds.

#include "service/CancelloEcu.h"

#include <cstdint>
#include <optional>

// ora: the ECU on the line, silenziOra the line's silence count right after
// it was observed; valori: how the car of the values was last shown to be on
// the line (none: no car yet). Passa: the same car; Chiedi: only the
// installer can tell; any other verdict: another car.
VerdettoCancello DecidiEcuDeiValori(const RitrattoEcu& ora, uint32_t silenziOra, const std::optional<ProvaEcu>& valori);
