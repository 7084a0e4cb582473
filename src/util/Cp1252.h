#pragma once
// Windows-1252 text, one byte one character. Text files of the program are
// read and written byte for byte in this code page, whatever the machine's
// locale.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Bytes to text. Every byte maps to exactly one character; the five bytes the
// code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// control characters of the same value, so every byte string round-trips.
QString DaCp1252(QByteArrayView bytes);
// The same, appended to out.
void AggiungiDaCp1252(QString& out, QByteArrayView bytes);

// Text to bytes. A character the code page cannot hold becomes '?'.
QByteArray ACp1252(const QString& text);
// The same, appended to out.
void AggiungiCp1252(QByteArray& out, QStringView text);

// One character to its byte; false when the code page cannot hold it.
bool CarattereCp1252(char16_t c, unsigned char* byte);

// A text as a message box can show it: at most massimo characters, then
// "...", and every control character, and every byte the code page leaves
// unassigned, as \xNN (its byte), so that junk reads as what it is and a long
// line never widens the box.
QString TestoLeggibile(QStringView testo, qsizetype massimo = 40);
