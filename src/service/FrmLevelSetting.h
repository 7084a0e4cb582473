#pragma once
// The gas level sensor window.
// Shown without waiting, owned by the main window.

#include <QDialog>

class FrmLevelSetting : public QDialog {
    Q_OBJECT
public:
    explicit FrmLevelSetting(QWidget* owner);
};
