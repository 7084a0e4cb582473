#pragma once
// The port handle file "BIN/Handle.ini": the handle of the COM port this
// program holds open, one number per line, or one empty line when none is
// held. (The link settings file "BIN/SetCom.ini" is read and written by
// ClsComm::ReadSetCom and ClsComm::WriteSetCom.)

#include <cstdint>

#include <QString>

// Writes the handle file anew with the handle; false when it cannot be written
// (the failure is reported as below). The file is a volatile record, not a
// setting: one that exists is rewritten in place (see SetCom.cpp).
bool SalvaHandleIni(int32_t handle);
// Empties the handle file (one empty line) when it exists.
void CancellaHandleIni();
// Reads the handle file after a COM port failed to open. The recorded number
// belonged to an earlier run and is never closed here: on this platform a
// port dies with the process that held it, and the same number may now name
// one of our own files. A file that cannot be read is reported in a box.
void FileHandleVerificaChiusura();

// A link file ("BIN/SetCom.ini", "BIN/Handle.ini") that could not be written
// (a read-only installation): the first failure of a run gets a traffic-log
// line and one error box; the program goes on without the file (the port is
// then not remembered). The flag records that the run has reported one.
void SegnalaFileLinkNonScritto(const QString& nome, const QString& errore);
extern bool FileLinkNonScrittoSegnalato;
