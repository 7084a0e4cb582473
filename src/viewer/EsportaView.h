#pragma once
// The export of the sample buffer as a "|"-separated table ("*.vflf"), one
// line per sample but the last, ten fields with no blanks, CR LF ends:
// time (ms) | first petrol time of group 1 | of the petrol group | vacuum |
// vaporiser pressure | lambda x 1000 | rpm (whole) | gas temperature |
// vaporiser temperature | petrol-time slope to the next sample (ms per ms;
// 0 when both samples share a time). Numbers in the system's number format.
// The viewer's type test does not take it for a recording.

#include "core/Records.h"

#include <QByteArray>
#include <QString>

#include <vector>

QByteArray TestoVflf(const std::vector<DatiRealTime>& campioni);
// Writes the table through a temporary file and a rename; false with errore
// when the file cannot be written (the old file, if any, stays).
bool ScriviVflf(const QString& percorso, const std::vector<DatiRealTime>& campioni, QString* errore);
