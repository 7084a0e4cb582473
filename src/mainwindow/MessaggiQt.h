#pragma once
// Message boxes shown as real Qt boxes. With the "offscreen" platform nobody
// can see or answer a box: its text goes to stderr and the first button is
// the answer, so that a headless run never hangs on a box.

#include "util/MessageService.h"

class QMessageBox;

class MessaggiQt final : public MessageService {
public:
    MsgResult show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) override;
};

// Installs one MessaggiQt as the program's message service.
void InstallaMessaggiQt();

// Runs a box with those buttons until it is answered, and gives the answer.
MsgResult EseguiMessaggio(QMessageBox& box, MsgButtons buttons);
// Ends every box running now with the answer that starts nothing
// (RispostaSenzaDomande), as when the program is asked to end from outside.
void ChiudiMessaggiAperti();
