#pragma once
// The per-injector window.
// Shown without waiting, owned by the main window.

#include <QDialog>

class FrmInjSet : public QDialog {
    Q_OBJECT
public:
    explicit FrmInjSet(QWidget* owner);
};
