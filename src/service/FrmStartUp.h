#pragma once
// The About box: a borderless window (inner size 8085 x 4965 twips) with the
// picture LNG/IMG.IMG, the release, firmware identities, work hours and
// system version in LblVersioneVal, and "Update firmware", which asks the
// firmware check to update whatever the versions. While that button is
// shown it blinks: every 500 ms its face turns orange or back to Esc's.

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class FrmStartUp : public QDialog {
    Q_OBJECT
public:
    explicit FrmStartUp(QWidget* owner);

    QLabel* Image1 = nullptr;
    QLabel* LblVersioneVal = nullptr;
    QLabel* LblBackGrd = nullptr;
    QPushButton* Command1 = nullptr;     // "Esc"
    QPushButton* CmdUpdateFrm = nullptr; // "Update firmware"
    QTimer* Timer1 = nullptr;

    // What the opener does: the version text, Esc shown, the update button
    // offered or not, the window brought to the front and shown.
    void Apri(const QString& testoVersione, bool offriAggiornamento);

    // Asks for the update and closes the box.
    void CmdUpdateFrm_Click();
    // The 500 ms blink of the update button.
    void Timer1_Timer();

    // The update button's face as a 0xBBGGRR value (or a system colour).
    quint32 ColoreAggiornamento() const { return coloreAggiornamento_; }

private:
    void coloraAggiornamento(quint32 colore);

    quint32 coloreAggiornamento_;
};

// The picture file of the box (LNG/IMG.IMG below the installation root),
// read by its content whatever its extension; a null image when the file is
// missing or holds no picture.
class QImage;
QImage CaricaImmagineAbout();
