// Pictures of the boxes that name edits not written: those a close could not
// write, in Italian (the simulated ECU stops answering; a configuration edit,
// the Map page's band and a model-line edit, then the close box), and those
// dropped because another ECU came on the line, in English and Italian (two
// edits of block 3, one of the configuration page and one of the Expert
// window, pending as the cable goes to another car), at once or by a close
// during that car's first reads, and the box of a close that could not give
// a silent ECU back what the calibration took, in Italian; an edit whose
// write at the close lost its reply, named as perhaps written, in English
// and Italian; and, in English and Italian, the box of a close that could not
// give RUN back to the car the Expert page switched to SLAVE, and the
// question that offers that car RUN at the next start. See
// support/Schermate.h; scripts/screens.sh runs them.

#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "ecusim/EcuSim.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "mainwindow/PagineMain.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "service/FrmSetExpert.h"
#include "support/ExpertSbloccato.h"
#include "support/Schermate.h"
#include "util/MessageService.h"

#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

TEST_F(Schermate, EditsNotWrittenAtTheClose)
{
    avvia();
    FinestraPrincipale->MnuLngT[1]->trigger();
    LasciaGirare(300);
    ecu.conSim([](EcuSim& sim) {
        sim.aggiungiGuasto({TipoGuasto::Perso, -1, -1, 1.0});
        return 0;
    });
    Blk3DaScrivere.SwtchTemp = Blk3.SwtchTemp == 40 ? 41 : 40;
    RitardoScritturaBlk3 = 1.0;
    RitardoScritturaTabCorr = 2.0;
    // The Map page's band, named as the band.
    Blk5DaScrivere.GiriMappaturaMin = 3200;
    Blk5DaScrivere.GiriMappaturaMax = 3700;
    RitardoScritturaBlk5 = 1.0;

    fotografaChiusura(QStringLiteral("close-not-written-it"));
}

// A configuration edit whose write at the close loses its reply: the close
// names it as perhaps written into the ECU, in English and Italian.
TEST_F(Schermate, AnEditPerhapsWrittenAtTheClose)
{
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        ASSERT_NO_FATAL_FAILURE(avviaInLingua(lingua));
        ecu.conSim([](EcuSim& sim) {
            sim.aggiungiGuasto({TipoGuasto::Perso, CMD_WRT_MEM3, -1, 1.0});
            return 0;
        });
        Blk3DaScrivere.SwtchTemp = Blk3.SwtchTemp == 40 ? 41 : 40;
        RitardoScritturaBlk3 = 1.0;
        fotografaChiusura(lingua == 0 ? QStringLiteral("close-perhaps-en") : QStringLiteral("close-perhaps-it"));
        caselle.boxes.clear();
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = 0;
        RichiestaScritturaBlk3 = false;
        ecu.conSim([](EcuSim& sim) {
            sim.azzeraGuasti();
            return 0;
        });
    }
}

TEST_F(Schermate, EditsDroppedForAnotherEcu)
{
    avvia();
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        FinestraPrincipale->MnuLngT[lingua]->trigger();
        LasciaGirare(300);
        const FotoMessaggio foto(lingua == 0 ? QStringLiteral("edits-dropped-en") : QStringLiteral("edits-dropped-it"));
        ecu.staccaCavo();
        // One setting of the configuration page, one of the Expert window.
        Blk3DaScrivere.SwtchTemp = Blk3.SwtchTemp + 3;
        Blk3DaScrivere.TypSensTemp = Blk3.TypSensTemp == 0 ? 1 : 0;
        RitardoScritturaBlk3 = 1.0;
        ecu.conSim([](EcuSim& sim) {
            sim.blocco3[2] = char(uint8_t(sim.blocco3[2]) + 7); // another car's switch-over temperature
            return 0;
        });
        ASSERT_TRUE(AttendiSchermata([] { return ConnessioneInCorso; }, 10'000));
        ASSERT_TRUE(ecu.collegaCavo());
        EXPECT_TRUE(AttendiSchermata([&] { return foto.Vista(); }, 30'000));
    }
}

TEST_F(Schermate, EditsHeldBackFromAnotherEcuAtTheClose)
{
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        ASSERT_NO_FATAL_FAILURE(avviaInLingua(lingua));
        const auto prima = ecu.conSim([](EcuSim& sim) { return std::pair(sim.blocco3, sim.tabellaCorrezione); });
        ecu.staccaCavo();
        Blk3DaScrivere.SwtchTemp = Blk3.SwtchTemp + 3;
        Blk3DaScrivere.TypSensTemp = Blk3.TypSensTemp == 0 ? 1 : 0;
        RitardoScritturaBlk3 = 1.0;
        ecu.conSim([](EcuSim& sim) {
            sim.blocco3[2] = char(uint8_t(sim.blocco3[2]) + 7); // another car's switch-over temperature
            sim.ritardoRispostaUs = 20'000;
            sim.azzeraConteggi();
            return 0;
        });
        ASSERT_TRUE(AttendiSchermata([] { return ConnessioneInCorso; }, 10'000));
        ASSERT_TRUE(ecu.collegaCavo());
        // The close during the first reads of the other car.
        ASSERT_TRUE(AttendiSchermata(
            [this] { return ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_READ_TBL_COR); }) >= 4; },
            30'000));
        fotografaChiusura(lingua == 0 ? QStringLiteral("close-held-back-en") : QStringLiteral("close-held-back-it"));
        caselle.boxes.clear();
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = 0;
        RichiestaScritturaBlk3 = false;
        ecu.conSim([&](EcuSim& sim) {
            sim.blocco3 = prima.first;
            sim.ritardoRispostaUs = 2000;
            return 0;
        });
    }
}

TEST_F(Schermate, CalibrationLeftInASilentEcuAtTheClose)
{
    avvia([](EcuSim& sim) {
        AutoSim a;
        a.offsetMs = 1.248;
        sim.accendiAuto(a);
    });
    FinestraPrincipale->MnuLngT[1]->trigger();
    FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
    LasciaGirare(300);
    const int pezzi = ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_WRT_TBL_COR); });
    FinestraPrincipale->Grafici->CmdCalStart->click();
    // SLAVE, and the calibration's table taken whole; then the ECU falls silent.
    ASSERT_TRUE(AttendiSchermata(
        [&] {
            return ecu.conSim([&](EcuSim& sim) {
                return sim.modo() == ModoEcu::Slave && sim.richieste(CMD_WRT_TBL_COR) >= pezzi + 4;
            });
        },
        60'000));
    ecu.conSim([](EcuSim& sim) {
        sim.aggiungiGuasto({TipoGuasto::Perso, -1, -1, 1.0});
        return 0;
    });
    fotografaChiusura(QStringLiteral("close-calibration-left-it"));
}

TEST_F(Schermate, ExpertSlaveLeftAtTheCloseAndOfferedRunAtTheNextStart)
{
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        const QString lng = lingua == 0 ? QStringLiteral("en") : QStringLiteral("it");
        ASSERT_NO_FATAL_FAILURE(avviaInLingua(lingua));
        // SLAVE from the Expert page, then the cable pulled and the program
        // closed.
        QPointer<FrmSetExpert> expert = ApriExpertSecondoLivello(FinestraPrincipale);
        ASSERT_TRUE(expert);
        caselle.answers = {MsgResult::Yes};
        expert->CmdChangeStatoEcu->click();
        ASSERT_TRUE(AttendiSchermata(
            [this] { return ecu.conSim([](EcuSim& sim) { return sim.modo() == ModoEcu::Slave; }); }, 10'000));
        expert->close();
        ecu.staccaCavo();
        ASSERT_TRUE(AttendiSchermata([] { return ObjComm->ComState != ComPronto; }, 10'000));
        fotografaChiusura(QStringLiteral("close-slave-left-") + lng);
        caselle.boxes.clear();
        ASSERT_TRUE(ecu.collegaCavo());

        // The next start: the car, in SLAVE, is offered RUN (Enter: No).
        {
            const FotoMessaggio foto(QStringLiteral("slave-offer-run-") + lng);
            RichiestaUscita = false;
            FirmwareVerificato = false;
            ImpostaSenzaDomande(false);
            avviaFinestra();
            FinestraPrincipale->resize(1024, 740);
            EXPECT_TRUE(AttendiSchermata([&] { return foto.Vista(); }, 30'000));
        }
        // No leaves it as it is, and nothing of this run holds it.
        QPointer<FrmZB316> w = FinestraPrincipale;
        w->close();
        AttendiSchermata([&] { return w.isNull(); }, 30'000);
        ecu.conSim([](EcuSim& sim) {
            EXPECT_EQ(sim.modo(), ModoEcu::Slave);
            sim.impostaModo(ModoEcu::Run);
            return 0;
        });
    }
}
