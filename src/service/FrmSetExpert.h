#pragma once
// The Expert window: the expert options of blocks 2, 3 and 5.
// Shown without waiting, owned by the main window.

#include <QDialog>

class FrmSetExpert : public QDialog {
    Q_OBJECT
public:
    explicit FrmSetExpert(QWidget* owner);
};
