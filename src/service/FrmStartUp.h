#pragma once
// The About box: release, firmware identities, work hours and system
// version in LblVersioneVal; "Update firmware" asks the firmware check to
// update whatever the versions.

#include <QDialog>

class QLabel;
class QPushButton;

class FrmStartUp : public QDialog {
    Q_OBJECT
public:
    explicit FrmStartUp(QWidget* owner);

    QLabel* LblVersioneVal = nullptr;
    QPushButton* Command1 = nullptr;     // "Esc"
    QPushButton* CmdUpdateFrm = nullptr; // "Update firmware"

    // Asks for the update and closes the box.
    void CmdUpdateFrm_Click();
};
