// The automatic calibration on the virtual clock against the simulated ECU:
// the tick's gate and hold, the buttons, pause and abort, the stop with its
// restore, the accept, the result messages, and the release of the SLAVE.

#include "core/Calibration.h"
#include "core/Codecs.h"
#include "core/CorrectionTable.h"
#include "core/ModelLine.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/Scheduler.h"
#include "core/StatoProgramma.h"
#include "core/TypeTables.h"
#include "link/BancoLink.h"
#include "link/Frames.h"
#include "mainwindow/LogicaPrincipale.h"
#include "mapmodel/EditorModello.h"
#include "mapmodel/GraficoModello.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct VistaProva : VistaTaratura {
    bool timer = false;
    bool caricamento = false;
    int tipo = 0;
    int mostrati = 0;
    void SchermoCambiato() override { ++mostrati; }
    void AttivaTimer(bool a) override { timer = a; }
    int LarghezzaBarraPasso() override { return 3000; }
    bool CaricamentoInCorso() override { return caricamento; }
    int IndiceTipoIniettore() override { return tipo; }
};

struct Taratura : ::testing::Test {
    BancoLink banco;
    VistaProva vista;
    std::array<double, 17> storico{};
    std::unique_ptr<LogicaTaratura> tara;
    double ultimaLettura = -1;
    double prossimoTick = 0;

    void SetUp() override
    {
        ObjComm = &banco.comm;
        ASSERT_TRUE(banco.connetti());
        banco.comm.FirmwareEcu = QStringLiteral("013315032009 TQL16 VESKAR 6W4410");
        FirmwareVerificato = true;
        ParametriTaratura = ParametriTaraturaDefault();
        TabTipoInj = {TipoInj{QStringLiteral("Prova"), 1, 0, 0, 0, 8.0, 0.0, QString()}};
        AzzeraRichiesteScrittura();
        RitardoScritturaTabCorr = 0;
        EcuTenutaInSlave = false;
        StatoTaratura = 0;
        DisponiMatriceModDefault(LineaMod);
        TabCorrezione.fill(0);
        TabCorrezioneEcu.fill(0);
        TInjRifMin = OffsetFineMin = 0;
        ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 2));
        ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 3));
        ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 5));
        ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 1));
        // The main window's refresh: the mean petrol time of every fresh
        // live-data decode goes into the history.
        banco.aOgniPasso = [this] {
            if (DatiRT.TimeMs == ultimaLettura)
                return;
            ultimaLettura = DatiRT.TimeMs;
            const int n = std::clamp<int>(Blk3.Cilindri, 1, 8);
            double somma = 0;
            for (int c = 0; c < n; ++c)
                somma += DatiRT.TempiInjBnz[size_t(c)];
            std::copy_backward(storico.begin(), storico.end() - 1, storico.end());
            storico[0] = somma / n;
        };
        tara = std::make_unique<LogicaTaratura>(vista);
        tara->StoricoBnz = &storico;
        banco.ecu.azzeraConteggi();
        prossimoTick = TempoMicrosecondi();
    }

    void TearDown() override
    {
        banco.aOgniPasso = nullptr;
        tara.reset();
        ObjComm = nullptr;
        StatoTaratura = 0;
        EcuTenutaInSlave = false;
    }

    // The main scheduler's share between two ticks: an armed table write
    // builds the table from the line and sends it.
    void scheduler()
    {
        if (RitardoScritturaTabCorr >= 2.0) {
            CalcolaCorrezione(TabCorrezione, LineaMod);
            RitardoScritturaTabCorr = AggiornaTabellaCorrezione(banco.comm) ? 0 : 10.0;
        }
    }

    // One Timer3 period: the tick when the timer runs, then the time up to
    // the next period (a tick that overran its period starts the next one
    // at once).
    void tick()
    {
        scheduler();
        if (vista.timer)
            tara->Timer3_Timer();
        prossimoTick += TickTaraturaUs;
        if (TempoMicrosecondi() < prossimoTick)
            banco.corri(prossimoTick - TempoMicrosecondi());
        else
            prossimoTick = TempoMicrosecondi();
    }

    bool finoA(const std::function<bool()>& cond, int maxTick)
    {
        for (int i = 0; i < maxTick; ++i) {
            if (cond())
                return true;
            tick();
        }
        return cond();
    }

    int scritture(uint8_t cmd) const { return banco.ecu.richieste(cmd); }
    // Block-2 writes the ECU took, oldest first (their data bytes).
    QList<QByteArray> scrittureBlocco2() const
    {
        QList<QByteArray> r;
        for (const QByteArray& f : banco.ecu.storico())
            if (f.size() > 4 && uint8_t(f[3]) == CMD_WRT_MEM2)
                r << f.mid(4, LunghezzaBlocco2);
        return r;
    }
};

TEST_F(Taratura, KeyOffAtStartHoldsTenTicksThenIdlesWithoutWriting)
{
    banco.ecu.chiave = false;
    tick(); // the key state reaches DatiRT
    ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 1));
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoInizio);
    EXPECT_TRUE(vista.timer);
    int ticks = 0;
    while (vista.timer && ticks < 40) {
        tick();
        ++ticks;
        if (StatoTaratura == TaraStatoInizio) {
            EXPECT_EQ(tara->Schermo.LblCalMsg, MsgTara18);
        }
    }
    EXPECT_FALSE(vista.timer);
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    EXPECT_EQ(ticks, 12); // ten of hold, the stop, the idle
    EXPECT_EQ(tara->Schermo.LblCalMsg, MsgTara01);
    EXPECT_EQ(scritture(CMD_WRT_MEM2) + scritture(CMD_WRT_MEM3) + scritture(CMD_WRT_MEM5), 0);
    EXPECT_EQ(scritture(CMD_SET_ECU_SLAVE), 0);
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_FALSE(EcuTenutaInSlave);
}

TEST_F(Taratura, ParameterThatWouldDivideByZeroKeepsTheRunFromStarting)
{
    ParametriTaratura.Valore[5] = 1;
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    EXPECT_FALSE(vista.timer);
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_EQ(banco.caselle.boxes[0].text, QStringLiteral("[PARAMETRI DI TARATURA] 5 = 1"));
    EXPECT_TRUE(tara->Schermo.StartAbilitato);
}

TEST_F(Taratura, StartTakesCopiesPutsTheEcuInSlaveAndAStateOutsideTheTableStops)
{
    tara->CmdCalStart_Click();
    ASSERT_TRUE(finoA([] { return StatoTaratura != TaraStatoInizio; }, 10));
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Slave);
    EXPECT_TRUE(EcuTenutaInSlave);
    EXPECT_TRUE(tara->TaraAvviata);
    EXPECT_EQ(tara->Blk3Taratura, Blk3);

    StatoTaratura = 99;
    tick();
    EXPECT_EQ(StatoTaratura, TaraStatoFine);
    ASSERT_TRUE(finoA([this] { return !vista.timer; }, 10));
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_EQ(uint8_t(banco.ecu.blocco2[0]), 0);
    EXPECT_FALSE(EcuTenutaInSlave);
    EXPECT_FALSE(tara->TaraAvviata);
}

// The buttons by state: where a click leads, and the abort flag.
TEST_F(Taratura, ButtonsLeadByState)
{
    struct Caso {
        int stato;
        bool start; // else cancel
        int dopo;
        quint8 annullata;
    };
    const Caso casi[] = {
        {TaraStatoPausa, true, TaraStatoCicloMax, 0},  // resume: the saved state
        {TaraStatoEsito, true, TaraStatoFineMessaggio, 0},
        {TaraStatoCicloMin, true, TaraStatoCicloMin, 0}, // no change while measuring
        {TaraStatoCicloMin, false, TaraStatoPausa, 0},
        {TaraStatoFineMessaggio, false, TaraStatoPausa, 0},
        {TaraStatoPausa, false, TaraStatoFine, 1},
        {TaraStatoEsito, false, TaraStatoFine, 1},
        {TaraStatoFine, false, TaraStatoFine, 1},
    };
    for (const Caso& c : casi) {
        StatoTaratura = c.stato;
        tara->StatoTaraSalvato = TaraStatoCicloMax;
        tara->TaraAnnullata = 0;
        if (c.start)
            tara->CmdCalStart_Click();
        else
            tara->CmdCalCancel_Click();
        EXPECT_EQ(StatoTaratura, c.dopo) << c.stato << (c.start ? " start" : " cancel");
        EXPECT_EQ(tara->TaraAnnullata, c.annullata) << c.stato;
        if (!c.start && c.dopo == TaraStatoPausa) {
            EXPECT_EQ(tara->StatoTaraSalvato, c.stato);
        }
    }
}

// The result message names the finding; the closing prompt ends it.
TEST_F(Taratura, ResultMessageByCode)
{
    MsgTara12 = "notice";
    MsgTara20 = "close";
    MsgTara22 = "limit";
    MsgTara23 = "off-up";
    MsgTara24 = "off-down";
    MsgTara25 = "alfa-up";
    MsgTara26 = "alfa-down";
    MsgTara27 = "table";
    MsgTara29 = "lower";
    MsgTara30 = "upper";
    const char* const attesi[] = {
        "notice\r\n\r\nlimit\r\n\r\noff-up\r\n\r\nclose",    "notice\r\n\r\nlimit\r\n\r\noff-down\r\n\r\nclose",
        "notice\r\n\r\nlimit\r\n\r\nalfa-up\r\n\r\nclose",   "notice\r\n\r\nlimit\r\n\r\nalfa-down\r\n\r\nclose",
        "table\r\n\r\nlower\r\n\r\nclose",                    "table\r\n\r\nupper\r\n\r\nclose",
    };
    banco.ecu.impostaModo(ModoEcu::Slave);
    vista.timer = true;
    for (int codice = 1; codice <= 6; ++codice) {
        StatoTaratura = TaraStatoEsito;
        tara->Esito = quint8(codice);
        tick();
        EXPECT_EQ(tara->Schermo.LblCalMsg, QString::fromLatin1(attesi[codice - 1])) << codice;
        EXPECT_TRUE(tara->Schermo.StartAbilitato);
        EXPECT_TRUE(tara->Schermo.CancelAbilitato);
    }
    for (QString* m : {&MsgTara12, &MsgTara20, &MsgTara22, &MsgTara23, &MsgTara24, &MsgTara25, &MsgTara26,
                       &MsgTara27, &MsgTara29, &MsgTara30})
        m->clear();
}

// An accept the ECU answers with an error status stays at the end prompt,
// with Blk2 as it was; the next tick enables the button again.
TEST_F(Taratura, AcceptAnsweredWithAnErrorStaysAtTheEndPrompt)
{
    banco.ecu.impostaModo(ModoEcu::Slave);
    ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 2));
    vista.timer = true;
    StatoTaratura = TaraStatoFineMessaggio;
    tara->TaraAvviata = true;
    const BloccoParametri2 prima = Blk2;
    banco.ecu.aggiungiGuasto(Guasto{TipoGuasto::Stato, CMD_WRT_MEM2, -1, 1.0, 0xFE});
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoFineMessaggio);
    EXPECT_FALSE(tara->Schermo.StartAbilitato);
    EXPECT_FALSE(tara->Schermo.Clessidra);
    EXPECT_EQ(Blk2, prima);
    banco.ecu.azzeraGuasti();
    tick();
    EXPECT_TRUE(tara->Schermo.StartAbilitato);

    // Answered: the car goes on gas, the run ends, the next tick gives RUN.
    tara->CmdCalStart_Click();
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    EXPECT_FALSE(tara->TaraAvviata);
    EXPECT_EQ(uint8_t(banco.ecu.blocco2[0]), 3);
    tick();
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_FALSE(vista.timer);
}

// Without a link to carry it, the stop gives up, restores the model here and
// says what the ECU did not get back.
TEST_F(Taratura, StopTheLinkCannotCarryReturnsToIdleNamingWhatWasNotRestored)
{
    tara->CmdCalStart_Click();
    ASSERT_TRUE(finoA([] { return StatoTaratura != TaraStatoInizio; }, 10));
    LineaMod.Offset = 2.0f;
    banco.comm.ComState = ComFermo;
    StatoTaratura = TaraStatoFine;
    ASSERT_TRUE(finoA([this] { return !vista.timer; }, 10));
    EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
    EXPECT_TRUE(tara->Schermo.LblCalMsg.contains(QStringLiteral("not restored")));
    EXPECT_EQ(LineaMod.Offset, 0.0f);
    EXPECT_FALSE(EcuTenutaInSlave);
    EXPECT_FALSE(tara->TaraAvviata);
}

} // namespace
