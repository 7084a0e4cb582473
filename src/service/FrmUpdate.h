#pragma once
// The firmware update window, opened modally by the firmware check. This
// build offers no update: the window shows the two firmware identities and
// closes without touching the ECU, so FirmwareVerificato stays as it was.

#include "mainwindow/VistaPrincipale.h"

class QWidget;

// Shows the window modally over owner; tells how the update ended.
EsitoAggiornamento MostraFrmUpdate(QWidget* owner);
