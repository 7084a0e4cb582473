#pragma once
// The ECU error indicator: the main window reads the ECU's error memory
// periodically and shows the button CmdErrInj while at least one error it can
// name is set. Errors that the configuration or the shown value boxes make
// meaningless are masked, and their bytes are cleared in the link object so
// that the error window does not show them either.

#include <array>
#include <cstdint>

class ClsComm;
class QPushButton;
class QWidget;

// 1 = ignore that error byte (index aligned with ClsComm::ErrInj), 0 = show it.
extern std::array<uint8_t, 64> MascheraErroriEcu;

// Back colour of the button while shown (0xBBGGRR, light orange).
constexpr uint32_t ColoreCmdErrInj = 0x80C0FF;

// Which of the value boxes the mask follows are shown at the moment.
struct ControlliMascheraErrori {
    bool TxtVacuumVisibile = true;
    bool TxtTmpGasVisibile = true;          // element 0
    bool CmbSwtchLambdaTypeVisibile = true;
};

// Builds the mask from Blk3 and the shown boxes.
void ImpostaMascheraErroriEcu(const ControlliMascheraErrori& controlli);

// The index of the first error byte that is neither 0 nor 255; -1 when none.
int PrimoErroreEcu(const ClsComm& comm);

// True when error byte i names an error with a text: a present error
// i <= u, or a stored error 32 <= i <= u + 32, u the upper index of the
// error texts.
bool ErroreMostrabile(int i, int u);

// Asks the ECU for its error memory (the result is not looked at: a failed
// request leaves the bytes of the last good reply), masks, clears the masked
// bytes and returns whether the error button is to be shown.
bool CaricaErroriEcu(ClsComm& LocCom, const ControlliMascheraErrori& controlli);

// Shows or hides the button; caption MsgErrori and the light-orange back
// colour while shown. Each property is written only when it differs.
void MostraCmdErrInj(QPushButton* CmdErrInj, bool mostra);

// The mask's inputs as the window shows them now: the named value boxes
// "TxtVacuum", "TxtTmpGas_0" and "CmbSwtchLambdaType" (a box that is not
// there counts as hidden).
ControlliMascheraErrori ControlliMascheraDa(const QWidget* finestra);
