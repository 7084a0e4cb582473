#pragma once
// The correction table's transfer to and from the ECU, in four chunks of 48
// entries (the table and its wire form: core/CorrectionTable.h).

class ClsComm;

// ECU transfers through InviaAttendi; each gives true only when all four
// chunks were answered (and, for the read, delivered whole).
bool LeggiTabellaCorrezione(ClsComm& Comm);   // into TabCorrezioneEcu
bool ScriviTabellaCorrezione(ClsComm& Comm);  // from TabCorrezione
// Writes TabCorrezione (up to 3 tries, 250 ms apart), then reads it back
// into TabCorrezioneEcu (the same way); true when both succeeded. A failed
// read-back puts the table of the start into both copies (the ECU took every
// chunk). A failed write keeps TabCorrezione as it was and reads the ECU's
// table again, since part of it may have changed. In the expert view the
// dump TEMPI4.TXT is written afterwards.
bool AggiornaTabellaCorrezione(ClsComm& Comm);
