// The Modeling page's configuration buttons and the queued load behind them:
// no dialog while a file is queued, Reset All only with its file, a load that
// keeps failing is given up, an ECU that ran on gas gets gas back, and the
// caption is the program title.

#include "core/ConfigCommands.h"
#include "core/ConfigFiles.h"
#include "core/GlobFunct.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/Scheduler.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Frames.h"
#include "mainwindow/ContaAttese.h"
#include "service/DialoghiFile.h"
#include "mainwindow/FrmZB316.h"
#include "mainwindow/LogicaPrincipale.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/PagineGrafici.h"
#include "support/GuiApp.h"
#include "support/FinestraPorteFinte.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>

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
    pagina().CmdReserVar->click();
    EXPECT_EQ(FileConfigInAttesa, PercorsoDefaultXar());
    FileConfigInAttesa.clear();
    root.remove("LNG/Default.Xar");
    boxes.boxes.clear();
    pagina().CmdReserVar->click();
    EXPECT_TRUE(FileConfigInAttesa.isEmpty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains("Default.Xar"));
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

// A load on the simulated ECU that runs on gas and then fails.
TEST(CaricamentoSuGas, EcuSulGasRiceveDiNuovoIlGas)
{
    BancoLink b;
    ImpostaDefaultConfigScale();
    ObjComm = &b.comm;
    b.comm.FirmwareEcu = QStringLiteral("013301012008 ZB316 CLI COD");
    ASSERT_TRUE(b.connetti());
    AzzeraRichiesteScrittura();
    ASSERT_TRUE(InviaRichiestaLettura(b.comm, 2));
    ASSERT_TRUE(InviaRichiestaLettura(b.comm, 3));
    ASSERT_TRUE(InviaRichiestaLettura(b.comm, 5));
    const QString par = b.radice.path(QStringLiteral("auto.par"));
    ASSERT_TRUE(SalvaFileConfigurazione(par));
    b.ecu.blocco2[0] = 3;
    b.ecu.blocco2[1] = 3;
    ASSERT_TRUE(InviaRichiestaLettura(b.comm, 2));
    ASSERT_EQ(Blk2.StatoAlim, 3);
    // The block-3 write never gets an answer: the load fails on the link.
    Guasto g;
    g.tipo = TipoGuasto::Perso;
    g.comando = CMD_WRT_MEM3;
    b.ecu.aggiungiGuasto(g);
    b.ecu.azzeraConteggi();
    FileConfigInAttesa = par;
    EXPECT_FALSE(ApriConfigurazione(FileConfigInAttesa, AzioniConfigurazione{}));
    EXPECT_EQ(FileConfigInAttesa, par); // kept for the next try
    EXPECT_EQ(uint8_t(b.ecu.blocco2[0]), 0); // the load had switched it to petrol
    // Gas is asked for again through the scheduler's block-2 write, which
    // goes out once the link is back.
    EXPECT_EQ(Blk2DaScrivere.RichiestaAlim, 3);
    EXPECT_EQ(RitardoScritturaBlk2, 1.0);
    ASSERT_TRUE(b.finoA([&] { return b.comm.ComState == ComPronto; }, 5'000'000));
    ASSERT_TRUE(InviaRichiestaScrittura(b.comm, 2));
    EXPECT_EQ(uint8_t(b.ecu.blocco2[0]), 3);
    EXPECT_EQ(Blk2DaScrivere.RichiestaAlim, NessunaModificaByte); // acknowledged
    EXPECT_EQ(b.ecu.modo(), ModoEcu::Run);
    RitardoScritturaBlk2 = 0;
    FileConfigInAttesa.clear();
    ObjComm = nullptr;
}

} // namespace
