#pragma once
// The parts of the main window's load that need no window: the start values
// of the ECU records, the firmware file path and the traffic log restart.

#include <QString>

// Display defaults of DatiRT, Blk2, Blk3 and Blk5 before the first reply
// (fields not named keep what they hold).
void ImpostaDefaultRecord();

// The records and type tables as the main window's load leaves them: no
// pending writes, display defaults, the gas level, injector and lambda tables
// read from the scale settings (lambda "none" named MsgOpzione0).
void CaricaRecordETabelle();

// The log header: time in ms, " O ", the release, the title, date and time.
QString RigaIntestazioneLog();

// Moves the previous traffic log aside and opens a new one with its header.
// A log that cannot be opened does not stop the program: it runs without a
// log, and the user is told once. False in that case.
bool RiavviaLogTraffico();

// The menu text of device item j: " USB", then " COM1" .. " COM9".
QString TestoVoceDispositivo(int j);
// The device item to check for the link settings; -1 when none.
int VoceDispositivoScelta(int usbCom, int comPort);
