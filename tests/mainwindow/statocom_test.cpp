// The link status line: state texts and colours, the dots while a reply is
// awaited, the blinking pending-write box and the port-search text.

#include "mainwindow/StatoCom.h"
#include "mainwindow/StatoComVista.h"
#include "link/BancoLink.h"

#include <QApplication>
#include <QLineEdit>
#include <QStatusBar>

#include <QStringList>

#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace ColoriStato;
// The time arguments to Aggiorna are in microseconds, so the 1 ms ticks below are steps of 1000
// and one animation step is Passo.
constexpr double Passo = BarraStatoCom::PassoAnimazione_us;

// Only the link state is set; every other input keeps its default, so no missed reply, pending
// write, search or log message colours the result.
IngressiStatoCom Stato(int comState)
{
    IngressiStatoCom in;
    in.ComState = comState;
    return in;
}

TEST(StatoCom, EveryLinkStateHasItsTextAndColours)
{
    struct Caso { int stato; const char* testo; uint32_t sfondo, colore; };
    const Caso casi[] = {
        {0, "COM CLOSED", Rosso, Bianco}, {3, "COM OK.  ", Verde, Nero}, {5, "COM WDOG", Rosso, Bianco},
        {7, "COM INI", Verde, Nero},      {8, "COM STOP", Rosso, Bianco}, {4, "Text....", Rosso, Bianco},
        {6, "Text....", Rosso, Bianco},   {200, "Text....", Rosso, Bianco},
    };
    // Each case uses a fresh bar, so no colours or dots carry over from the case before. States
    // with no text of their own, such as 4, 6 or 200, all fall to the red "Text...." line.
    for (const Caso& c : casi) {
        BarraStatoCom b;
        b.Aggiorna(Stato(c.stato), 0);
        EXPECT_EQ(b.TxtStatusBar[1].testo, QString::fromLatin1(c.testo)) << c.stato;
        EXPECT_EQ(b.TxtStatusBar[1].sfondo, c.sfondo) << c.stato;
        EXPECT_EQ(b.TxtStatusBar[1].colore, c.colore) << c.stato;
    }
}

TEST(StatoCom, NoReplySinceADeadlineShowsWdogUntilTheNextGoodReply)
{
    BarraStatoCom b;
    // Builds inputs whose missed-reply flag overrides what the state alone would show.
    auto con = [](int stato, bool mancata) {
        IngressiStatoCom in = Stato(stato);
        in.RispostaMancata = mancata;
        return in;
    };
    b.Aggiorna(con(3, false), 0); // a first attempt: "COM OK." as ever
    EXPECT_EQ(b.TxtStatusBar[1].testo, "COM OK.  ");
    EXPECT_EQ(b.TxtStatusBar[1].sfondo, Verde);
    // The deadline passed: resends and keep-alives to a silent ECU.
    for (int stato : {3, 1, 2, 3}) {
        // With the flag set, the state no longer matters: 3, 1 and 2 all show "COM WDOG" in white
        // on red.
        b.Aggiorna(con(stato, true), 1e6);
        EXPECT_EQ(b.TxtStatusBar[1].testo, "COM WDOG") << stato;
        EXPECT_EQ(b.TxtStatusBar[1].sfondo, Rosso);
        EXPECT_EQ(b.TxtStatusBar[1].colore, Bianco);
    }
    // State 1 with the flag cleared shows "COM OK" with no dots, and the colours go back to black
    // on green at once.
    b.Aggiorna(con(1, false), 2e6); // the first good reply
    EXPECT_EQ(b.TxtStatusBar[1].testo, "COM OK   ");
    EXPECT_EQ(b.TxtStatusBar[1].sfondo, Verde);
    EXPECT_EQ(b.TxtStatusBar[1].colore, Nero);
}

TEST(StatoCom, SilentSimulatedEcuNeverShowsComOkAfterItsFirstMissedReply)
{
    BancoLink banco;
    ASSERT_TRUE(banco.connetti());
    BarraStatoCom b;
    Guasto muto;
    muto.tipo = TipoGuasto::Perso; // every request goes unanswered
    banco.ecu.aggiungiGuasto(muto);
    int okDopoMancata = 0, wdog = 0;
    banco.aOgniPasso = [&] {
        // The inputs are read from the simulated link on every step, at the simulated clock, as
        // the window would do.
        b.Aggiorna(IngressiStatoCom::Da(banco.comm, false), TempoMicrosecondi());
        const QString& t = b.TxtStatusBar[1].testo;
        // Counts any "COM OK" shown while a reply is counted as missed; one such step fails the
        // test.
        if (banco.comm.RispostaMancata && t.startsWith(QLatin1String("COM OK")))
            ++okDopoMancata;
        if (t == TestiStatoCom::Errore)
            ++wdog;
    };
    // The simulated run lasts 60e6 µs, one minute, so the second check expects the error text on
    // more than 50,000 steps of it.
    banco.corri(60e6); // more than a whole retry cycle
    EXPECT_TRUE(banco.comm.RispostaMancata);
    EXPECT_EQ(okDopoMancata, 0);
    EXPECT_GT(wdog, 50'000); // most of the minute

    banco.ecu.azzeraGuasti();
    // Once the faults are cleared, the test waits up to another simulated minute for a reply that
    // clears the missed-reply flag.
    ASSERT_TRUE(banco.finoA([&] { return !banco.comm.RispostaMancata; }, 60e6));
    // The callback is dropped so that later steps of the bench no longer update the bar. The last
    // update below is then made by hand.
    banco.aOgniPasso = nullptr;
    b.Aggiorna(IngressiStatoCom::Da(banco.comm, false), TempoMicrosecondi());
    EXPECT_TRUE(b.TxtStatusBar[1].testo.startsWith(QLatin1String("COM OK"))) << b.TxtStatusBar[1].testo.toStdString();
    EXPECT_EQ(b.TxtStatusBar[1].sfondo, Verde);
}

TEST(StatoCom, IdleAndSendingKeepTheColoursOfTheStateBefore)
{
    struct Caso { int prima, stato; const char* testo; uint32_t sfondo, colore; };
    // States 1 and 2 keep whatever colours the previous state left. After state 0 (white on red),
    // state 1 shows "COM OK   " still in white on red.
    const Caso casi[] = {
        {7, 1, "COM OK   ", Verde, Nero}, {3, 2, "COM OK...", Verde, Nero},
        {0, 1, "COM OK   ", Rosso, Bianco}, {8, 2, "COM OK...", Rosso, Bianco},
    };
    for (const Caso& c : casi) {
        BarraStatoCom b;
        b.Aggiorna(Stato(c.prima), 0);
        b.Aggiorna(Stato(c.stato), 1000);
        EXPECT_EQ(b.TxtStatusBar[1].testo, QString::fromLatin1(c.testo)) << c.prima << c.stato;
        EXPECT_EQ(b.TxtStatusBar[1].sfondo, c.sfondo);
        EXPECT_EQ(b.TxtStatusBar[1].colore, c.colore);
    }
}

TEST(StatoCom, AwaitedReplyDotsCycleNoFasterThanAPersonCanSee)
{
    BarraStatoCom b;
    // State 2 shows three dots, so the first state-3 update counts as coming from another text.
    b.Aggiorna(Stato(2), 0); // "COM OK..." from sending
    double t = Passo;
    QStringList visti;
    for (int i = 0; i < 4; ++i, t += Passo) {
        // Updates come at Passo, 2·Passo, 3·Passo and 4·Passo, so each one moves the dots by one.
        // After three dots the cycle returns to one.
        b.Aggiorna(Stato(3), t);
        visti << b.TxtStatusBar[1].testo;
    }
    EXPECT_EQ(visti, QStringList({"COM OK.  ", "COM OK.. ", "COM OK...", "COM OK.  "}));

    // Ticks of the 1 ms pump in between leave the text alone.
    const QString ora = b.TxtStatusBar[1].testo;
    // After the loop t is 5·Passo and the last dot changed at 4·Passo. Every 1 ms tick before
    // 5·Passo leaves the text alone.
    for (double d = 1000; d < Passo; d += 1000) {
        b.Aggiorna(Stato(3), t - Passo + d);
        ASSERT_EQ(b.TxtStatusBar[1].testo, ora) << d;
    }
    b.Aggiorna(Stato(3), t);
    EXPECT_EQ(b.TxtStatusBar[1].testo, "COM OK.. ");

    // Coming from any other text, the first dot shows at once.
    b.Aggiorna(Stato(7), t + 1000);
    // This update comes only 1000 µs after the one before, yet one dot shows at once because the
    // text before was "COM INI".
    b.Aggiorna(Stato(3), t + 2000);
    EXPECT_EQ(b.TxtStatusBar[1].testo, "COM OK.  ");
}

TEST(StatoCom, PendingWritesBlinkUpgrade)
{
    struct Caso { const char* nome; void (*imposta)(IngressiStatoCom&); bool inAttesa; };
    const Caso casi[] = {
        {"nothing", [](IngressiStatoCom&) {}, false},
        {"block-3 countdown", [](IngressiStatoCom& i) { i.RitardoScritturaBlk3 = 1.0; }, true},
        {"block-3 countdown rounding to 0", [](IngressiStatoCom& i) { i.RitardoScritturaBlk3 = 0.4; }, false},
        {"table countdown", [](IngressiStatoCom& i) { i.RitardoScritturaTabCorr = 0.6; }, true},
        {"table countdown half rounds to even", [](IngressiStatoCom& i) { i.RitardoScritturaTabCorr = 0.5; },
         false},
        {"block-2 write", [](IngressiStatoCom& i) { i.RichiestaScritturaBlk2 = true; }, true},
        {"block-3 write", [](IngressiStatoCom& i) { i.RichiestaScritturaBlk3 = true; }, true},
        {"block-5 write", [](IngressiStatoCom& i) { i.RichiestaScritturaBlk5 = true; }, true},
        {"configuration load", [](IngressiStatoCom& i) { i.CaricamentoInCorso = true; }, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        BarraStatoCom b;
        IngressiStatoCom in = Stato(1);
        c.imposta(in);
        std::vector<uint32_t> sfondi;
        // Ticks every 1 ms across four animation steps. The box reads "UPGRADE" on every tick
        // while anything is pending.
        for (double t = 0; t < 4 * Passo; t += 1000) {
            b.Aggiorna(in, t);
            EXPECT_EQ(b.TxtStatusBar[0].testo, c.inAttesa ? "UPGRADE" : "");
            // Only changes of colour are recorded, so the result does not depend on how many ticks
            // fall within one step.
            if (sfondi.empty() || sfondi.back() != b.TxtStatusBar[0].sfondo)
                sfondi.push_back(b.TxtStatusBar[0].sfondo);
        }
        // The countdowns count as pending only once they round above zero: 0.4 and 0.5 round to 0,
        // while 0.6 and 1.0 do not.
        if (c.inAttesa) // red at once, then every step: four steps in four periods
            EXPECT_EQ(sfondi, (std::vector<uint32_t>{Rosso, FacciaPulsante, Rosso, FacciaPulsante}));
        else
            EXPECT_EQ(sfondi, std::vector<uint32_t>{FacciaPulsante});
    }
}

TEST(StatoCom, WritesDoneClearTheBoxAtOnce)
{
    BarraStatoCom b;
    IngressiStatoCom in = Stato(1);
    in.RichiestaScritturaBlk3 = true;
    b.Aggiorna(in, 0);
    ASSERT_EQ(b.TxtStatusBar[0].sfondo, Rosso);
    in.RichiestaScritturaBlk3 = false;
    // This update comes 1000 µs later, well inside one blink step, and the box still clears
    // without waiting for the step.
    b.Aggiorna(in, 1000);
    EXPECT_EQ(b.TxtStatusBar[0].testo, "");
    EXPECT_EQ(b.TxtStatusBar[0].sfondo, FacciaPulsante);
}

TEST(StatoCom, SearchShowsThePortTriedAndWhichMenuItemToCheck)
{
    struct Caso { int flag, usb, porta; const char* testo; int voce; };
    const Caso casi[] = {
        {0, 1, 0, "SEARCH COMUNICATION PORT: USB", 0},
        {4, 0, 4, "SEARCH COMUNICATION PORT: COM 4", 4},
        {9, 0, 9, "SEARCH COMUNICATION PORT: COM 9", 9},
        {255, 0, 3, "", -1}, // a fixed port: the menu is left alone
    };
    for (const Caso& c : casi) {
        BarraStatoCom b;
        IngressiStatoCom in = Stato(7);
        in.FlagRicercaCom = c.flag;
        in.UsbCom = c.usb;
        in.ComPort = c.porta;
        // Aggiorna returns the index of the port item to check. A flag of 255 returns -1 and
        // leaves box 0 empty.
        EXPECT_EQ(b.Aggiorna(in, 0), c.voce) << c.flag;
        EXPECT_EQ(b.TxtStatusBar[0].testo, QString::fromLatin1(c.testo)) << c.flag;
    }

    // Writes pending during a search: the search text stays, the box blinks.
    BarraStatoCom b;
    IngressiStatoCom in = Stato(7);
    in.FlagRicercaCom = 2;
    in.ComPort = 2;
    in.RichiestaScritturaBlk2 = true;
    // Red at time 0 and button face one step later: the background blinks behind the search text,
    // which does not change.
    b.Aggiorna(in, 0);
    EXPECT_EQ(b.TxtStatusBar[0].testo, "SEARCH COMUNICATION PORT: COM 2");
    EXPECT_EQ(b.TxtStatusBar[0].sfondo, Rosso);
    b.Aggiorna(in, Passo);
    EXPECT_EQ(b.TxtStatusBar[0].testo, "SEARCH COMUNICATION PORT: COM 2");
    EXPECT_EQ(b.TxtStatusBar[0].sfondo, FacciaPulsante);
}

// While the traffic log is not written box 0 says so and why, after what
// else it shows (the search, a port held elsewhere, pending writes), and the
// menu item to check stays the search's.
TEST(StatoCom, ALogNotWrittenIsSaidAfterWhatElseTheFirstBoxShows)
{
    const QString log = QStringLiteral("Traffic log not written: No space left on device");
    struct Caso { const char* nome; int flag; int occupata; bool scritture; QString testo; int voce; };
    const Caso casi[] = {
        {"alone", 255, 0, false, log, -1},
        {"writes pending", 255, 0, true, QStringLiteral("UPGRADE - ") + log, -1},
        {"a port held elsewhere", 255, 3, false, QStringLiteral("COM3 is in use by another program - ") + log, -1},
        {"a search", 4, 0, false, QStringLiteral("SEARCH COMUNICATION PORT: COM 4 - ") + log, 4},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        BarraStatoCom b;
        IngressiStatoCom in = Stato(1);
        in.FlagRicercaCom = c.flag;
        // The port follows the flag, so the search case reads COM 4. With flag 255 the port value
        // is never shown.
        in.ComPort = c.flag;
        in.PortaOccupata = c.occupata;
        in.RichiestaScritturaBlk3 = c.scritture;
        in.LogNonScritto = QStringLiteral("No space left on device");
        // The log message is joined after the other text with " - ", and the returned item stays
        // the search's own.
        EXPECT_EQ(b.Aggiorna(in, 0), c.voce);
        EXPECT_EQ(b.TxtStatusBar[0].testo, c.testo);
        // Written again: the words go at once.
        in.LogNonScritto.clear();
        // With the reason cleared, the next update drops the log words without waiting for a blink
        // step.
        b.Aggiorna(in, 1000);
        EXPECT_FALSE(b.TxtStatusBar[0].testo.contains(QStringLiteral("Traffic log")));
    }
}

TEST(StatoCom, BoxesShowTextsAndColours)
{
    static int argc = 1;
    static char nome[] = "statocom_test";
    static char* argv[] = {nome, nullptr};
    // The platform must be chosen before QApplication is built. The static pointer ensures the
    // application is built only once, even if the test body runs again.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* a = new QApplication(argc, argv); // lives to the end of the process
    (void)a;

    QStatusBar barra;
    const auto caselle = CreaTxtStatusBar(&barra);
    // Box 1 starts red before any update has been shown.
    EXPECT_EQ(caselle[1]->palette().color(QPalette::Base), QColor(255, 0, 0)); // red until the first run
    caselle[2]->setText("00:01:02");

    BarraStatoCom b;
    IngressiStatoCom in = Stato(7);
    in.RichiestaScritturaBlk3 = true;
    b.Aggiorna(in, 0);
    // Copies each text and colour of the bar into its box. The colour constants show up as the
    // palette's Base and Text colours, for example green as (0, 255, 0).
    MostraBarraStato(b, caselle);
    EXPECT_EQ(caselle[1]->text(), "COM INI");
    EXPECT_EQ(caselle[1]->palette().color(QPalette::Base), QColor(0, 255, 0));
    EXPECT_EQ(caselle[1]->palette().color(QPalette::Text), QColor(0, 0, 0));
    EXPECT_EQ(caselle[0]->text(), "UPGRADE");
    EXPECT_EQ(caselle[0]->palette().color(QPalette::Base), QColor(255, 0, 0));
    // Box 2 is only filled by the test, and showing the bar does not overwrite it.
    EXPECT_EQ(caselle[2]->text(), "00:01:02"); // the time box is not ours

    in.RichiestaScritturaBlk3 = false;
    b.Aggiorna(in, 1000);
    MostraBarraStato(b, caselle);
    EXPECT_EQ(caselle[0]->text(), "");
    // The button-face colour becomes the status bar's own Button colour, so a cleared box matches
    // the bar behind it.
    EXPECT_EQ(caselle[0]->palette().color(QPalette::Base), barra.palette().color(QPalette::Button));
}

} // namespace
