// The Modeling page's configuration buttons and the queued load behind them:
// no dialog while a file is queued, Reset All only with its file, a load that
// keeps failing is given up, an ECU that ran on gas gets gas back once, and
// the caption is the program title.

#include "core/ConfigFiles.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Frames.h"
#include "mainwindow/ContaAttese.h"
#include "mainwindow/FrmZB316.h"
#include "mainwindow/LogicaPrincipale.h"
#include "mainwindow/PagineMain.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/ConfigCommands.h"
#include "requests/Scheduler.h"
#include "service/DialoghiFile.h"
#include "support/FinestraPorteFinte.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"
#include "util/GlobFunct.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

struct PaginaComandi : FinestraPorteFinte {
    int dialoghi = 0;
    QString scelta;

    void SetUp() override
    {
        FinestraPorteFinte::SetUp();
        FileConfigInAttesa.clear();
        setDialogoFile([this](QWidget*, const RichiestaDialogo&) {
            ++dialoghi;
            return scelta;
        });
        carica();
    }
    void TearDown() override
    {
        FinestraPorteFinte::TearDown();
        setDialogoFile({});
        FileConfigInAttesa.clear();
    }
    PaginaModello& pagina() { return *w->Grafici->Modello; }
};

TEST_F(PaginaComandi, ApriNonMostraDialogoConUnFileInCoda)
{
    scelta = root.path("LNG/Default.Xar");
    pagina().CmdModOpen->click();
    EXPECT_EQ(FileConfigInAttesa, scelta);
    EXPECT_EQ(dialoghi, 1);
    pagina().CmdModOpen->click();
    pagina().CmdReserVar->click();
    EXPECT_EQ(dialoghi, 1);
    EXPECT_EQ(FileConfigInAttesa, scelta);
    // Cancelled, or gone before the dialog returned: nothing queued.
    for (const QString& s : {QString(), root.path("gone.par")}) {
        FileConfigInAttesa.clear();
        scelta = s;
        pagina().CmdModOpen->click();
        EXPECT_TRUE(FileConfigInAttesa.isEmpty());
    }
}

TEST_F(PaginaComandi, ResetAllSoloConIlSuoFile)
{
    boxes.answers = {MsgResult::Yes, MsgResult::No};
    pagina().CmdReserVar->click();
    EXPECT_EQ(FileConfigInAttesa, PercorsoDefaultXar());
    FileConfigInAttesa.clear();
    root.remove("LNG/Default.Xar");
    boxes.boxes.clear();
    pagina().CmdReserVar->click();
    EXPECT_TRUE(FileConfigInAttesa.isEmpty());
    ASSERT_EQ(boxes.boxes.size(), 1u); // no question: there is nothing to load
    EXPECT_TRUE(boxes.boxes[0].text.contains("Default.Xar"));
}

// The factory configuration replaces everything the ECU holds: a click asks
// first, offers to save the current configuration, and queues (the only way
// anything reaches the ECU) only when the user went all the way.
TEST_F(PaginaComandi, ResetAllChiedePrimaEOffreDiSalvare)
{
    w->show();
    w->Pagine.SelezionaTab(TabModello);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_TRUE(pagina().CmdReserVar->isVisible());
    struct Caso {
        const char* nome;
        std::vector<MsgResult> risposte;
        QString salvaIn; // the save dialog's answer; "" cancelled
        int domande, dialoghi;
        bool inCoda;
    };
    const QString salvato = root.path("before.par");
    const Caso casi[] = {
        {"No", {MsgResult::No}, QString(), 1, 0, false},
        {"Yes, Cancel", {MsgResult::Yes, MsgResult::Cancel}, QString(), 2, 0, false},
        {"Yes, save, dialog cancelled", {MsgResult::Yes, MsgResult::Yes}, QString(), 2, 1, false},
        {"Yes, save", {MsgResult::Yes, MsgResult::Yes}, salvato, 2, 1, true},
        {"Yes, do not save", {MsgResult::Yes, MsgResult::No}, QString(), 2, 0, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        FileConfigInAttesa.clear();
        root.remove("before.par");
        boxes.boxes.clear();
        boxes.answers = c.risposte;
        dialoghi = 0;
        scelta = c.salvaIn;
        QTest::mouseClick(pagina().CmdReserVar, Qt::LeftButton);
        ASSERT_EQ(int(boxes.boxes.size()), c.domande);
        EXPECT_EQ(boxes.boxes[0].text, MsgConfigFabbrica);
        EXPECT_EQ(boxes.boxes[0].buttons, MsgButtons::YesNo);
        if (c.domande > 1) {
            EXPECT_EQ(boxes.boxes[1].text, MsgSalvaPrimaDiFabbrica);
            EXPECT_EQ(boxes.boxes[1].buttons, MsgButtons::YesNoCancel);
        }
        EXPECT_EQ(dialoghi, c.dialoghi);
        EXPECT_EQ(QFile::exists(salvato), !c.salvaIn.isEmpty());
        EXPECT_EQ(FileConfigInAttesa, c.inCoda ? PercorsoDefaultXar() : QString());
    }
    FileConfigInAttesa.clear();
}

// The button and its question say what it does, in every language.
TEST_F(PaginaComandi, ResetAllDiceCosaFa)
{
    struct Caso { int lingua; const char* didascalia; const char* parola; };
    for (const Caso& c : {Caso{0, "Factory reset", "factory"}, Caso{1, "Reset di fabbrica", "fabbrica"}}) {
        SCOPED_TRACE(c.lingua);
        w->MnuLngT[c.lingua]->trigger();
        EXPECT_EQ(pagina().CmdReserVar->text(), c.didascalia);
        EXPECT_TRUE(MsgConfigFabbrica.contains(QLatin1String(c.parola))) << MsgConfigFabbrica.toStdString();
        EXPECT_FALSE(MsgSalvaPrimaDiFabbrica.isEmpty());
    }
    w->MnuLngT[0]->trigger();
}

TEST_F(PaginaComandi, DopoCaricamentoOSalvataggioIlTitoloEIlProgramma)
{
    ObjComm->ComState = ComFermo; // offline: nothing is sent
    w->setWindowTitle("caption");
    w->ApriConfigurazione(root.path("LNG/Default.Xar"));
    EXPECT_EQ(w->windowTitle(), TitoloApplicazione);
    w->setWindowTitle("caption");
    scelta = root.path("saved.par");
    pagina().CmdModSave->click();
    EXPECT_TRUE(QFile::exists(scelta));
    EXPECT_EQ(w->windowTitle(), TitoloApplicazione);
}

// The scheduler with a load that never gets through.
struct VistaCaricamento : VistaPrincipale {
    int tentativi = 0;
    bool esito = false;
    bool ApriConfigurazione(const QString&) override
    {
        ++tentativi;
        return esito;
    }
};

TEST(CodaConfigurazione, CaricamentoCheFallisceVieneAbbandonato)
{
    VirtualTime tempo;
    RecordingMessages boxes;
    MsgComunicazione = QStringLiteral("Communication failure");
    VistaCaricamento vista;
    bool inCorso = false;
    auto apri = [&](const QString& f) { return vista.ApriConfigurazione(f); };
    FileConfigInAttesa = QStringLiteral("a.par");
    for (int i = 1; i < MaxTentativiCaricamento; ++i) {
        ServiConfigurazioneInAttesa(inCorso, apri);
        EXPECT_TRUE(inCorso);
        EXPECT_EQ(FileConfigInAttesa, "a.par");
    }
    EXPECT_TRUE(boxes.boxes.empty());
    ServiConfigurazioneInAttesa(inCorso, apri);
    EXPECT_EQ(vista.tentativi, MaxTentativiCaricamento);
    EXPECT_FALSE(inCorso);
    EXPECT_TRUE(FileConfigInAttesa.isEmpty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, MsgComunicazione);
    ServiConfigurazioneInAttesa(inCorso, apri); // nothing queued: nothing tried
    EXPECT_EQ(vista.tentativi, MaxTentativiCaricamento);

    // A new file gets its own tries; one that loads clears the queue and the flag.
    FileConfigInAttesa = QStringLiteral("b.par");
    ServiConfigurazioneInAttesa(inCorso, apri);
    vista.esito = true;
    ServiConfigurazioneInAttesa(inCorso, apri);
    EXPECT_FALSE(inCorso);
    EXPECT_TRUE(FileConfigInAttesa.isEmpty());
    // A file the load took out of the queue (damaged, missing) lowers the flag at once.
    vista.esito = false;
    FileConfigInAttesa = QStringLiteral("c.par");
    ServiConfigurazioneInAttesa(inCorso, [&](const QString&) {
        FileConfigInAttesa.clear();
        return false;
    });
    EXPECT_FALSE(inCorso);
}

// A load on the simulated ECU that runs on gas and fails at some tries: the
// tries run on petrol, and gas is asked for once, after the success or the
// last try, so the fuel changes twice in all.
TEST(CaricamentoSuGas, IlGasTornaUnaVoltaDopoLUltimoTentativo)
{
    struct Caso {
        const char* nome;
        int falliti; // tries whose block-3 write gets no answer
        int tentativi;
    };
    for (const Caso& c : {Caso{"given up", MaxTentativiCaricamento, MaxTentativiCaricamento},
                          Caso{"third try loads", 2, 3}}) {
        SCOPED_TRACE(c.nome);
        BancoLink b;
        ImpostaDefaultConfigScale();
        ObjComm = &b.comm;
        b.comm.FirmwareEcu = QStringLiteral("013301012008 ZB316 CLI COD");
        ASSERT_TRUE(b.connetti());
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk2 = 0;
        ASSERT_TRUE(InviaRichiestaLettura(b.comm, 2));
        ASSERT_TRUE(InviaRichiestaLettura(b.comm, 3));
        ASSERT_TRUE(InviaRichiestaLettura(b.comm, 5));
        const QString par = b.radice.path(QStringLiteral("auto.par"));
        ASSERT_TRUE(SalvaFileConfigurazione(par));
        b.ecu.blocco2[0] = 3;
        b.ecu.blocco2[1] = 3;
        b.ecu.ritardoCommutazioneUs = 1'500'000;
        ASSERT_TRUE(InviaRichiestaLettura(b.comm, 2));
        ASSERT_EQ(Blk2.StatoAlim, 3);
        Guasto g;
        g.tipo = TipoGuasto::Perso;
        g.comando = CMD_WRT_MEM3;
        b.ecu.aggiungiGuasto(g);

        std::vector<int> carburante{uint8_t(b.ecu.blocco2[0])};
        auto annota = [&] {
            if (uint8_t(b.ecu.blocco2[0]) != carburante.back())
                carburante.push_back(uint8_t(b.ecu.blocco2[0]));
        };
        bool inCorso = false;
        int tentativi = 0;
        FileConfigInAttesa = par;
        while (!FileConfigInAttesa.isEmpty() && tentativi < 10) {
            ASSERT_TRUE(b.finoA([&] { return b.comm.ComState == ComPronto; }, 5'000'000));
            ServiConfigurazioneInAttesa(inCorso, [&](const QString& f) {
                if (++tentativi > c.falliti)
                    b.ecu.azzeraGuasti();
                return ApriConfigurazione(f, AzioniConfigurazione{});
            });
            annota();
            // Between two tries the scheduler writes block 2 when asked to.
            if (RitardoScritturaBlk2 > 0) {
                ASSERT_TRUE(b.finoA([&] { return b.comm.ComState == ComPronto; }, 5'000'000));
                ASSERT_TRUE(InviaRichiestaScrittura(b.comm, 2));
                RitardoScritturaBlk2 = 0;
                b.finoA([&] { return uint8_t(b.ecu.blocco2[0]) == 3; }, 3'000'000);
                annota();
            }
            if (!FileConfigInAttesa.isEmpty()) { // the ECU stays on petrol between the tries
                EXPECT_EQ(uint8_t(b.ecu.blocco2[0]), 0) << tentativi;
            }
        }
        EXPECT_EQ(tentativi, c.tentativi);
        EXPECT_EQ(carburante, (std::vector<int>{3, 0, 3}));
        EXPECT_EQ(b.ecu.modo(), ModoEcu::Run);
        FileConfigInAttesa.clear();
        ObjComm = nullptr;
    }
}

} // namespace
