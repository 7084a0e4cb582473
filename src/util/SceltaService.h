#pragma once
// A choice among rows, as a service, beside the message boxes: the main
// window installs one that shows a real dialog, tests install a recorder.
// The installer picks one row and confirms it, or picks nothing; nothing is
// the default, so that Enter or Esc chooses nothing.

#include <QString>
#include <QStringList>

class SceltaService {
public:
    virtual ~SceltaService() = default;
    // The index of the row chosen, or -1 for none.
    virtual int scegli(const QString& testo, const QString& titolo, const QStringList& voci) = 0;
};

// The installed service; the default one prints the question to stderr and
// chooses nothing.
SceltaService& sceltaService();
void setSceltaService(SceltaService* s); // nullptr restores the default; not owned

// Shorthand. Once the program is asked to end from outside (SenzaDomande),
// nothing is shown and nothing is chosen.
int MostraScelta(const QString& testo, const QString& titolo, const QStringList& voci);
