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
    // predefinito: the answer of the box's default button, the one Enter
    // gives; a box nobody can see or answer is answered with it.
    virtual MsgResult show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                           MsgResult predefinito) = 0;
    // A box with an OK button that holds nothing up: shown, and left open
    // while the caller goes on. A service that cannot show one apart shows
    // it as any other box.
    virtual void avviso(const QString& text, const QString& title, MsgIcon icon)
    {
        show(text, title, icon, MsgButtons::Ok, MsgResult::Ok);
    }
};

// The answer of a box's first button: Ok, Yes, Retry or Abort.
MsgResult PrimoPulsante(MsgButtons buttons);
// The answer that starts nothing: No, Cancel, Abort; Ok where it is the only
// button.
MsgResult RispostaSenzaDomande(MsgButtons buttons);

// Once the program is asked to end from outside (SIGTERM, SIGINT, SIGHUP),
// nobody is there to answer: every box from then on is not shown, its text
// goes to stderr and the answer is RispostaSenzaDomande, whatever the box's
// default.
void ImpostaSenzaDomande(bool senza);
bool SenzaDomande();

// The installed service; the default one prints to stderr and answers the
// box's default button.
MessageService& messageService();
void setMessageService(MessageService* s); // nullptr restores the default; not owned

// Runs before every box that MostraMessaggio shows (empty: nothing). The main
// window brings its link status line up to date here, so that a box shown
// from inside a step of the link (the expert view's error boxes) never sits
// over a line that still reports the state before it.
void ImpostaPrimaDiOgniMessaggio(std::function<void()> f);

// Shows a box through the installed service. Its default button (what Enter,
// a Space on the focused button as the box opens, or a key held from the last
// field answers) is the answer that starts nothing (RispostaSenzaDomande: No,
// Cancel, Abort; Ok where it is the only button): a question whose Yes or
// Retry writes into the ECU, erases, or stops it driving the car is never
// answered by a reflex.
MsgResult MostraMessaggio(const QString& text, const QString& title = QString(),
                          MsgIcon icon = MsgIcon::Information, MsgButtons buttons = MsgButtons::Ok);
// A box that holds nothing up (MessageService::avviso), for what is said from
// inside a step of the link (the expert view's link errors): the link, the
// timers and every wait below the caller go on while it is open. Once the
// program is asked to end from outside, its text goes to stderr.
void MostraAvviso(const QString& text, const QString& title = QString(), MsgIcon icon = MsgIcon::Information);
// The same for a question whose first button only keeps the user's work
// (save a recording): that button stays its default.
MsgResult MostraDomandaCheConserva(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons);
