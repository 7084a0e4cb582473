// An edit still pending when the link drops, with the main window's timer
// logic against simulated ECUs on the link bench: after the first reads of
// the next connection it goes to the ECU only when that ECU holds what the
// edit was made on (the same ECU back after a short drop); an ECU swapped in
// gets nothing of it, the edit is dropped and named, and the program's
// copies are that ECU's own.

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
#include "service/TestiPropri.h"
#include "support/BlocchiEcu.h"
#include "support/LogicaSuBanco.h"

#include <gtest/gtest.h>

namespace {

struct VistaNomi : VistaPrincipale {
    QStringList nominate; // NominaModificheScartate texts
    void NominaModificheScartate(const QString& testo) override { nominate << testo; }
};

// What one row edits, as the pages do, and what the ECU then holds of it.
enum class Modifica { Blocco3, Blocco3ScritturaAlzata, Blocco5, Blocco2, Tabella };

struct Riconnessione : ::testing::Test {
    BancoLink banco;
    EcuSim altra; // another car's ECU, for the same cable
    VistaNomi vista;
    LogicaPrincipale logica{vista};

    void SetUp() override
    {
        ModificheScartate = 0;
        altra.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
        altra.blocco3[1] = 6;                                     // cylinders
        altra.blocco3[2] = char(uint8_t(banco.ecu.blocco3[2]) + 7); // switch-over temperature
        altra.blocco5[21] = char(uint8_t(banco.ecu.blocco5[21]) ^ 1);
        altra.blocco2[11] = char(uint8_t(banco.ecu.blocco2[11]) ^ 1);
        altra.blocco2[3] = char(uint8_t(banco.ecu.blocco2[3]) + 200); // its own work time
        altra.tabellaCorrezione[100] = int16_t(banco.ecu.tabellaCorrezione[100] + 13);
        AvviaLogicaSuBanco(banco, logica);
        ASSERT_TRUE(finoA([] { return ModelloDallaEcu; }, 20'000'000));
    }
    void TearDown() override
    {
        banco.aOgniPasso = nullptr;
        ObjComm = nullptr;
        ModelloDallaEcu = false;
        ModificheScartate = 0;
    }
    bool finoA(const std::function<bool()>& c, double us) { return banco.finoA(c, us); }

    static void Modifica(::Modifica m)
    {
        switch (m) {
        case Modifica::Blocco3:
            Blk3DaScrivere.SwtchTemp = Blk3.SwtchTemp + 3;
            RitardoScritturaBlk3 = 1.0;
            break;
        case Modifica::Blocco3ScritturaAlzata: // its countdown ran out and its read was served
            Blk3DaScrivere.SwtchTemp = Blk3.SwtchTemp + 3;
            RichiestaScritturaBlk3 = true;
            RichiestaLetturaBlk3 = false;
            break;
        case Modifica::Blocco5:
            Blk5DaScrivere.TemperUnderPreInj = Blk5.TemperUnderPreInj + 2;
            RitardoScritturaBlk5 = 1.0;
            break;
        case Modifica::Blocco2:
            Blk2DaScrivere.AbilAcqVacum = Blk2.AbilAcqVacum ? 0 : 1;
            RitardoScritturaBlk2 = 1.0;
            break;
        case Modifica::Tabella:
            LineaMod.Offset += 3 * PassoTempoGas;
            RitardoScritturaTabCorr = 2.0;
            break;
        }
    }
};

TEST_F(Riconnessione, UnaModificaVaSoloAllaCentralinaPerCuiEFatta)
{
    struct Caso {
        const char* nome;
        ::Modifica modifica;
        bool durante; // made while the link searches, after the drop
        bool altraEcu;
        TestoProprio nomeScrittura;
        uint8_t scrittura; // the write's command
    };
    const Caso casi[] = {
        {"block 3, another ECU", Modifica::Blocco3, false, true, TestoProprio::ChiusuraBlocco3, CMD_WRT_MEM3},
        {"block 3 with its write raised, another ECU", Modifica::Blocco3ScritturaAlzata, false, true,
         TestoProprio::ChiusuraBlocco3, CMD_WRT_MEM3},
        {"block 3 made while searching, another ECU", Modifica::Blocco3, true, true, TestoProprio::ChiusuraBlocco3,
         CMD_WRT_MEM3},
        {"block 5, another ECU", Modifica::Blocco5, false, true, TestoProprio::ChiusuraBlocco5, CMD_WRT_MEM5},
        {"block 2, another ECU", Modifica::Blocco2, false, true, TestoProprio::ChiusuraBlocco2, CMD_WRT_MEM2},
        {"table, another ECU", Modifica::Tabella, false, true, TestoProprio::ChiusuraTabella, CMD_WRT_TBL_COR},
        {"block 3, the same ECU", Modifica::Blocco3, false, false, TestoProprio::ChiusuraBlocco3, CMD_WRT_MEM3},
        {"block 3 with its write raised, the same ECU", Modifica::Blocco3ScritturaAlzata, false, false,
         TestoProprio::ChiusuraBlocco3, CMD_WRT_MEM3},
        {"block 3 made while searching, the same ECU", Modifica::Blocco3, true, false,
         TestoProprio::ChiusuraBlocco3, CMD_WRT_MEM3},
        {"block 5, the same ECU", Modifica::Blocco5, false, false, TestoProprio::ChiusuraBlocco5, CMD_WRT_MEM5},
        {"block 2, the same ECU", Modifica::Blocco2, false, false, TestoProprio::ChiusuraBlocco2, CMD_WRT_MEM2},
        {"table, the same ECU", Modifica::Tabella, false, false, TestoProprio::ChiusuraTabella, CMD_WRT_TBL_COR},
    };
    EcuSim& a = banco.ecu;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Each row starts on A, read and shown.
        banco.suCom[1] = &a;
        banco.comm.ComState = ComChiuso;
        ASSERT_TRUE(finoA([] { return LetturaIniziale; }, 1'000'000));
        ASSERT_TRUE(finoA([this] { return !LetturaIniziale && !logica.Timer2Occupato; }, 20'000'000));
        vista.nominate.clear();
        const auto tabellaA = a.tabellaCorrezione;
        const QByteArray b2 = altra.blocco2, b3 = altra.blocco3, b5 = altra.blocco5;
        const auto tabellaB = altra.tabellaCorrezione;
        a.azzeraConteggi();
        altra.azzeraConteggi();

        // Nothing of it goes out before the next connection's first reads are over.
        bool scrittaInLettura = false;
        banco.aOgniPasso = [&, pompa = banco.aOgniPasso] {
            pompa();
            if (LetturaIniziale && a.richieste(c.scrittura) + altra.richieste(c.scrittura) > 0)
                scrittaInLettura = true;
        };
        // The edit, the drop at once (no scheduler tick between), maybe the edit then.
        if (!c.durante)
            Modifica(c.modifica);
        const double temperatura = Blk3.SwtchTemp + 3; // what a block-3 edit asks for
        if (c.altraEcu)
            banco.suCom[1] = &altra;
        banco.comm.ComState = ComChiuso;
        ASSERT_TRUE(finoA([] { return LetturaIniziale; }, 1'000'000));
        if (c.durante) {
            Modifica(c.modifica);
            ASSERT_TRUE(ModelloInAttesa() || c.modifica != Modifica::Tabella);
        }
        ASSERT_TRUE(finoA([this] { return !LetturaIniziale && !logica.Timer2Occupato; }, 20'000'000));
        ASSERT_TRUE(finoA([] { return ScrittureInSospeso(ObjComm) == 0; }, 5'000'000));
        banco.corri(500'000);

        AvviaTimerSuBanco(banco, logica);
        EXPECT_FALSE(scrittaInLettura);
        EcuSim& ecu = c.altraEcu ? altra : a;
        const int scritture = ecu.richieste(c.scrittura);
        if (c.altraEcu) {
            EXPECT_EQ(scritture, 0);
            EXPECT_EQ(altra.blocco3, b3);
            EXPECT_EQ(altra.blocco5, b5);
            EXPECT_EQ(altra.blocco2.mid(3), b2.mid(3));
            EXPECT_EQ(altra.tabellaCorrezione, tabellaB);
            // The program's copies are B's own.
            EXPECT_EQ(Blk3.Cilindri, 6);
            EXPECT_EQ(Blk3.SwtchTemp, Blocco3DellEcu(b3).SwtchTemp);
            ASSERT_EQ(vista.nominate.size(), 1);
            EXPECT_TRUE(vista.nominate[0].contains(TestoPropri(c.nomeScrittura))) << vista.nominate[0].toStdString();
            EXPECT_TRUE(banco.log().contains(QStringLiteral(" DROPPED ")));
        } else {
            EXPECT_GT(scritture, 0);
            EXPECT_TRUE(vista.nominate.isEmpty()) << vista.nominate.join('\n').toStdString();
            if (c.modifica == Modifica::Blocco3 || c.modifica == Modifica::Blocco3ScritturaAlzata) {
                EXPECT_EQ(Blocco3DellEcu(a.blocco3).SwtchTemp, temperatura);
            }
            if (c.modifica == Modifica::Tabella) {
                EXPECT_NE(a.tabellaCorrezione, tabellaA);
            }
        }
    }
}

} // namespace
