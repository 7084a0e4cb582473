#pragma once
// The ECU error window: the ECU's error memory.
// Shown without waiting, owned by the main window.

#include <QDialog>

class FrmErrEcu : public QDialog {
    Q_OBJECT
public:
    explicit FrmErrEcu(QWidget* owner);
};
