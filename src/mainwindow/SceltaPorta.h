#pragma once
// The Device submenu: how the program reaches the ECU - a fixed COM port, the
// USB cable, a search over both, or no ECU at all (offline). The handlers work
// on the link object and on the submenu's items, so they run without the
// window.

#include <QList>

class ClsComm;
class QAction;
class QMenu;
class QTimer;

// The parts of the main window the handlers touch.
struct MenuPorte {
    QMenu* MnuDevice = nullptr;     // disabled while a port switch is under way
    QAction* MnuOffLine = nullptr;
    QList<QAction*> MnuDevCom;      // 0 " USB", 1..9 " COM1".." COM9"
    QTimer* Timer1 = nullptr;       // link pump
    QTimer* Timer2 = nullptr;       // main scheduler
};

// Longest wait for the link to settle before a port switch.
constexpr double AttesaSceltaPorta_us = 4000000;

// Switches the link to the chosen port: IdCom the item index (0 the cable,
// 1..9 COMn), IsUsb for the cable. Waits (events running) until the link is
// idle or 4 s have passed, then closes the port with both timers stopped,
// sets the new port and leaves the link closed, so that the state machine
// opens the new port at its next step. A failing step is shown in the
// common error box and the others still run: the submenu is always enabled
// again, and the timers run again when they ran before the switch.
void SelezionaCom(MenuPorte& menu, ClsComm& comm, int IdCom, bool IsUsb);

// A port item was chosen: fixed port, back online, switch, settings written.
void MnuDevCom_Click(MenuPorte& menu, ClsComm& comm, int Index);
// " SEARCH COM": search from the cable on; the ECU's identity is forgotten.
void MnuSearcCom_Click(MenuPorte& menu, ClsComm& comm);
// " OFFLINE": asks the link pump to stop the link.
void MnuOffLine_Click(MenuPorte& menu);
