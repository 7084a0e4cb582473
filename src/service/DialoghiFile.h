#pragma once
// The open and save dialogs of the windows, as a thin replaceable layer
// over QFileDialog. Filters are given in the program's own form
// ("Mod Files (*.par)|*.par|"). A save onto a file that exists asks first.

#include <QString>

#include <functional>

class QWidget;

struct RichiestaDialogo {
    bool salva = false;
    QString cartella;
    QString filtro; // "Description|pattern|..." pairs
};

// The dialog itself: the chosen path, "" when cancelled. Replaceable; an
// empty function restores QFileDialog.
using FunzioneDialogo = std::function<QString(QWidget* owner, const RichiestaDialogo&)>;
void setDialogoFile(FunzioneDialogo f);

// "Mod Files (*.par)|*.par|" -> "Mod Files (*.par)" (one Qt filter per pair).
QString FiltroQt(const QString& filtro);

// Open dialog: the chosen path or "".
QString DialogoApri(QWidget* owner, const QString& cartella, const QString& filtro);
// Save dialog: the chosen path or ""; a file that exists is overwritten only
// when the user says Yes.
QString DialogoSalva(QWidget* owner, const QString& cartella, const QString& filtro);
