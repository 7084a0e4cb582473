#pragma once
// The choice among rows as a real dialog: the question, the rows, OK and
// Cancel. No row is chosen at first and OK waits for one; Cancel is the
// default button, so Enter, Esc or the close box choose nothing. With the
// "offscreen" platform nobody can see the dialog: the question goes to
// stderr and nothing is chosen.

#include "util/SceltaService.h"

#include <QDialog>

class QDialogButtonBox;
class QListWidget;

class DialogoScelta final : public QDialog {
public:
    DialogoScelta(const QString& testo, const QString& titolo, const QStringList& voci, QWidget* owner = nullptr);
    // The row chosen once the dialog was accepted, else -1.
    int Scelta() const;
    QListWidget* Voci() const { return voci_; }
    QDialogButtonBox* Pulsanti() const { return pulsanti_; }

protected:
    // Cancel has the focus as the dialog shows: Space presses it too.
    void showEvent(QShowEvent* e) override;

private:
    QListWidget* voci_;
    QDialogButtonBox* pulsanti_;
};

class SceltaQt final : public SceltaService {
public:
    int scegli(const QString& testo, const QString& titolo, const QStringList& voci) override;
};

// Installs one SceltaQt as the program's choice service.
void InstallaSceltaQt();
