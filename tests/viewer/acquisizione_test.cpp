// Live acquisition on the virtual clock against the simulated ECU: one
// request per tick, the re-entry guard, the sweep restarts, the ECU that stops
// answering, the busy indicator.

#include "core/Records.h"
#include "core/ScaleSettings.h"
#include "link/BancoLink.h"
#include "link/Frames.h"
#include "viewer/AcquisizioneView.h"
#include "viewer/TracceView.h"
#include "viewer/SvegliaManuale.h"

#include <gtest/gtest.h>

namespace {

// Wires AcquisizioneLive to the simulated bench. Requests go to the bench ECU, drawing goes to the
// trace image, and indicator and block-2 calls only record. The manual wake-up means a tick runs
// only when a test calls Timer1_Timer.
struct Acquisizione : ::testing::Test {
    BancoLink banco;
    CampioniView campioni;
    CanaliView canali;
    ImmagineTracce img;
    // The drawing callback reads this field through this at each tick, so a test can change it
    // after SetUp, as the fast-link test does.
    double secondiDivisione = 5.0;
    // The pointer does not own the wake-up, which the acquisition owns after the move at
    // construction. Tests use it to read the delays that were asked for.
    SvegliaManuale* sveglia = nullptr;
    std::unique_ptr<AcquisizioneLive> acq;
    int richieste = 0, blocchi2 = 0;
    // Each mostraCaricamento call is appended as (shown, text), so tests check the last entry.
    std::vector<std::pair<bool, QString>> indicatore;

    void SetUp() override
    {
        ImpostaDefaultConfigScale();
        ASSERT_TRUE(banco.connetti());
        AzioniAcquisizione a;
        // WDogPresente set true is what makes the acquisition treat the ECU as absent.
        a.ecuAssente = [this] { return banco.comm.WDogPresente; };
        a.richiediDati = [this] {
            // This counts requests on the acquisition's side, apart from the ECU's own count. It
            // can then show that nothing was even attempted.
            ++richieste;
            return InviaAttendi(banco.comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM1, {}));
        };
        a.datiCorrenti = [] { return DatiRT; };
        a.disegnaCampione = [this](int32_t& n) { DisegnaUltimoCampione(campioni, n, canali, secondiDivisione, img); };
        a.mostraCaricamento = [this](bool m, const QString& t) { indicatore.emplace_back(m, t); };
        a.scriviBlocco2 = [this] { ++blocchi2; };
        a.testoAttesa = [] { return QStringLiteral("NO COMMUNICATION"); };
        auto s = std::make_unique<SvegliaManuale>();
        // The raw pointer is taken before the unique_ptr is moved into the acquisition.
        sveglia = s.get();
        acq = std::make_unique<AcquisizioneLive>(campioni, std::move(a), std::move(s));
        // Starting already stores sample zero, so the counters are zeroed afterwards. Each test
        // then counts only what its own ticks do.
        acq->AvviaAcquisizione();
        acq->Abilita(true);
        banco.ecu.azzeraConteggi();
        richieste = 0;
    }
};

TEST_F(Acquisizione, OneRequestPerAnsweredTick)
{
    for (int i = 1; i <= 5; ++i) {
        // DatiRT is cleared so the TimeMs check proves the tick itself filled it.
        DatiRT = DatiRealTime{};
        EXPECT_TRUE(acq->Timer1_Timer());
        EXPECT_EQ(banco.ecu.richieste(CMD_READ_MEM1), i);
        EXPECT_EQ(campioni.NumeroCampioni, i);
        EXPECT_GT(DatiRT.TimeMs, 0);
        // Sample zero came from AvviaAcquisizione, so tick i writes element i; after the third
        // tick NumeroCampioni is 3.
        EXPECT_EQ(campioni.BufferCampioni[size_t(i)], DatiRT);
        EXPECT_EQ(sveglia->ritardi.back(), 0.0) << "the next tick is due at once";
    }
    EXPECT_LT(campioni.BufferCampioni[1].TimeMs, campioni.BufferCampioni[2].TimeMs);
}

TEST_F(Acquisizione, TickDuringAWaitDoesNothing)
{
    int rientri = 0;
    // aOgniPasso runs at each bench step while the request waits. A tick from there must hit the
    // TimerInCorso guard: it returns false and sends nothing.
    banco.aOgniPasso = [&] {
        if (acq->TimerInCorso) {
            EXPECT_FALSE(acq->Timer1_Timer());
            ++rientri;
        }
    };
    EXPECT_TRUE(acq->Timer1_Timer());
    banco.aOgniPasso = nullptr;
    EXPECT_GT(rientri, 0);
    EXPECT_EQ(richieste, 1);
    EXPECT_EQ(banco.ecu.richieste(CMD_READ_MEM1), 1);
    EXPECT_EQ(campioni.NumeroCampioni, 1);
}

TEST_F(Acquisizione, RestartDuringTheWaitPutsTheSampleInElementZero)
{
    ASSERT_TRUE(acq->Timer1_Timer());
    ASSERT_TRUE(acq->Timer1_Timer());
    // After RiavviaSweep, NumeroCampioni is -1, and the check against -1 restarts only once. The
    // reply that arrives then lands in element 0, and element 1 is cleared.
    banco.aOgniPasso = [&] {
        if (acq->TimerInCorso && campioni.NumeroCampioni != -1)
            campioni.RiavviaSweep();
    };
    EXPECT_TRUE(acq->Timer1_Timer());
    banco.aOgniPasso = nullptr;
    EXPECT_EQ(campioni.NumeroCampioni, 0);
    EXPECT_EQ(campioni.BufferCampioni[0], DatiRT);
    EXPECT_EQ(campioni.BufferCampioni[1], DatiRealTime{});
    EXPECT_EQ(campioni.BufferCampioni.size(), size_t(UltimoIndiceLive) + 1);
}

TEST_F(Acquisizione, FastLinkRestartsTheSweepAtTheBufferEnd)
{
    // With instant replies, samples come far faster than the screen fills. The buffer end at
    // UltimoIndiceLive is therefore what forces the restart.
    secondiDivisione = 20; // 121.6 s a sweep: far more than 2401 fast samples
    banco.comm.Idle_usec = 0; // the ECU answers at once
    int32_t prima = campioni.NumeroCampioni;
    int ripartenze = 0;
    // 2500 ticks exceed the buffer once, so exactly one restart is expected.
    for (int i = 0; i < 2500; ++i) {
        ASSERT_TRUE(acq->Timer1_Timer()) << i;
        // The restart comes right after index UltimoIndiceLive - 1. The X position shows it was
        // not the right edge that caused it.
        if (campioni.NumeroCampioni == -1) {
            EXPECT_EQ(prima, UltimoIndiceLive - 1) << i;
            EXPECT_LT(campioni.XUltimoCampione, LarghezzaTracce) << "before the right edge";
            ++ripartenze;
        }
        // The tick after a restart stores element 0.
        if (prima == -1) {
            EXPECT_EQ(campioni.NumeroCampioni, 0);
        }
        prima = campioni.NumeroCampioni;
    }
    EXPECT_EQ(ripartenze, 1);
    EXPECT_EQ(campioni.BufferCampioni.size(), size_t(UltimoIndiceLive) + 1);
}

TEST_F(Acquisizione, WorkPendingAtTheTickRunsBeforeTheRequestNotBetweenItsBytes)
{
    // A slow handler already waiting when the tick starts (the window's
    // first paint on a busy machine): run between two request bytes it would
    // make the ECU drop the request and the link wait out its reply time.
    bool pendente = true;
    // The first bench step moves the virtual clock by twice the ECU's longest allowed pause,
    // standing in for the slow pending handler.
    banco.aOgniPasso = [&] {
        if (pendente) {
            pendente = false;
            banco.tempo.clock.advance(2 * banco.ecu.pausaMassimaUs);
        }
    };
    const double inizio = TempoMicrosecondi();
    EXPECT_TRUE(acq->Timer1_Timer());
    banco.aOgniPasso = nullptr;
    EXPECT_FALSE(pendente);
    // No interrupted request means the delay ran before the first byte went out.
    EXPECT_EQ(banco.ecu.richiesteInterrotte(), 0);
    EXPECT_EQ(banco.ecu.richieste(CMD_READ_MEM1), 1);
    // The elapsed time is the injected delay plus under a second; a dropped request would add a
    // full reply wait.
    EXPECT_LT(TempoMicrosecondi() - inizio, 2 * banco.ecu.pausaMassimaUs + 1e6) << "no reply wait lost";
}

TEST_F(Acquisizione, EcuNotAnsweringSendsNothingAndStillSwitchesTheFuel)
{
    // With the ECU reported absent, the two block-2 requests collapse into one write. The flag is
    // cleared even though no data request is sent.
    banco.comm.WDogPresente = true;
    banco.pompa = false;
    acq->RichiediScriviBlocco2();
    acq->RichiediScriviBlocco2();
    EXPECT_FALSE(acq->Timer1_Timer());
    EXPECT_EQ(richieste, 0);
    EXPECT_EQ(blocchi2, 1);
    EXPECT_FALSE(acq->RichiestaScriviBlocco2);
    ASSERT_FALSE(indicatore.empty());
    EXPECT_EQ(indicatore.back(), std::make_pair(true, QStringLiteral("NO COMMUNICATION")));
    // While waiting, the next tick is AttesaSenzaRisposta_us away instead of 0.
    EXPECT_EQ(sveglia->ritardi.back(), AttesaSenzaRisposta_us) << "no tick every millisecond while waiting";
    EXPECT_EQ(campioni.NumeroCampioni, 0);

    // Once the ECU answers again, the indicator is hidden and block 2 is not written again,
    // because its flag was already cleared.
    banco.comm.WDogPresente = false;
    banco.pompa = true;
    EXPECT_TRUE(acq->Timer1_Timer());
    EXPECT_EQ(indicatore.back().first, false);
    EXPECT_EQ(blocchi2, 1);
}

TEST_F(Acquisizione, CablePulledAndPluggedBackResumesTheRecording)
{
    ASSERT_TRUE(acq->Timer1_Timer());
    // Emptying suCom detaches the ECU from every bench port, so each request fails and stores
    // nothing.
    banco.suCom.clear();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(acq->Timer1_Timer());
    EXPECT_EQ(campioni.NumeroCampioni, 1) << "a failed request stores nothing";
    // The ECU is reattached at port 1, and finoA repeats ticks until one succeeds within the given
    // limit. The resumed sample goes to index 2.
    banco.suCom[1] = &banco.ecu;
    ASSERT_TRUE(banco.finoA([&] { return acq->Timer1_Timer(); }, 30'000'000));
    EXPECT_EQ(campioni.NumeroCampioni, 2);
}

TEST_F(Acquisizione, UnansweredFirstRequestStillGivesSampleZero)
{
    banco.suCom.clear();
    // Giri 1234 and TimeMs 777 are markers: with no ECU, starting still copies the current DatiRT
    // into element 0.
    DatiRT = DatiRealTime{};
    DatiRT.Giri = 1234;
    DatiRT.TimeMs = 777;
    acq->AvviaAcquisizione();
    EXPECT_EQ(campioni.NumeroCampioni, 0);
    EXPECT_EQ(campioni.BufferCampioni[0], DatiRT);
    EXPECT_EQ(campioni.BufferCampioni[0].Giri, 1234);
}

TEST(IndicatoreCaricamento, KeepsItsFirstTextAndMovesEvery250ms)
{
    // The indicator reads the virtual clock. It returns true when it redraws, and the bar grows by
    // 120 at most once every 250 ms: 100 ms gives false, 251 ms gives true and 240.
    VirtualTime vt;
    IndicatoreCaricamento i;
    EXPECT_TRUE(i.MostraCaricamento(true, QStringLiteral("LOADING")));
    EXPECT_TRUE(i.visibile);
    EXPECT_EQ(i.larghezzaBarra, 120);
    vt.clock.advance(100'000);
    EXPECT_FALSE(i.MostraCaricamento(true, QStringLiteral("SAVING")));
    EXPECT_EQ(i.larghezzaBarra, 120);
    vt.clock.advance(151'000);
    EXPECT_TRUE(i.MostraCaricamento(true, QStringLiteral("SAVING")));
    // While shown, the first text is kept, so SAVING is ignored.
    EXPECT_EQ(i.testo, "LOADING");
    EXPECT_EQ(i.larghezzaBarra, 240);
    // Hiding keeps the deadline: a show right after it shows nothing yet.
    EXPECT_TRUE(i.MostraCaricamento(false, QString()));
    EXPECT_FALSE(i.visibile);
    EXPECT_EQ(i.larghezzaBarra, 0);
    EXPECT_FALSE(i.MostraCaricamento(true, QStringLiteral("SAVING")));
    EXPECT_FALSE(i.visibile);
    vt.clock.advance(250'001);
    EXPECT_TRUE(i.MostraCaricamento(true, QStringLiteral("SAVING")));
    EXPECT_EQ(i.testo, "SAVING");
    // The bar starts again when it reaches the label's width.
    for (int n = 0; n < 40; ++n) {
        vt.clock.advance(250'001);
        i.MostraCaricamento(true, QString());
        EXPECT_LT(i.larghezzaBarra, IndicatoreCaricamento::LarghezzaEtichetta - 105);
    }
}

} // namespace
