#pragma once
// Window texts from the dictionary: the entries that follow a section marker
// ("[FrmErrEcu]"), found among the entries of the first language and read in
// the current language (the first one when the current-language file gives no
// usable number). A missing marker or entry gives empty texts.

#include <QStringList>

// Entries 1 to n after the marker: element 0 is the entry right after it.
QStringList TestiSezione(const QString& marcatore, int n);
