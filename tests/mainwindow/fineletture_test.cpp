// The end of a connection's first reads, with the main window's timer logic
// against the simulated ECU on the link bench: which model line the page is
// left with (the ECU's, or an edit that waits to be written), whatever button
// is held, and what a link lost in the last wait of the reads leaves to the
// next connection.

#include "core/CorrectionTable.h"
#include "core/ModelLine.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/Frames.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/LogicaPrincipale.h"
#include "mapmodel/EditorModello.h"
#include "requests/CorrectionTableEcu.h"
#include "support/LogicaSuBanco.h"

#include <gtest/gtest.h>

namespace {

struct VistaModello : VistaPrincipale {
    int lineeDallaEcu = 0; // AggiornaMatriceMod calls
    bool tastoPremuto = false;
    void AggiornaMatriceMod(bool) override { ++lineeDallaEcu; }
    bool TastoPremuto() override { return tastoPremuto; }
};

struct FineLetture : ::testing::Test {
    BancoLink banco;
    VistaModello vista;
    LogicaPrincipale logica{vista};

    void SetUp() override
    {
        AvviaLogicaSuBanco(banco, logica);
        ASSERT_TRUE(finoA([] { return ModelloDallaEcu; }, 20'000'000));
        ASSERT_EQ(vista.lineeDallaEcu, 1);
        ASSERT_FALSE(ModelloInAttesa());
    }
    void TearDown() override
    {
        banco.aOgniPasso = nullptr;
        ObjComm = nullptr;
        ModelloDallaEcu = false;
    }
    bool finoA(const std::function<bool()>& c, double us) { return banco.finoA(c, us); }
};

TEST_F(FineLetture, LineaDellaCentralinaOModificaInSospeso)
{
    struct Caso {
        const char* nome;
        bool nuovaConnessione; // else first reads again on the same one (a configuration load)
        bool altraTabella;     // the ECU holds a table the page's line was not made on
        bool scritturaInSospeso, tastoPremuto;
        bool lineaDallaEcu; // the page takes the ECU's line; else the line under edit stays
    };
    const Caso casi[] = {
        {"reconnection, a button held", true, false, false, true, true},
        {"reconnection, an edit pending, the same table", true, false, true, false, false},
        {"reconnection, an edit pending, another table", true, true, true, false, true},
        {"reconnection, an edit pending, another table, a button held", true, true, true, true, true},
        {"same connection, nothing pending", false, false, false, false, true},
        {"same connection, a button held", false, false, false, true, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        if (c.altraTabella)
            banco.ecu.tabellaCorrezione[100] = int16_t(banco.ecu.tabellaCorrezione[100] + 13);
        const auto tabellaEcu = banco.ecu.tabellaCorrezione;
        banco.ecu.azzeraConteggi();
        vista.lineeDallaEcu = 0;
        vista.tastoPremuto = c.tastoPremuto;
        if (c.nuovaConnessione) {
            banco.comm.ComState = ComChiuso;
        } else {
            LetturaIniziale = RichiestaLetturaBlk3 = true;
        }
        if (c.scritturaInSospeso)
            RitardoScritturaTabCorr = 2.0;
        ASSERT_TRUE(finoA([] { return LetturaIniziale; }, 1'000'000));
        ASSERT_TRUE(finoA([this] { return !LetturaIniziale && !logica.Timer2Occupato; }, 20'000'000));
        ASSERT_TRUE(finoA([] { return RitardoScritturaTabCorr == 0; }, 2'000'000));
        EXPECT_TRUE(ModelloDallaEcu);
        EXPECT_EQ(vista.lineeDallaEcu, c.lineaDallaEcu ? 1 : 0);
        // A write goes out only for a pending edit kept.
        EXPECT_EQ(banco.ecu.richieste(CMD_WRT_TBL_COR) > 0, c.scritturaInSospeso && !c.lineaDallaEcu);
        if (c.lineaDallaEcu) {
            EXPECT_EQ(banco.ecu.tabellaCorrezione, tabellaEcu);
        }
        vista.tastoPremuto = false;
    }
}

// The link goes away during the wait that ends the first reads: the page
// keeps waiting, and takes the line of the ECU found next once its own
// reads are over.
TEST_F(FineLetture, LinkPersoNellAttesaFinale)
{
    vista.lineeDallaEcu = 0;
    LetturaIniziale = RichiestaLetturaBlk3 = true;
    ModelloDallaEcu = false; // as after a reconnection
    bool chiuso = false;
    const auto pompa = banco.aOgniPasso;
    banco.aOgniPasso = [&] {
        // Inside that wait: the reads are served, the scheduler's tick is
        // under way, and no request waits for its reply.
        if (!chiuso && logica.Timer2Occupato && LetturaIniziale && LettureInizialiServite()
            && banco.comm.ComState == ComPronto) {
            banco.comm.ComState = ComChiuso;
            chiuso = true;
        }
        pompa();
    };
    ASSERT_TRUE(finoA([&] { return chiuso && !logica.Timer2Occupato; }, 20'000'000));
    EXPECT_EQ(vista.lineeDallaEcu, 0);
    EXPECT_FALSE(ModelloDallaEcu);
    EXPECT_TRUE(LetturaIniziale);
    ASSERT_TRUE(finoA([] { return ModelloDallaEcu; }, 20'000'000));
    EXPECT_EQ(vista.lineeDallaEcu, 1);
    EXPECT_FALSE(LetturaIniziale);
}

} // namespace
