#pragma once
// Message boxes as a service: the main window installs one that shows real
// boxes; tests install a recorder. core and link only talk to this interface.

#include <QString>

#include <functional>

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgResult { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

class MessageService {
public:
    virtual ~MessageService() = default;
    virtual MsgResult show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) = 0;
};

// The answer of a box's first button: Ok, Yes, Retry or Abort.
MsgResult PrimoPulsante(MsgButtons buttons);
// The answer that starts nothing: No, Cancel, Abort; Ok where it is the only
// button.
MsgResult RispostaSenzaDomande(MsgButtons buttons);

// Once the program is asked to end from outside (SIGTERM, SIGINT), nobody is
// there to answer: every box from then on is not shown, its text goes to
// stderr and MostraMessaggio returns RispostaSenzaDomande.
void ImpostaSenzaDomande(bool senza);
bool SenzaDomande();

// The installed service; the default one prints to stderr and answers the
// first button (Ok / Yes / Retry / Abort).
MessageService& messageService();
void setMessageService(MessageService* s); // nullptr restores the default; not owned

// Runs before every box that MostraMessaggio shows (empty: nothing). The main
// window brings its link status line up to date here, so that a box shown
// from inside a step of the link (the expert view's error boxes) never sits
// over a line that still reports the state before it.
void ImpostaPrimaDiOgniMessaggio(std::function<void()> f);

// Shorthand for the common call.
MsgResult MostraMessaggio(const QString& text, const QString& title = QString(),
                          MsgIcon icon = MsgIcon::Information, MsgButtons buttons = MsgButtons::Ok);
