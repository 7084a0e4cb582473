// Writes the ECU refuses, with the main window's timer logic against the
// simulated ECU on the link bench. A write or clear that the ECU answers
// with its error status over and over is tried a few times, then given up
// and named once; the link stays on its port (the ECU answered: a refusal is
// no lost link), the program's copies hold what the ECU holds, and the
// installer's next edit tries again. An error status that spoils a reply now
// and then, or even a whole try, never loses an edit. And a close names the
// Map page's band it could not write as the band.

#include "core/CorrectionTable.h"
#include "core/MappedPoints.h"
#include "core/ModelLine.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/Frames.h"
#include "mainwindow/LogicaPrincipale.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "requests/ScritturaInChiusura.h"
#include "service/TestiPropri.h"
#include "support/BlocchiEcu.h"
#include "support/LogicaSuBanco.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct VistaRifiuti : VistaPrincipale {
    QStringList rifiutate; // NominaRichiesteRifiutate texts
    void NominaRichiesteRifiutate(const QString& testo) override { rifiutate << testo; }
    // The Modeling page takes the ECU's table, as the page does.
    void AggiornaMatriceMod(bool) override { TabCorrezione = TabCorrezioneEcu; }
};

int Campioni(const ArrayPuntiMappa& x)
{
    int n = 0;
    for (int i = 0; i < NumPuntiMappa; ++i)
        n += x[size_t(i)] > 0;
    return n;
}

struct Rifiuti : ::testing::Test {
    BancoLink banco;
    VistaRifiuti vista;
    LogicaPrincipale logica{vista};

    void SetUp() override
    {
        PrendiRichiesteRinunciate();
        PrendiCampiRinunciati();
        for (int i = 0; i < 3; ++i) {
            banco.ecu.puntiBnz[size_t(i)] = {uint16_t(400 + 10 * i), uint16_t(300 + 50 * i)};
            banco.ecu.puntiGas[size_t(i)] = {uint16_t(450 + 10 * i), uint16_t(300 + 50 * i)};
        }
        AvviaLogicaSuBanco(banco, logica);
        ASSERT_TRUE(banco.finoA([] { return ModelloDallaEcu && !LetturaIniziale; }, 20'000'000));
        RitardoLetturaPunti = 1.0; // Read, on the Map page
        ASSERT_TRUE(banco.finoA([] { return RitardoLetturaPunti == 0 && !RichiestaPuntiBnz && !RichiestaPuntiGas; },
                                5'000'000));
        ASSERT_GT(Campioni(X_VacmBnz), 0);
        ASSERT_GT(Campioni(X_VacmGas), 0);
    }
    void TearDown() override
    {
        banco.aOgniPasso = nullptr;
        ObjComm = nullptr;
        ModelloDallaEcu = false;
        PrendiRichiesteRinunciate();
        PrendiCampiRinunciati();
    }
    int Invii() const { return banco.comm.NumReSendEffettivo() + 1; }
};

struct CasoRifiuto {
    const char* nome;
    uint8_t comando;
    std::function<void()> modifica;   // the installer's edit, as the page makes it
    TestoProprio nome_;               // how the refusal is named
    std::function<void(const EcuSim&)> tieneEcu; // the program shows what the ECU holds
};

std::vector<CasoRifiuto> CasiRifiuto()
{
    return {
        {"block 3", CMD_WRT_MEM3,
         [] {
             Blk3DaScrivere.SwtchTemp = Blk3.SwtchTemp + 3;
             RitardoScritturaBlk3 = 1.0;
         },
         TestoProprio::ChiusuraBlocco3,
         [](const EcuSim& e) {
             EXPECT_EQ(Blk3.SwtchTemp, Blocco3DellEcu(e.blocco3).SwtchTemp);
             EXPECT_EQ(Blk3DaScrivere, DaScrivereVuoto3());
         }},
        {"block 5, the map band", CMD_WRT_MEM5,
         [] {
             Blk5DaScrivere.GiriMappaturaMin = 3200;
             Blk5DaScrivere.GiriMappaturaMax = 3700;
             RitardoScritturaBlk5 = 1.0;
         },
         TestoProprio::BandaMappa,
         [](const EcuSim& e) {
             const BloccoParametri5 b5 = Blocco5DellEcu(e.blocco5);
             EXPECT_EQ(Blk5.GiriMappaturaMin, b5.GiriMappaturaMin);
             EXPECT_EQ(Blk5.GiriMappaturaMax, b5.GiriMappaturaMax);
             EXPECT_EQ(Blk5DaScrivere, DaScrivereVuoto5());
         }},
        {"the petrol samples' clear", CMD_CANC_SMPL_BNZ,
         [] {
             RichiestaCancPuntiBnz = true; // Clear Petrol
             AzzeraPuntiBnz();
         },
         TestoProprio::RifiutoCancPuntiBnz,
         [](const EcuSim&) { EXPECT_GT(Campioni(X_VacmBnz), 0); }},
        {"the gas samples' clear", CMD_CANC_SMPL_GAS,
         [] {
             RichiestaCancPuntiGas = true; // Clear Gas
             AzzeraPuntiGas();
         },
         TestoProprio::RifiutoCancPuntiGas,
         [](const EcuSim&) { EXPECT_GT(Campioni(X_VacmGas), 0); }},
        {"the correction table", CMD_WRT_TBL_COR,
         [] {
             LineaMod.Offset += 3 * PassoTempoGas;
             RitardoScritturaTabCorr = 2.0;
         },
         TestoProprio::ChiusuraTabella,
         [](const EcuSim&) {
             EXPECT_EQ(TabCorrezione, TabCorrezioneEcu);
             EXPECT_EQ(RitardoScritturaTabCorr, 0);
         }},
    };
}

TEST_F(Rifiuti, ARefusedWriteIsTriedAFewTimesThenGivenUpNamedOnceAndTriedAgainOnTheNextEdit)
{
    for (const CasoRifiuto& c : CasiRifiuto()) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(banco.finoA([] { return ScrittureInSospeso(ObjComm) == 0 && !RichiestaCancPuntiBnz
                                             && !RichiestaCancPuntiGas; },
                                5'000'000));
        vista.rifiutate.clear();
        banco.ecu.aggiungiGuasto({TipoGuasto::Stato, c.comando});
        const QByteArray b3 = banco.ecu.blocco3, b5 = banco.ecu.blocco5;
        const auto tabella = banco.ecu.tabellaCorrezione;
        const auto punti = banco.ecu.puntiBnz;
        banco.ecu.azzeraConteggi();
        const int aperture = banco.porte.com.openCalls;

        c.modifica();
        banco.corri(30'000'000);
        // A few tries, each with the link's own resends, then no more.
        const int richieste = banco.ecu.richieste(c.comando);
        EXPECT_GT(richieste, 0);
        // (the table's write makes three tries of its own each time)
        EXPECT_LE(richieste, RifiutiMassimi * Invii() * (c.comando == CMD_WRT_TBL_COR ? 3 : 1));
        // No reconnection for it: the port stayed open and the connection's
        // first reads did not come again.
        EXPECT_EQ(banco.porte.com.openCalls, aperture);
        EXPECT_EQ(banco.ecu.richieste(CMD_READ_DCOL_FL), 0);
        // Named once, by what it is.
        ASSERT_EQ(vista.rifiutate.size(), 1) << vista.rifiutate.join('\n').toStdString();
        EXPECT_TRUE(vista.rifiutate[0].contains(TestoPropri(c.nome_))) << vista.rifiutate[0].toStdString();
        EXPECT_TRUE(banco.log().contains(QStringLiteral(" REFUSED ")));
        // The ECU kept what it held, and so do the program's copies.
        EXPECT_EQ(banco.ecu.blocco3, b3);
        EXPECT_EQ(banco.ecu.blocco5, b5);
        EXPECT_EQ(banco.ecu.tabellaCorrezione, tabella);
        EXPECT_EQ(banco.ecu.puntiBnz[0].vuoto, punti[0].vuoto);
        c.tieneEcu(banco.ecu);

        banco.corri(30'000'000);
        EXPECT_EQ(banco.ecu.richieste(c.comando), richieste);
        EXPECT_EQ(vista.rifiutate.size(), 1);

        // The installer makes the change again, and the ECU takes it now.
        banco.ecu.azzeraGuasti();
        c.modifica();
        banco.corri(10'000'000);
        EXPECT_GT(banco.ecu.richieste(c.comando), richieste);
        EXPECT_EQ(vista.rifiutate.size(), 1);
        EXPECT_EQ(ScrittureInSospeso(ObjComm), 0u);
        EXPECT_FALSE(RichiestaCancPuntiBnz || RichiestaCancPuntiGas);
    }
}

// Error statuses that spoil a reply, or every send of one or two tries, are
// no refusal of the write: the next try gets it through, and nothing is
// named.
TEST_F(Rifiuti, AnErrorStatusNowAndThenLosesNoEdit)
{
    struct Caso {
        const char* nome;
        int risposte; // replies answered with the error status
    };
    const Caso casi[] = {
        {"one reply", 1},
        {"one whole try", Invii()},
        {"two whole tries", (RifiutiMassimi - 1) * Invii()},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        vista.rifiutate.clear();
        banco.ecu.aggiungiGuasto({TipoGuasto::Stato, CMD_WRT_MEM3, c.risposte});
        const double temperatura = Blk3.SwtchTemp == 40 ? 41 : 40;
        Blk3DaScrivere.SwtchTemp = temperatura;
        RitardoScritturaBlk3 = 1.0;
        ASSERT_TRUE(banco.finoA([] { return ScrittureInSospeso(ObjComm) == 0; }, 30'000'000));
        EXPECT_EQ(Blocco3DellEcu(banco.ecu.blocco3).SwtchTemp, temperatura);
        EXPECT_EQ(banco.ecu.risposteGuaste(TipoGuasto::Stato) > 0, true);
        banco.corri(2'000'000);
        EXPECT_TRUE(vista.rifiutate.isEmpty()) << vista.rifiutate.join('\n').toStdString();
        banco.ecu.azzeraGuasti();
    }
}

// What a close could not write is named by what the installer changed: the
// Map page's band as the band, not as the block of Expert options that
// carries it; an Expert option of that block as the block.
TEST_F(Rifiuti, TheCloseNamesABandItCouldNotWriteAsTheBand)
{
    struct Caso {
        const char* nome;
        std::function<void()> modifica;
        TestoProprio atteso, escluso;
    };
    const Caso casi[] = {
        {"the band",
         [] {
             Blk5DaScrivere.GiriMappaturaMin = 3200;
             Blk5DaScrivere.GiriMappaturaMax = 3700;
         },
         TestoProprio::BandaMappa, TestoProprio::ChiusuraBlocco5},
        {"an Expert option", [] { Blk5DaScrivere.TemperUnderPreInj = Blk5.TemperUnderPreInj + 2; },
         TestoProprio::ChiusuraBlocco5, TestoProprio::BandaMappa},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        VistaRifiuti v;
        LogicaPrincipale chiusura{v};
        banco.ecu.aggiungiGuasto({TipoGuasto::Perso, CMD_WRT_MEM5});
        c.modifica();
        RitardoScritturaBlk5 = 1.0;
        RichiestaUscita = true;
        banco.aOgniPasso = nullptr; // the close alone steps the link now
        banco.pompa = true;
        ASSERT_TRUE(banco.finoA([&] { return chiusura.PassoScritturaInChiusura(true); }, 20'000'000));
        RichiestaUscita = false;
        const QString testo = chiusura.TestoNonScritte();
        EXPECT_TRUE(testo.contains(TestoPropri(c.atteso))) << testo.toStdString();
        EXPECT_FALSE(testo.contains(TestoPropri(c.escluso))) << testo.toStdString();
        banco.ecu.azzeraGuasti();
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk5 = 0;
        RichiestaScritturaBlk5 = RichiestaLetturaBlk5 = false;
        AvviaTimerSuBanco(banco, logica);
    }
}

} // namespace
