#pragma once
// Message boxes shown as real Qt boxes. With the "offscreen" platform nobody
// can see or answer a box: its text goes to stderr and the first button is
// the answer, so that a headless run never hangs on a box.

#include "util/MessageService.h"

class MessaggiQt final : public MessageService {
public:
    MsgResult show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) override;
};

// Installs one MessaggiQt as the program's message service.
void InstallaMessaggiQt();
