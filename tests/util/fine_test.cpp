// A request to end from outside: SIGTERM, SIGINT and SIGHUP become an event
// that runs the request from the event loop, never from the handler, and once
// the program ends that way no box asks anything.

#include "support/GuiApp.h"
#include "support/TestSupport.h"
#include "util/MessageService.h"
#include "util/SegnaliFine.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

void (*Azione(int segnale))(int)
{
    struct sigaction sa {};
    ::sigaction(segnale, nullptr, &sa);
    return sa.sa_handler;
}

TEST(SegnaliFine, EachSignalRunsTheRequestFromTheEventLoop)
{
    guiApp();
    for (int segnale : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(segnale);
        const auto prima = Azione(segnale);
        int richieste = 0;
        {
            SegnaliFine segnali([&] { ++richieste; });
            ASSERT_NE(Azione(segnale), prima);
            ASSERT_EQ(::raise(segnale), 0); // the process goes on
            EXPECT_EQ(richieste, 0);         // nothing ran inside the handler
            ASSERT_TRUE(AttendiEventi([&] { return richieste == 1; }, 5000, 2));
            // Later signals ask again (two close together may ask once).
            ::raise(segnale);
            ::raise(segnale);
            ASSERT_TRUE(AttendiEventi([&] { return segnali.Ricevuti() == 3; }, 5000, 2));
            EXPECT_GE(richieste, 2);
            EXPECT_LE(richieste, 3);
            // A second object while one lives takes nothing over.
            int seconda = 0;
            SegnaliFine altra([&] { ++seconda; });
            ::raise(segnale);
            ASSERT_TRUE(AttendiEventi([&] { return segnali.Ricevuti() == 4; }, 5000, 2));
            EXPECT_EQ(seconda, 0);
        }
        EXPECT_EQ(Azione(segnale), prima); // the action it had before is back
    }
}

// Started with nohup, the program outlives its terminal: a hang-up ignored
// before stays ignored.
TEST(SegnaliFine, AHangUpIgnoredFromTheStartStaysIgnored)
{
    guiApp();
    struct sigaction ignora {}, prima {};
    ignora.sa_handler = SIG_IGN;
    sigemptyset(&ignora.sa_mask);
    ASSERT_EQ(::sigaction(SIGHUP, &ignora, &prima), 0);
    int richieste = 0;
    {
        SegnaliFine segnali([&] { ++richieste; });
        EXPECT_EQ(Azione(SIGHUP), SIG_IGN);
        EXPECT_NE(Azione(SIGTERM), SIG_DFL); // the others are taken
        ASSERT_EQ(::raise(SIGHUP), 0);
        ::raise(SIGTERM); // (both are taken before raise returns)
        ASSERT_TRUE(AttendiEventi([&] { return segnali.Ricevuti() > 0; }, 5000, 2));
        EXPECT_EQ(segnali.Ricevuti(), 1); // the SIGTERM alone
    }
    EXPECT_EQ(Azione(SIGHUP), SIG_IGN);
    ::sigaction(SIGHUP, &prima, nullptr);
    EXPECT_EQ(richieste, 1);
}

TEST(SenzaDomande, EveryBoxTakesTheAnswerThatStartsNothingUnasked)
{
    struct Caso {
        MsgButtons pulsanti;
        MsgResult risposta;
    };
    const Caso casi[] = {
        {MsgButtons::Ok, MsgResult::Ok},
        {MsgButtons::OkCancel, MsgResult::Cancel},
        {MsgButtons::YesNo, MsgResult::No},
        {MsgButtons::YesNoCancel, MsgResult::Cancel},
        {MsgButtons::RetryCancel, MsgResult::Cancel},
        {MsgButtons::AbortRetryIgnore, MsgResult::Abort},
    };
    RecordingMessages caselle;
    for (const Caso& c : casi) {
        SCOPED_TRACE(int(c.pulsanti));
        EXPECT_EQ(RispostaSenzaDomande(c.pulsanti), c.risposta);
        ImpostaSenzaDomande(true);
        EXPECT_EQ(MostraMessaggio(QStringLiteral("Save first?"), {}, MsgIcon::Question, c.pulsanti), c.risposta);
        ImpostaSenzaDomande(false);
    }
    EXPECT_TRUE(caselle.boxes.empty()); // none was shown
    MostraMessaggio(QStringLiteral("asked again"));
    EXPECT_EQ(caselle.boxes.size(), 1u);
}

} // namespace
