// A configuration file loaded into the car from the File menu, with the real
// main window on the link bench: a load cut short names what the ECU took
// and what not, and why; a load that waited for an ECU goes only into the
// car it was chosen for, and says when and into which ECU it was written.

#include "core/ConfigFiles.h"
#include "core/CorrectionTable.h"
#include "core/Records.h"
#include "link/Frames.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/PagineGrafici.h"
#include "mainwindow/LogicaPrincipale.h"
#include "requests/ConfigCommands.h"
#include "service/DialoghiFile.h"
#include "service/TestiPropri.h"
#include "support/BlocchiEcu.h"
#include "support/FinestraSuBanco.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString Inizio(TestoProprio t) { return TestoPropri(t).section(QStringLiteral("%1"), 0, 0); }

struct CaricamentoAuto : FinestraSuBanco {
    QString file;      // the car's settings with a switch-over temperature of its own
    double temperatura = 0;

    void SetUp() override
    {
        FinestraSuBanco::SetUp();
        const BloccoParametri3 b3 = Blk3;
        temperatura = Blk3.SwtchTemp == 40 ? 45 : 40;
        Blk3.SwtchTemp = temperatura;
        file = banco.radice.path(QStringLiteral("auto.par"));
        ASSERT_TRUE(SalvaFileConfigurazione(file));
        Blk3 = b3;
        setDialogoFile([this](QWidget*, const RichiestaDialogo&) { return file; });
    }
    void TearDown() override
    {
        setDialogoFile({});
        FinestraSuBanco::TearDown();
    }
    // File > Load configuration, the file chosen in its dialog.
    void carica() { w->MnuFileLoadConf->trigger(); }
    bool delFile(const EcuSim& e) const { return Blocco3DellEcu(e.blocco3).SwtchTemp == temperatura; }
    QString nome() const { return QFileInfo(file).fileName(); }
};

// The ECU refuses block 5, or goes silent once block 3 is written: the box
// names blocks 2 and 3 as written into that ECU, block 5 as not (refused) or
// as perhaps (sent to a silent ECU), the table as not, and why. A
// refusal ends the load; after a silence the file stays queued and goes into
// the same car when it answers again, which is said.
TEST_F(CaricamentoAuto, ALoadCutShortSaysWhatWasWrittenAndWhy)
{
    struct Caso {
        const char* nome;
        bool rifiuto; // else silent
    };
    for (const Caso& c : {Caso{"block 5 refused", true}, Caso{"silent after block 3", false}}) {
        SCOPED_TRACE(c.nome);
        banco.caselle.boxes.clear();
        a.azzeraConteggi();
        std::function<void()> pompa = banco.aOgniPasso;
        if (c.rifiuto) {
            Guasto g;
            g.tipo = TipoGuasto::Stato;
            g.comando = CMD_WRT_MEM5;
            a.aggiungiGuasto(g);
        } else {
            banco.aOgniPasso = [&, pompa] {
                pompa();
                if (a.richieste(CMD_WRT_MEM3) > 0 && a.richieste(CMD_WRT_MEM5) == 0) {
                    Guasto g; // no answer to anything from now on
                    a.aggiungiGuasto(g);
                }
            };
        }
        carica();
        ASSERT_EQ(CodaConfigurazione().file, file);
        ASSERT_TRUE(banco.finoA([&] { return !banco.caselle.boxes.empty(); }, 60'000'000));
        banco.aOgniPasso = pompa;

        // Block 5 refused is not written; sent to a silent ECU it is perhaps
        // written. What was written is named with the ECU it went into.
        QString scritte = NomiScritture(ScritturaPendente::Blocco2 | ScritturaPendente::Blocco3);
        if (!c.rifiuto)
            scritte += QStringLiteral(", ") + TestoPropri(TestoProprio::AggPresoForse).arg(NomiScritture(ScritturaPendente::Blocco5));
        const QString ecu = QStringLiteral("<ECU>");
        const QStringList atteso =
            TestoPropri(c.rifiuto ? TestoProprio::CaricamentoAbbandonato : TestoProprio::CaricamentoInterrotto)
                .arg(nome(),
                     TestoPropri(c.rifiuto ? TestoProprio::CaricamentoRifiutato : TestoProprio::CaricamentoSenzaRisposta),
                     TestoPropri(TestoProprio::ScritteNellEcu).arg(scritte, ecu),
                     NomiScritture(c.rifiuto ? ScritturaPendente::Blocco5 | ScritturaPendente::Tabella
                                             : unsigned(ScritturaPendente::Tabella)))
                .split(ecu);
        ASSERT_EQ(banco.caselle.boxes.size(), 1u);
        ASSERT_EQ(atteso.size(), 2);
        const QString testo = banco.caselle.boxes[0].text;
        EXPECT_TRUE(testo.startsWith(atteso[0])) << testo.toStdString();
        EXPECT_TRUE(testo.endsWith(atteso[1])) << testo.toStdString();
        EXPECT_TRUE(testo.mid(atteso[0].size()).contains(QStringLiteral("0000123456"))) << testo.toStdString();
        EXPECT_EQ(a.richieste(CMD_WRT_MEM3), 1);
        EXPECT_TRUE(delFile(a));
        EXPECT_EQ(a.richieste(CMD_WRT_TBL_COR), 0);
        if (c.rifiuto) {
            EXPECT_TRUE(FileConfigInAttesa.isEmpty()); // not tried again
            a.azzeraGuasti();
        } else {
            // The same car answers again: the file goes into it, and that is said.
            EXPECT_EQ(FileConfigInAttesa, file);
            a.azzeraGuasti();
            ASSERT_TRUE(banco.finoA([] { return FileConfigInAttesa.isEmpty(); }, 60'000'000));
            banco.corri(1'000'000);
            ASSERT_EQ(banco.caselle.boxes.size(), 2u);
            EXPECT_TRUE(banco.caselle.boxes[1].text.startsWith(Inizio(TestoProprio::CaricamentoScrittoDopo)
                                                               + nome()));
            EXPECT_TRUE(banco.caselle.boxes[1].text.contains(QStringLiteral("0000123456")));
            EXPECT_EQ(a.salvataggiFlash(), 1);
        }
        ASSERT_TRUE(connessa());
        banco.corri(1'000'000);
    }
}

// A file chosen while the cable is pulled, after the program held one car's
// values: that car, back after 20 s, gets it, and is told when and into which
// ECU; another car gets nothing of it, and the file is named as dropped.
TEST_F(CaricamentoAuto, AFileChosenWhileNoEcuAnswersGoesOnlyIntoTheCarItWasChosenFor)
{
    for (EcuSim* ecu : {&b, &a}) {
        const bool stessa = ecu == &a;
        SCOPED_TRACE(stessa ? "the same car back" : "another car");
        sposta(nullptr);
        banco.caselle.boxes.clear();
        a.azzeraConteggi();
        b.azzeraConteggi();
        carica();
        ASSERT_EQ(FileConfigInAttesa, file);
        banco.corri(20'000'000);
        sposta(ecu);
        ASSERT_TRUE(connessa());
        ASSERT_TRUE(banco.finoA([] { return FileConfigInAttesa.isEmpty(); }, 30'000'000));
        banco.corri(2'000'000);
        ASSERT_EQ(banco.caselle.boxes.size(), 1u);
        const QString testo = banco.caselle.boxes[0].text;
        if (stessa) {
            EXPECT_TRUE(delFile(a));
            EXPECT_EQ(a.salvataggiFlash(), 1);
            EXPECT_TRUE(testo.startsWith(Inizio(TestoProprio::CaricamentoScrittoDopo) + nome())) << testo.toStdString();
            EXPECT_TRUE(testo.contains(QStringLiteral("0000123456"))) << testo.toStdString();
        } else {
            EXPECT_FALSE(delFile(b));
            for (uint8_t cmd : {CMD_WRT_MEM2, CMD_WRT_MEM3, CMD_WRT_MEM5, CMD_WRT_TBL_COR, CMD_SAVE_FLASH})
                EXPECT_EQ(b.richieste(cmd), 0) << int(cmd);
            EXPECT_TRUE(testo.startsWith(Inizio(TestoProprio::ModificheNonDellaEcu))) << testo.toStdString();
            EXPECT_TRUE(testo.contains(TestoPropri(TestoProprio::ChiusuraConfigurazione).arg(nome())))
                << testo.toStdString();
            // Back on the car it was chosen for, which held the values shown.
            sposta(&a);
            ASSERT_TRUE(connessa());
        }
    }
}

// A file chosen in the File menu's dialog, or the factory configuration
// confirmed in Reset All's questions, while the cable went to another car:
// the choice was made for the car before. Nothing is queued, the other car
// gets nothing, and the file is named as dropped.
TEST_F(CaricamentoAuto, AChoiceMadeWhileTheCableWentToAnotherCarQueuesNothing)
{
    struct Caso {
        const char* nome;
        bool fabbrica;
    };
    for (const Caso& c : {Caso{"the File menu's dialog", false}, Caso{"Reset All's questions", true}}) {
        SCOPED_TRACE(c.nome);
        banco.caselle.boxes.clear();
        b.azzeraConteggi();
        bool spostata = false;
        const auto altraAuto = [&] {
            if (spostata)
                return;
            spostata = true;
            sposta(&b);
            ASSERT_TRUE(connessa());
        };
        QString scelto = file;
        if (c.fabbrica) {
            scelto = PercorsoDefaultXar();
            // Yes to the factory configuration, No to saving the current one first.
            banco.caselle.answers = {MsgResult::Yes, MsgResult::No};
            banco.caselle.allaComparsa = altraAuto;
            QTest::mouseClick(w->Grafici->Modello->CmdReserVar, Qt::LeftButton);
            banco.caselle.allaComparsa = nullptr;
        } else {
            setDialogoFile([&](QWidget*, const RichiestaDialogo&) {
                altraAuto();
                return file;
            });
            carica();
        }
        ASSERT_TRUE(spostata);
        EXPECT_TRUE(FileConfigInAttesa.isEmpty());
        banco.corri(3'000'000);
        for (uint8_t cmd : {CMD_WRT_MEM2, CMD_WRT_MEM3, CMD_WRT_MEM5, CMD_WRT_TBL_COR, CMD_SAVE_FLASH})
            EXPECT_EQ(b.richieste(cmd), 0) << int(cmd);
        const QString nomi = banco.caselle.boxes.empty() ? QString() : banco.caselle.boxes.back().text;
        EXPECT_TRUE(nomi.startsWith(Inizio(TestoProprio::ModificheNonDellaEcu))) << nomi.toStdString();
        EXPECT_TRUE(nomi.contains(TestoPropri(TestoProprio::ChiusuraConfigurazione).arg(QFileInfo(scelto).fileName())))
            << nomi.toStdString();
        sposta(&a); // the next row starts on the first car
        ASSERT_TRUE(connessa());
    }
}

struct CaricamentoPrimaDellAuto : CaricamentoAuto {
    CaricamentoPrimaDellAuto() { senzaEcuAllAvvio = true; }
};

// A file chosen before any ECU answered in this run is for the first that
// does; once written, the program says when and into which ECU.
TEST_F(CaricamentoPrimaDellAuto, AFileChosenBeforeAnyEcuGoesIntoTheFirstAndSaysSo)
{
    carica();
    ASSERT_EQ(FileConfigInAttesa, file);
    banco.corri(20'000'000);
    banco.suCom[1] = &a;
    ASSERT_TRUE(connessa());
    ASSERT_TRUE(banco.finoA([] { return FileConfigInAttesa.isEmpty(); }, 30'000'000));
    banco.corri(1'000'000);
    EXPECT_TRUE(delFile(a));
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_TRUE(banco.caselle.boxes[0].text.startsWith(Inizio(TestoProprio::CaricamentoScrittoDopo) + nome()))
        << banco.caselle.boxes[0].text.toStdString();
    EXPECT_TRUE(banco.caselle.boxes[0].text.contains(QStringLiteral("0000123456")));
}

} // namespace
