#pragma once
// The firmware update window, opened modally by the firmware check: a
// borderless window whose 60-twip margin blinks red and orange, the two
// firmware identities, a message, Next and Esc, and a progress bar whose
// caption names the running step. The steps themselves are
// AggiornamentoFirmware's; the window shows its state and passes on the
// buttons. While a request sequence runs, Esc, the Escape key and every
// close are ignored, so the window never goes away under the update.

#include "service/AggiornamentoFirmware.h"
#include "service/EsitoAggiornamento.h"

#include <QDialog>
#include <QFont>

class ClsComm;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;

class FrmUpdate : public QDialog {
    Q_OBJECT
public:
    // piano: what a recovery writes back and which record it closes.
    FrmUpdate(QWidget* owner, ClsComm& comm, bool recupero, const PianoRecupero& piano = {});
    ~FrmUpdate() override;

    AggiornamentoFirmware Logica;

    QFrame* FmeBack = nullptr;
    QLabel* LblMsg = nullptr;
    QLabel* LblRelEcu = nullptr;
    QLabel* LblRelEcu_Val = nullptr;
    QLabel* LblRelFle = nullptr;
    QLabel* LblRelFle_Val = nullptr;
    QPushButton* CmdUpdate = nullptr; // "Next"
    QPushButton* CmdEsc = nullptr;    // "Esc"
    QLabel* LblBackBar = nullptr;
    QFrame* ShpBarUpDate = nullptr;
    QTimer* Timer1 = nullptr;

    // Background colour of the blinking margin (0xBBGGRR).
    quint32 ColoreBordo() const { return coloreBordo_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void mostra();
    void Timer1_Timer();
    void chiudi();

    QLabel* testoBarra_ = nullptr; // LblBackBar's caption, over the bar
    QFont fontMsg_;                // LblMsg's own font, before a long message shrinks it
    quint32 coloreBordo_ = 33023;
    int passoAttesa_ = 0;
    bool puoChiudere_ = false;
    bool clessidra_ = false;
};

// Shows the window modally over owner; tells how the update ended, and in
// *fine, when given, what the program's words after it name. recupero: a
// recovery flash of an ECU left in programming mode or erased, as piano says.
EsitoAggiornamento MostraFrmUpdate(QWidget* owner, bool recupero = false, const PianoRecupero& piano = {},
                                   FineAggiornamento* fine = nullptr);
