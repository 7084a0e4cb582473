// The main window's timer logic without a window and without a link: the
// scheduler slots, the firmware gate, the pending-write countdowns, and the
// link pump's fresh-connection and offline rules.

#include "core/Codecs.h"
#include "core/CorrectionTable.h"
#include "core/ModelLine.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/FakePortDriver.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/LogicaPrincipale.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Stands in for the window: each hook it overrides is logged with the tick it came in on, so tests
// can check which slots ran and when. TabCorrente hands back `tab`, which steers the
// page-dependent hooks. ApriConfigurazione logs the file and reports `configurazioneCaricata`.
struct VistaProva : VistaPrincipale {
    std::vector<std::pair<int, std::string>> chiamate; // (tick, hook)
    // Set by the fixture's ticks() before each TickTimer2, so a hook logged during the first tick
    // carries 1, not 0.
    int tick = 0;
    // Starts at 4. The slot test sets 1, under which the Modeling page's hooks run and the Map
    // page's do not.
    int tab = 4;
    bool configurazioneCaricata = false;
    std::vector<QString> configurazioni;
    void r(const char* n) { chiamate.emplace_back(tick, n); }
    // Counts how many times the hook named `n` was logged, in any tick.
    int quante(const std::string& n) const
    {
        int k = 0;
        for (auto& c : chiamate)
            k += c.second == n;
        return k;
    }
    // Returns the ticks of every call of hook `n`, in call order, so t[1] - t[0] gives a slot's
    // period.
    std::vector<int> ticks(const std::string& n) const
    {
        std::vector<int> t;
        for (auto& c : chiamate)
            if (c.second == n)
                t.push_back(c.first);
        return t;
    }
    void ElaboraMsgCom() override { r("ElaboraMsgCom"); }
    void CambiaCilindri() override { r("CambiaCilindri"); }
    void AbilitaIniettoriCilindri() override { r("AbilitaIniettoriCilindri"); }
    void AggiornaMatriceMod(bool) override { r("AggiornaMatriceMod"); }
    void VisualizzaRpm() override { r("VisualizzaRpm"); }
    void VisualizzaLambda() override { r("VisualizzaLambda"); }
    void VisualizzaPuntoInjTimeMod() override { r("VisualizzaPuntoInjTimeMod"); }
    void VisualizzaPuntoInjTimeMap() override { r("VisualizzaPuntoInjTimeMap"); }
    void AggiornaIndicatoriStato() override { r("AggiornaIndicatoriStato"); }
    void VisualizzaTemperature() override { r("VisualizzaTemperature"); }
    void CaricaErroriEcu() override { r("CaricaErroriEcu"); }
    void PlottaCurvaMod() override { r("PlottaCurvaMod"); }
    void AggiornaMappa(bool) override { r("AggiornaMappa"); }
    void Scarica() override { r("Scarica"); }
    void RichiediRilascioSlave() override { r("RichiediRilascioSlave"); }
    int TabCorrente() override { return tab; }
    // The file is logged even when loading fails, so a retried queue shows up as repeated entries.
    bool ApriConfigurazione(const QString& f) override
    {
        configurazioni.push_back(f);
        return configurazioneCaricata;
    }
};

// Every global the logic reads, put back to the state of a loaded window.
struct LogicaSenzaLink : ::testing::Test {
    VirtualTime tempo;
    FakePorts porte; // no port exists: the pump never reaches a real device
    // Records the message boxes the logic shows; the firmware gate test reads the one it raises.
    RecordingMessages boxes;
    ClsComm comm;
    VistaProva vista;
    LogicaPrincipale logica{vista};
    // Every frame the send stubs receive, in order; comandi() counts commands in it.
    std::vector<QByteArray> inviati;
    // What both stubs return for every request; true makes every send succeed at once.
    bool esitoInvio = true;

    // Also called again by the looping tests, so each case starts from cleared requests and fresh
    // stubs.
    void SetUp() override
    {
        ObjComm = &comm;
        comm.ComState = ComPronto;
        comm.RichiediIndVar = true;
        FirmwareVerificato = false;
        RichiestaUscita = RichiestaOffline = ModoOffline = false;
        AggiornamentoForzato = false;
        // Only write, point and state requests are cleared here; read requests are not, so tests
        // that want the fresh connection out of the way call lettureServite().
        for (bool* f : {&RichiestaScritturaBlk2, &RichiestaScritturaBlk3, &RichiestaScritturaBlk5,
                        &RichiestaCambioStatoEcu, &RichiestaPuntiBnz, &RichiestaPuntiGas,
                        &RichiestaCancPuntiBnz, &RichiestaCancPuntiGas})
            *f = false;
        RitardoScritturaBlk2 = RitardoScritturaBlk3 = RitardoScritturaBlk5 = 0;
        RitardoScritturaTabCorr = RitardoLetturaPunti = 0;
        RichiestaCommutazione = 0;
        EcuTenutaInSlave = false;
        StatoProceduraBlocco2 = 0;
        ModoInjRichiesta = 0;
        ModoInjTarget = -1;
        FileConfigInAttesa.clear();
        Blocco3Cambiato = false;
        AzzeraRichiesteScrittura();
        ImpostaDefaultRecord();
        logica.StatoIniziale();
        // Requests go nowhere: they are recorded and answered at once.
        ImpostaFunzioneInvio([this](ClsComm&, const QByteArray& f) {
            inviati.push_back(f);
            return esitoInvio;
        });
        // The table read is stubbed too, logging a fixed frame so it is counted like any other
        // request.
        ImpostaFunzioneLetturaTabella([this](ClsComm&) {
            inviati.push_back(QByteArray("\x41\x02\x04\x00", 4));
            return esitoInvio;
        });
    }
    // The stubs capture `this`, so they are removed before the fixture goes away.
    void TearDown() override
    {
        ImpostaFunzioneInvio({});
        ImpostaFunzioneLetturaTabella({});
        ObjComm = nullptr;
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            ++vista.tick;
            logica.TickTimer2();
        }
    }
    // A frame counts for `cmd` when its byte at index 3 equals it; frames of three bytes or fewer
    // are skipped.
    int comandi(uint8_t cmd) const
    {
        int k = 0;
        for (const QByteArray& f : inviati)
            k += f.size() > 3 && uint8_t(f[3]) == cmd;
        return k;
    }
    // All first reads served, so the completion of a fresh connection is out
    // of the way.
    void lettureServite()
    {
        // Clears the first-read requests and LetturaIniziale, so the fresh-connection completion
        // never runs in the test.
        RichiestaLetturaBlk2 = RichiestaLetturaBlk3 = RichiestaLetturaBlk5 = false;
        RichiestaLetturaTabCorr = RichiestaLetturaDatiCollaudo = false;
        LetturaIniziale = false;
    }
};

// With no firmware file to check, one tick raises RichiestaUscita and shows a single box titled
// with the firmware caption, which starts with the path. Scarica and ElaboraMsgCom run once each,
// and nothing is sent.
TEST_F(LogicaSenzaLink, GateHoldsEverySlotUntilTheFirmwareIsAccepted)
{
    PathFirmwareDefault = fixturePath("none.frh"); // missing: the check ends the program
    ticks(1);
    EXPECT_TRUE(RichiestaUscita);
    EXPECT_EQ(vista.quante("Scarica"), 1);
    EXPECT_EQ(vista.quante("ElaboraMsgCom"), 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, " Firmware ");
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(PathFirmwareDefault + " \r\n"));
    // These start values fit the first runs in the slot test: counter 3 gives slot 0 its first run
    // at tick 4, counter 101 gives slot 5 its first run at tick 102.
    EXPECT_EQ(ContatoreTimer2[0], 3); // nothing moved
    EXPECT_EQ(ContatoreTimer2[5], 101);
    EXPECT_TRUE(inviati.empty());
}

// 1100 ticks are enough for two runs of the slowest slot: 102 and 102 + 504 = 606.
TEST_F(LogicaSenzaLink, SlotsRunFromTheirFirstTickAtTheirPeriods)
{
    FirmwareVerificato = true;
    lettureServite();
    vista.tab = 1;
    ticks(1100);
    struct Caso { const char* hook; int primo; int periodo; };
    const Caso casi[] = {
        {"VisualizzaRpm", 4, 2},             // slot 0
        {"VisualizzaLambda", 8, 5},          // slot 1
        {"VisualizzaPuntoInjTimeMod", 8, 5}, // slot 1, Modeling page
        {"AggiornaIndicatoriStato", 24, 24}, // slot 3
        {"VisualizzaTemperature", 54, 54},   // slot 4
        {"PlottaCurvaMod", 54, 54},          // slot 4, Modeling page
        {"CaricaErroriEcu", 102, 504},       // slot 5
    };
    for (const Caso& c : casi) {
        const auto t = vista.ticks(c.hook);
        // At least two runs are needed before t[1] - t[0] means a period.
        ASSERT_GE(t.size(), 2u) << c.hook;
        EXPECT_EQ(t[0], c.primo) << c.hook;
        EXPECT_EQ(t[1] - t[0], c.periodo) << c.hook;
    }
    // Page 1 was chosen, so the Map page's hooks must not run at all.
    EXPECT_EQ(vista.quante("VisualizzaPuntoInjTimeMap"), 0);
    EXPECT_EQ(vista.quante("AggiornaMappa"), 0);
    // The variable-index table is not asked for once it has arrived.
    EXPECT_EQ(comandi(CMD_GET_ADR_VAR), 0);
}

// With the table missing, slot 5 asks for it at tick 102 and again at tick 606. Ticks 1–101 send
// none, tick 102 sends one, and 504 more ticks send the second.
TEST_F(LogicaSenzaLink, VariableIndexTableIsAskedForInTheSlowestSlotUntilItArrives)
{
    FirmwareVerificato = true;
    lettureServite();
    comm.RichiediIndVar = false;
    ticks(101);
    EXPECT_EQ(comandi(CMD_GET_ADR_VAR), 0);
    ticks(1);
    EXPECT_EQ(comandi(CMD_GET_ADR_VAR), 1);
    ticks(504);
    EXPECT_EQ(comandi(CMD_GET_ADR_VAR), 2);
}

// The first reads are left pending here. Three ticks are too few for the completion hooks. Forty
// more let slot 0 serve the reads one per run, after which CambiaCilindri, AggiornaMatriceMod and
// AbilitaIniettoriCilindri each run exactly once.
TEST_F(LogicaSenzaLink, FreshConnectionCompletesOnceAfterTheFirstReads)
{
    FirmwareVerificato = true;
    ticks(3);
    EXPECT_EQ(vista.quante("CambiaCilindri"), 0);
    // The request scheduler serves the first reads (one per run of slot 0).
    ticks(40);
    EXPECT_FALSE(LetturaIniziale);
    EXPECT_FALSE(ConnessioneInCorso);
    EXPECT_EQ(vista.quante("CambiaCilindri"), 1);
    EXPECT_EQ(vista.quante("AggiornaMatriceMod"), 1);
    EXPECT_EQ(vista.quante("AbilitaIniettoriCilindri"), 1);
    for (uint8_t c : {CMD_READ_MEM2, CMD_READ_MEM3, CMD_READ_MEM5, CMD_READ_DCOL_FL})
        EXPECT_GE(comandi(c), 1) << int(c);
}

TEST_F(LogicaSenzaLink, BlockWriteCountdowns)
{
    // Block 3 armed with 1.0: raised at the first run of slot 1 (tick 8);
    // armed with 4.0: at its fourth run (tick 23).
    for (double arma : {1.0, 4.0}) {
        // The fixture's SetUp already ran once; it is called again so the second value starts from
        // the same cleared state.
        SetUp();
        FirmwareVerificato = true;
        lettureServite();
        RitardoScritturaBlk3 = arma;
        int alzato = 0;
        // Stops at the first tick that raises the request; `alzato` stays 0 if none does within
        // 40. With 4.0 the flag rises on slot 1's fourth run: 8 + 3 × 5 = 23.
        for (int t = 1; t <= 40 && !alzato; ++t) {
            ticks(1);
            if (RichiestaScritturaBlk3)
                alzato = t;
        }
        EXPECT_EQ(alzato, arma == 1.0 ? 8 : 23) << arma;
    }
}

// With version 132 the block 5 countdown stays at 1.0 and no block 5 read or write goes out. With
// 133 the countdown runs out within 60 ticks and both frames are sent.
TEST_F(LogicaSenzaLink, BlockFiveFollowsTheFirmwareVersion)
{
    for (int versione : {132, 133}) {
        SetUp();
        FirmwareVerificato = true;
        lettureServite();
        comm.FirmwareEcu = QStringLiteral("0%115032010 TQL16 VESKAR 6W4410").arg(versione);
        // Checks that the identity text parses back to the version inserted, so the case tests
        // what it means to.
        ASSERT_EQ(comm.FirmwareEcuVersNum(), versione);
        RitardoScritturaBlk5 = 1.0;
        ticks(60);
        const bool nuovo = versione > 132;
        EXPECT_EQ(RitardoScritturaBlk5, nuovo ? 0.0 : 1.0) << versione;
        EXPECT_EQ(comandi(CMD_READ_MEM5) > 0, nuovo) << versione;
        EXPECT_EQ(comandi(CMD_WRT_MEM5) > 0, nuovo) << versione;
    }
}

// A queued file is tried at tick 8 and, while loading fails, kept with CaricamentoInCorso raised.
// Five ticks later, at tick 13, it is tried again; this time it loads, and the queue and the flag
// are cleared.
TEST_F(LogicaSenzaLink, QueuedConfigurationIsRetriedUntilItLoads)
{
    FirmwareVerificato = true;
    lettureServite();
    FileConfigInAttesa = QStringLiteral("a.par");
    ticks(8);
    EXPECT_EQ(vista.configurazioni.size(), 1u);
    EXPECT_TRUE(logica.CaricamentoInCorso);
    vista.configurazioneCaricata = true;
    ticks(5);
    EXPECT_EQ(vista.configurazioni.size(), 2u);
    EXPECT_TRUE(FileConfigInAttesa.isEmpty());
    EXPECT_FALSE(logica.CaricamentoInCorso);
}

// While Timer2Occupato is set, a tick is dropped whole: not even the exit check runs. The first
// tick after it clears runs Scarica once.
TEST_F(LogicaSenzaLink, TickArrivingWhileTheHandlerRunsIsDropped)
{
    FirmwareVerificato = true;
    lettureServite();
    logica.Timer2Occupato = true;
    RichiestaUscita = true;
    ticks(10);
    EXPECT_TRUE(vista.chiamate.empty()); // not even the exit check
    logica.Timer2Occupato = false;
    ticks(1);
    EXPECT_EQ(vista.quante("Scarica"), 1);
}

// ------------------------------------------------------------------ Timer1

TEST_F(LogicaSenzaLink, ClosedLinkRearmsTheReadsButKeepsPendingWrites)
{
    // A closed link seen by TickTimer1 withdraws the firmware acceptance and ModelloDallaEcu. It
    // raises the first reads again (blocks 2 and 3, the table, the test data) and marks a fresh
    // connection. The block 3 write and the 2.0 table countdown are left as they were.
    FirmwareVerificato = true;
    lettureServite();
    comm.ComState = ComChiuso;
    RichiestaScritturaBlk3 = true;
    RitardoScritturaTabCorr = 2.0;
    ModelloDallaEcu = true;
    logica.TickTimer1();
    EXPECT_FALSE(FirmwareVerificato);
    // A pending block write waits for the block's read: the ECU found next
    // decides whether the write may reach it.
    EXPECT_TRUE(RichiestaScritturaBlk3);
    EXPECT_TRUE(RichiestaLetturaBlk3);
    EXPECT_TRUE(RichiestaLetturaBlk2);
    // The table is read also with a model-line write pending: the ECU found
    // next decides whether that write may reach it.
    EXPECT_TRUE(RichiestaLetturaTabCorr);
    EXPECT_FALSE(ModelloDallaEcu);
    EXPECT_TRUE(LetturaIniziale && ConnessioneInCorso && RichiestaLetturaDatiCollaudo);
    EXPECT_EQ(RitardoScritturaTabCorr, 2.0);
}

// Stopping the link also zeroes the watchdog send count, withdraws the firmware acceptance and
// raises the block 1 and sample-point reads. It clears the request and sets slot 5's counter to
// 103 instead of the start value 101.
TEST_F(LogicaSenzaLink, OfflineRequestStopsTheLink)
{
    FirmwareVerificato = true;
    RichiestaOffline = true;
    comm.SetNumWDogSend(3);
    logica.TickTimer1();
    EXPECT_EQ(comm.ComState, ComFermo);
    EXPECT_TRUE(ModoOffline);
    EXPECT_FALSE(RichiestaOffline);
    EXPECT_FALSE(FirmwareVerificato);
    EXPECT_EQ(comm.NumWDogSend(), 0);
    EXPECT_TRUE(RichiestaLetturaBlk1 && RichiestaPuntiGas && RichiestaPuntiBnz);
    EXPECT_EQ(ContatoreTimer2[5], 103);
}

// While StatoProceduraBlocco2 is 2 the request is kept and the link runs on; the first tick after
// it returns to 0 stops the link.
TEST_F(LogicaSenzaLink, OfflineWaitsWhileOurProcedureHoldsTheEcuInSlave)
{
    RichiestaOffline = true;
    StatoProceduraBlocco2 = 2;
    logica.TickTimer1();
    EXPECT_NE(comm.ComState, ComFermo);
    EXPECT_TRUE(RichiestaOffline);
    EXPECT_FALSE(ModoOffline);
    StatoProceduraBlocco2 = 0; // the procedure put the ECU back in RUN
    logica.TickTimer1();
    EXPECT_EQ(comm.ComState, ComFermo);
}

// The pump only asks the window, through RichiediRilascioSlave, and sends nothing. The window's
// RilasciaSlave, run with the link ready, sends the RUN frame and clears EcuTenutaInSlave; the
// next tick then goes offline.
TEST_F(LogicaSenzaLink, OfflineSendsRunFirstForAProcedureHoldingSlave)
{
    RichiestaOffline = true;
    EcuTenutaInSlave = true;
    logica.TickTimer1();
    EXPECT_EQ(vista.quante("RichiediRilascioSlave"), 1);
    EXPECT_TRUE(RichiestaOffline);
    EXPECT_FALSE(ModoOffline);
    EXPECT_TRUE(inviati.empty()); // the pump itself sends nothing
    comm.ComState = ComPronto;
    logica.RilasciaSlave(); // what the window runs outside the pump
    ASSERT_EQ(inviati.size(), 1u);
    EXPECT_EQ(inviati[0].toHex().toUpper(), MsgSetEcuRun);
    EXPECT_FALSE(EcuTenutaInSlave);
    logica.TickTimer1();
    EXPECT_EQ(comm.ComState, ComFermo);
    EXPECT_TRUE(ModoOffline);
}

// With the link stopped, each edit lands in the current copies on one tick: armed by a countdown,
// left by a failed write, or fields set with nothing armed. The pending copies return to empty,
// countdowns and requests are cleared, and no frame is sent.
TEST_F(LogicaSenzaLink, OfflineEditsReachTheCurrentCopies)
{
    comm.ComState = ComFermo;
    struct Caso {
        const char* nome;
        std::function<void()> modifica;
        std::function<bool()> applicata;
        bool attesa;
    };
    const Caso casi[] = {
        {"block 3, armed 1.0", [] { Blk3DaScrivere.SwtchTemp = 35; RitardoScritturaBlk3 = 1.0; },
         [] { return Blk3.SwtchTemp == 35; }, true},
        {"gas offset, armed 4.0", [] { Blk3DaScrivere.OffsetGasInj[2] = 1.5; RitardoScritturaBlk3 = 4.0; },
         [] { return Blk3.OffsetGasInj[2] == 1.5; }, true},
        {"cylinder choice", [] {
             Blk3DaScrivere.Cilindri = 3;
             for (int i = 3; i < 8; ++i)
                 Blk3DaScrivere.ModoInj[i] = 0;
             ModoInjTarget = 3; InjRichiesto = 3; ModoInjRichiesta = 2;
         },
         [] { return Blk3.Cilindri == 3 && Blk3.ModoInj[3] == 0 && Blk3.ModoInj[0] == 1; }, true},
        {"block 2, armed 1.0", [] { Blk2DaScrivere.AbilCompRpm = 1; RitardoScritturaBlk2 = 1.0; },
         [] { return Blk2.AbilCompRpm == 1; }, true},
        {"block 5, armed 1.0", [] { Blk5DaScrivere.SwtchSeq = 4; RitardoScritturaBlk5 = 1.0; },
         [] { return Blk5.SwtchSeq == 4; }, true},
        {"the Map page's band", [] {
             Blk5DaScrivere.GiriMappaturaMin = 3200;
             Blk5DaScrivere.GiriMappaturaMax = 3700;
             RitardoScritturaBlk5 = 1.0;
         },
         [] { return Blk5.GiriMappaturaMin == 3200 && Blk5.GiriMappaturaMax == 3700; }, true},
        {"block 3, its write failed before the link stopped",
         [] { Blk3DaScrivere.SwtchTemp = 35; RichiestaScritturaBlk3 = RichiestaLetturaBlk3 = true; },
         [] { return Blk3.SwtchTemp == 35; }, true},
        {"block 5, its write failed before the link stopped",
         [] { Blk5DaScrivere.DefTimeSovra = 15; RichiestaScritturaBlk5 = true; },
         [] { return Blk5.DefTimeSovra == 15; }, true},
        {"block 2, its fields alone set", [] { Blk2DaScrivere.AbilCompRpm = 1; },
         [] { return Blk2.AbilCompRpm == 1; }, true},
    };
    // Each case starts from the default records with every write request cleared, so no case sees
    // another's edit.
    for (const Caso& c : casi) {
        ImpostaDefaultRecord();
        AzzeraRichiesteScrittura();
        c.modifica();
        logica.TickTimer1();
        EXPECT_EQ(c.applicata(), c.attesa) << c.nome;
        EXPECT_TRUE(Blk2DaScrivere == DaScrivereVuoto2()) << c.nome;
        EXPECT_TRUE(Blk3DaScrivere == DaScrivereVuoto3()) << c.nome;
        EXPECT_TRUE(Blk5DaScrivere == DaScrivereVuoto5()) << c.nome;
        EXPECT_EQ(RitardoScritturaBlk3, 0.0) << c.nome;
        EXPECT_FALSE(RichiestaScritturaBlk3 || RichiestaScritturaBlk5) << c.nome;
        EXPECT_EQ(ModoInjRichiesta, 0) << c.nome;
        EXPECT_EQ(comm.ComState, ComFermo) << c.nome;
    }
    // Across every case nothing was sent, which the stopped link requires.
    EXPECT_TRUE(inviati.empty());
}

// The correction table is rebuilt on the spot from the model line, with no write sent. The 2.0 and
// 10.0 countdowns both end at 0.
TEST_F(LogicaSenzaLink, OfflineModelLineRebuildsTheTableLocally)
{
    // An edit armed now, or one whose write waits to be tried again.
    for (double ritardo : {2.0, 10.0}) {
        SCOPED_TRACE(ritardo);
        comm.ComState = ComFermo;
        vista.configurazioni.clear();
        // Zeroed so a table left by the previous case does not carry over into the comparison.
        TabCorrezione.fill(0);
        LineaMod.Alfa = 1.0f;
        LineaMod.XBase = XBaseFabbrica;
        CalcolaLineaMod();
        RitardoScritturaTabCorr = ritardo;
        FileConfigInAttesa = QStringLiteral("x.par");
        logica.TickTimer1();
        // The expected table is computed here from the same model line, with CalcolaCorrezione.
        TabellaCorrezione attesa{};
        CalcolaCorrezione(attesa, LineaMod);
        EXPECT_EQ(TabCorrezione, attesa);
        EXPECT_EQ(RitardoScritturaTabCorr, 0.0);
        // The queued file is loaded once and dropped even though it failed.
        EXPECT_EQ(vista.configurazioni.size(), 1u);
        // ApriConfigurazione reports failure here (configurazioneCaricata is false), yet the file
        // is tried once and the queue is emptied.
        EXPECT_TRUE(FileConfigInAttesa.isEmpty());
    }
    EXPECT_TRUE(inviati.empty());
}

} // namespace
