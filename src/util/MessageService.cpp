/*
 * Sends every box through one installed MessageService, falling back to a printer on stderr when
 * none is set. Each box first passes PrimaDelMessaggio: in no-questions mode its text goes to
 * stderr and no box is shown; otherwise the hook set by ImpostaPrimaDiOgniMessaggio runs, then the
 * service shows it. MostraMessaggio and MostraDomandaCheConserva differ only in the default answer
 * they hand the service, while MostraAvviso returns none.
 */
#include "util/MessageService.h"

#include <cstdio>

namespace {
class StderrMessages final : public MessageService {
public:
    MsgResult show(const QString& text, const QString& title, MsgIcon, MsgButtons, MsgResult predefinito) override
    {
        // Prints the title in brackets and then the text, and returns the answer it was handed, so
        // with no service installed each box takes its default.
        std::fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(text));
        return predefinito;
    }
};
StderrMessages g_default;
MessageService* g_service = nullptr;
} // namespace

MsgResult PrimoPulsante(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::YesNo:
    // The first button per set: a YesNoCancel box starts with Yes, and OkCancel falls to the
    // default case and gives Ok.
    case MsgButtons::YesNoCancel: return MsgResult::Yes;
    case MsgButtons::RetryCancel: return MsgResult::Retry;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    default: return MsgResult::Ok;
    }
}

MsgResult RispostaSenzaDomande(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel: return MsgResult::Cancel;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    default: return MsgResult::Ok;
    }
}

// With nothing installed, or after setMessageService(nullptr), the stderr printer answers.
MessageService& messageService() { return g_service ? *g_service : g_default; }
void setMessageService(MessageService* s) { g_service = s; }

namespace {
std::function<void()> g_primaDiOgniMessaggio;
bool g_senzaDomande = false;
} // namespace

void ImpostaSenzaDomande(bool senza) { g_senzaDomande = senza; }
bool SenzaDomande() { return g_senzaDomande; }

void ImpostaPrimaDiOgniMessaggio(std::function<void()> f) { g_primaDiOgniMessaggio = std::move(f); }

namespace {
// What comes before every box: once the program is asked to end from
// outside, its text goes to stderr and no box is shown (false).
bool PrimaDelMessaggio(const QString& text, const QString& title)
{
    // In no-questions mode the hook is not run either, since no box follows.
    if (g_senzaDomande) {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(text));
        return false;
    }
    if (g_primaDiOgniMessaggio)
        g_primaDiOgniMessaggio();
    return true;
}

MsgResult Mostra(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons, MsgResult predefinito)
{
    // Here the default passed in is not used: a YesNoCancel box answers Cancel even from
    // MostraDomandaCheConserva, whose default would be Yes.
    if (!PrimaDelMessaggio(text, title))
        return RispostaSenzaDomande(buttons);
    return messageService().show(text, title, icon, buttons, predefinito);
}
} // namespace

MsgResult MostraMessaggio(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons)
{
    return Mostra(text, title, icon, buttons, RispostaSenzaDomande(buttons));
}

void MostraAvviso(const QString& text, const QString& title, MsgIcon icon)
{
    if (PrimaDelMessaggio(text, title))
        messageService().avviso(text, title, icon);
}

MsgResult MostraDomandaCheConserva(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons)
{
    return Mostra(text, title, icon, buttons, PrimoPulsante(buttons));
}
