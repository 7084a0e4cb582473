#pragma once
// Message boxes shown as real Qt boxes, with the default button they are
// given. With the "offscreen" platform nobody can see or answer a box: its
// text goes to stderr and the default button is the answer (what Enter would
// give), so that a headless run never hangs on a box and never writes, erases
// or switches anything a question guards.

#include "util/MessageService.h"

class QMessageBox;

class MessaggiQt final : public MessageService {
public:
    // ancheSenzaSchermo: shows the boxes under "offscreen" too (tests that
    // press keys on them).
    explicit MessaggiQt(bool ancheSenzaSchermo = false) : ancheSenzaSchermo_(ancheSenzaSchermo) {}
    MsgResult show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                   MsgResult predefinito) override;
    // A box of its own that runs no loop: shown over the main window and left
    // open (the last one's text when it is open already); the link and the
    // timers go on meanwhile.
    void avviso(const QString& text, const QString& title, MsgIcon icon) override;

private:
    bool ancheSenzaSchermo_;
};

// Installs one MessaggiQt as the program's message service.
void InstallaMessaggiQt();

// Makes the button of that answer the box's default (and its focus).
void ImpostaPredefinito(QMessageBox& box, MsgResult predefinito);
// Runs a box with those buttons until it is answered, and gives the answer.
MsgResult EseguiMessaggio(QMessageBox& box, MsgButtons buttons);
// Ends every box running now with the answer that starts nothing
// (RispostaSenzaDomande), as when the program is asked to end from outside;
// a box that holds nothing up is closed.
void ChiudiMessaggiAperti();
