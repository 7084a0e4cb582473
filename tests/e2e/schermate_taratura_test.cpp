// Picture of the Calibration page in a TaraMax cycle, the simulated car on
// gas at the target speed (see support/Schermate.h; scripts/screens.sh runs
// it). The waits of steps 01 and 02 are shortened so that the run gets there
// in a few seconds. Pictures of the question that offers an ECU its own
// table and settings back after a calibration it did not see the end of, of
// the box that says the restore's outcome, of the question a new run asks
// when such settings stand, and of the page when a stop's read-back differs,
// in English and Italian. Pictures of the box and the page after the cable
// went from the car a calibration held to another, of the box for each place
// that car may have been left in, of the page once it is back and its
// question answered, after a stop given up on a silent line and another car
// next, and after a start refused for another car, in English and Italian.

#include "core/Calibration.h"
#include "core/Records.h"
#include "mainwindow/PagineMain.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "mapmodel/CopieTaratura.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "service/CopieAggiornamento.h"
#include "service/TestiPropri.h"
#include "support/Schermate.h"
#include "util/GlobFunct.h"

#include <QAction>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A recorded box as the real one shows it.
void FotoBox(const RecordingMessages::Box& c, QWidget* padre, const QString& nome)
{
    const QMessageBox::Icon icona = c.icon == MsgIcon::Question  ? QMessageBox::Question
                                    : c.icon == MsgIcon::Warning ? QMessageBox::Warning
                                                                 : QMessageBox::Information;
    const QMessageBox::StandardButtons pulsanti =
        c.buttons == MsgButtons::YesNoCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                             : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(icona, c.title, c.text, pulsanti, padre);
    box.show();
    LasciaGirare(400);
    const QString file = QDir(CartellaSchermate()).filePath(nome + QStringLiteral(".png"));
    EXPECT_TRUE(box.grab().save(file)) << file.toStdString();
}

const char* Lingua(int lingua) { return lingua == 0 ? "-en" : "-it"; }

// The program's language from its menu (0 English, 1 Italian).
void ScegliLingua(int lingua)
{
    FinestraPrincipale->MnuLngT[lingua]->trigger();
    LasciaGirare(300);
}

// A car whose engine runs, at an offset the calibration finds.
void AutoDaTarare(EcuSim& sim)
{
    AutoSim a;
    a.offsetMs = 1.248;
    sim.accendiAuto(a);
}

TEST_F(Schermate, CalibrationSettingsOfferedBack)
{
    avvia();
    // The record a calibration leaves when the ECU does not see its end.
    ASSERT_TRUE(SalvaCopie(CopieTaraturaCorrenti(ObjComm), nullptr, nullptr, TipoRecord::Taratura));
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        ScegliLingua(lingua);
        // Asked at the next connection; Enter answers No, and a box says
        // what came of it.
        const FotoMessaggio foto({QStringLiteral("calibration-offer") + QLatin1String(Lingua(lingua)),
                                  QStringLiteral("calibration-declined") + QLatin1String(Lingua(lingua))});
        ecu.staccaCavo();
        ASSERT_TRUE(AttendiSchermata([] { return ConnessioneInCorso; }, 10'000));
        ASSERT_TRUE(ecu.collegaCavo());
        EXPECT_TRUE(AttendiSchermata([&] { return foto.Vista(); }, 30'000));
    }
    // Yes: the box that says the settings were given back and read back.
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        ASSERT_TRUE(SalvaCopie(CopieTaraturaCorrenti(ObjComm), nullptr, nullptr, TipoRecord::Taratura));
        ScegliLingua(lingua);
        caselle.boxes.clear();
        caselle.answers = {MsgResult::Yes, MsgResult::Ok};
        bool fotografata = false;
        caselle.allaComparsa = [&] {
            if (caselle.boxes.size() == 2) {
                FotoBox(caselle.boxes.back(), FinestraPrincipale,
                        QStringLiteral("calibration-given-back") + QLatin1String(Lingua(lingua)));
                fotografata = true;
            }
        };
        ecu.staccaCavo();
        ASSERT_TRUE(AttendiSchermata([] { return ConnessioneInCorso; }, 10'000));
        ASSERT_TRUE(ecu.collegaCavo());
        EXPECT_TRUE(AttendiSchermata([&] { return fotografata; }, 30'000));
        caselle.allaComparsa = nullptr;
    }
}

// A run started while a calibration's settings stand for this ECU: the
// question first (Cancel, its default, starts nothing).
TEST_F(Schermate, CalibrationStartWithSettingsStanding)
{
    avvia();
    ASSERT_TRUE(SalvaCopie(CopieTaraturaCorrenti(ObjComm), nullptr, nullptr, TipoRecord::Taratura));
    FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        ScegliLingua(lingua);
        caselle.boxes.clear();
        caselle.answers = {MsgResult::Cancel};
        bool fotografata = false;
        caselle.allaComparsa = [&] {
            FotoBox(caselle.boxes.back(), FinestraPrincipale,
                    QStringLiteral("calibration-start-offer") + QLatin1String(Lingua(lingua)));
            fotografata = true;
        };
        FinestraPrincipale->Grafici->CmdCalStart->click();
        EXPECT_TRUE(AttendiSchermata([&] { return fotografata; }, 10'000));
        caselle.allaComparsa = nullptr;
        EXPECT_EQ(StatoTaratura, TaraStatoInattivo);
        // The page says nothing was written.
        LasciaGirare(500);
        salva(FinestraPrincipale, QStringLiteral("calibration-start-declined-page") + QLatin1String(Lingua(lingua)));
    }
}

// A stop whose read-back differs from the saved copy: the page says so.
TEST_F(Schermate, CalibrationStopReadBackDiffers)
{
    avvia(AutoDaTarare);
    FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        ScegliLingua(lingua);
        FinestraPrincipale->Grafici->CmdCalStart->click();
        ASSERT_TRUE(AttendiSchermata([] { return StatoTaratura >= TaraStatoAttesaMin; }, 60000)) << StatoTaratura;
        ecu.conSim([](EcuSim& sim) {
            sim.voceTabellaAlterata = 60;
            return 0;
        });
        FinestraPrincipale->Grafici->CmdCalCancel->click();
        LasciaGirare(300);
        FinestraPrincipale->Grafici->CmdCalCancel->click();
        EXPECT_TRUE(
            AttendiSchermata([] { return StatoTaratura == TaraStatoInattivo && !EcuTenutaInSlave; }, 30000));
        LasciaGirare(600);
        salva(FinestraPrincipale, QStringLiteral("calibration-readback-differs") + QLatin1String(Lingua(lingua)));
        ecu.conSim([](EcuSim& sim) {
            sim.voceTabellaAlterata = -1;
            return 0;
        });
        for (const RecordInSospeso& r : RecordTaraturaTutti())
            ChiudiRecord(r.percorso);
    }
}

TEST_F(Schermate, CalibrationRun)
{
    avvia(AutoDaTarare);
    ParametriTaratura.Valore[2] = 4; // ticks of waiting in step 01
    ParametriTaratura.Valore[4] = 4; // ticks above the target speed in step 02
    FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
    LasciaGirare(500);
    FinestraPrincipale->Grafici->CmdCalStart->click();
    ASSERT_TRUE(AttendiSchermata([] { return StatoTaratura >= TaraStatoAttesaRpmMax; }, 60000)) << StatoTaratura;
    ecu.conSim([](EcuSim& sim) {
        sim.automobile()->copione[0].giri = 2500; // the installer raises the speed
        return 0;
    });
    LogicaTaratura* t = FinestraPrincipale->Calibrazione;
    ASSERT_TRUE(AttendiSchermata(
        [t] { return StatoTaratura == TaraStatoCicloMax && Blk2.StatoAlim == 3 && t->Contatore <= 2; }, 60000))
        << StatoTaratura;
    salva(FinestraPrincipale, QStringLiteral("calibration-run"));

    // Esc twice: the run is discarded and the ECU put back.
    FinestraPrincipale->Grafici->CmdCalCancel->click();
    LasciaGirare(300);
    FinestraPrincipale->Grafici->CmdCalCancel->click();
    EXPECT_TRUE(AttendiSchermata([] { return StatoTaratura == TaraStatoInattivo && !EcuTenutaInSlave; }, 30000));
}

// The calibration holds the car in SLAVE on its flat table; the cable goes
// to another car (the simulated ECU tells another serial once plugged again).
TEST_F(Schermate, CalibrationEndedForAnotherCar)
{
    avvia(AutoDaTarare);
    const QByteArray collaudo = ecu.conSim([](EcuSim& sim) { return sim.datiCollaudo; });
    FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        ScegliLingua(lingua);
        const int pezzi = ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_WRT_TBL_COR); });
        FinestraPrincipale->Grafici->CmdCalStart->click();
        ASSERT_TRUE(AttendiSchermata(
            [&] {
                return ecu.conSim([&](EcuSim& sim) {
                    return sim.modo() == ModoEcu::Slave && sim.richieste(CMD_WRT_TBL_COR) >= pezzi + 4;
                });
            },
            60'000));
        const FotoMessaggio foto(lingua == 0 ? QStringLiteral("calibration-other-car-en")
                                             : QStringLiteral("calibration-other-car-it"));
        ecu.staccaCavo();
        ecu.conSim([lingua](EcuSim& sim) {
            sim.impostaMatricola(lingua == 0 ? "0000000B02" : "0000000C03");
            sim.impostaModo(ModoEcu::Run);
            return 0;
        });
        LasciaGirare(2000);
        ASSERT_TRUE(ecu.collegaCavo());
        ASSERT_TRUE(AttendiSchermata([&] { return foto.Vista(); }, 60'000));
        LasciaGirare(500);
        salva(FinestraPrincipale, lingua == 0 ? QStringLiteral("calibration-other-car-page-en")
                                              : QStringLiteral("calibration-other-car-page-it"));

        // The first car back: asked, Enter (No); the page says what came of
        // it, no longer that another car is on the line.
        const FotoMessaggio ritorno({QStringLiteral("calibration-car-back-offer") + QLatin1String(Lingua(lingua)),
                                     QStringLiteral("calibration-car-back-declined") + QLatin1String(Lingua(lingua))});
        ecu.staccaCavo();
        ecu.conSim([&collaudo](EcuSim& sim) {
            sim.datiCollaudo = collaudo;
            return 0;
        });
        LasciaGirare(2000);
        ASSERT_TRUE(ecu.collegaCavo());
        ASSERT_TRUE(AttendiSchermata([&] { return ritorno.Vista(); }, 60'000));
        LasciaGirare(800);
        salva(FinestraPrincipale, QStringLiteral("calibration-car-back-page") + QLatin1String(Lingua(lingua)));
        for (const RecordInSospeso& r : RecordTaraturaTutti())
            ChiudiRecord(r.percorso);
    }
}

// The box for each place the car a calibration held may have been left in,
// as far as it acknowledged, once another car is on the line.
TEST_F(Schermate, CalibrationOtherCarWhereTheFirstWasLeft)
{
    avvia();
    const QString file = QStringLiteral("BACKUP/TQL16_0000000A01_20250101_120000.ecu");
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        ScegliLingua(lingua);
        const struct {
            TestoProprio dove;
            const char* nome;
        } casi[] = {
            {TestoProprio::TaraLasciataSlaveInParte, "table-in-part"},
            {TestoProprio::TaraLasciataSlaveTabella, "table-back"},
            {TestoProprio::TaraLasciataForseSlave, "maybe-slave"},
            {TestoProprio::TaraLasciataForseRun, "maybe-run"},
            {TestoProprio::TaraLasciataRun, "run"},
            {TestoProprio::TaraLasciataIntatta, "untouched"},
        };
        for (const auto& c : casi) {
            const QString testo = TestoPropri(TestoProprio::TaraAltraEcu)
                                      .arg(QStringLiteral("TQL16 0000000A01"), file, TestoPropri(c.dove));
            FotoBox({testo, TitoloApplicazione, MsgIcon::Warning, MsgButtons::Ok, MsgResult::Ok}, FinestraPrincipale,
                    QStringLiteral("calibration-other-car-") + QLatin1String(c.nome) + QLatin1String(Lingua(lingua)));
        }
    }
}

// The stop meets a silent line and gives up; then another car answers: the
// page names it as another car, no longer saying that the ECU did not answer.
TEST_F(Schermate, CalibrationStopGivenUpThenAnotherCar)
{
    avvia(AutoDaTarare);
    const QByteArray collaudo = ecu.conSim([](EcuSim& sim) { return sim.datiCollaudo; });
    FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        ScegliLingua(lingua);
        FinestraPrincipale->Grafici->CmdCalStart->click();
        ASSERT_TRUE(AttendiSchermata([] { return StatoTaratura >= TaraStatoAttesaMin && EcuTenutaInSlave; }, 60'000));
        ecu.conSim([](EcuSim& sim) {
            sim.aggiungiGuasto({TipoGuasto::Perso, -1, -1, 1.0});
            return 0;
        });
        FinestraPrincipale->Grafici->CmdCalCancel->click();
        LasciaGirare(300);
        FinestraPrincipale->Grafici->CmdCalCancel->click();
        LogicaTaratura* t = FinestraPrincipale->Calibrazione;
        const QString nonRisponde = TestoPropri(TestoProprio::TaraNonRipristinati).section(QLatin1Char(':'), 0, 0);
        ASSERT_TRUE(AttendiSchermata(
            [&] { return StatoTaratura == TaraStatoInattivo && t->Schermo.LblCalMsg.startsWith(nonRisponde); },
            60'000));
        // Another car behind the cable.
        ecu.staccaCavo();
        ecu.conSim([lingua](EcuSim& sim) {
            sim.azzeraGuasti();
            sim.impostaMatricola(lingua == 0 ? "0000000B02" : "0000000C03");
            sim.impostaModo(ModoEcu::Run);
            return 0;
        });
        LasciaGirare(2000);
        ASSERT_TRUE(ecu.collegaCavo());
        const QString altra = TestoPropri(TestoProprio::TaraAltraEcu).section(QLatin1Char('('), 0, 0);
        ASSERT_TRUE(AttendiSchermata([&] { return t->Schermo.LblCalMsg.startsWith(altra); }, 60'000));
        LasciaGirare(500);
        salva(FinestraPrincipale, QStringLiteral("calibration-given-up-other-car-page") + QLatin1String(Lingua(lingua)));
        // The first car back for the next language, its record given up.
        ecu.staccaCavo();
        ecu.conSim([&collaudo](EcuSim& sim) {
            sim.datiCollaudo = collaudo;
            return 0;
        });
        for (const RecordInSospeso& r : RecordTaraturaTutti())
            ChiudiRecord(r.percorso);
        LasciaGirare(2000);
        ASSERT_TRUE(ecu.collegaCavo());
        ASSERT_TRUE(AttendiSchermata([] { return FirmwareVerificato && !ConnessioneInCorso; }, 60'000));
    }
}

// A start while the ECU on the line tells another serial than the one whose
// settings were read: the page says why the calibration did not start.
TEST_F(Schermate, CalibrationStartRefusedForAnotherCar)
{
    avvia();
    FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
    for (int lingua : {0, 1}) {
        SCOPED_TRACE(lingua);
        ScegliLingua(lingua);
        ecu.conSim([lingua](EcuSim& sim) {
            sim.impostaMatricola(lingua == 0 ? "0000000B02" : "0000000C03");
            return 0;
        });
        FinestraPrincipale->Grafici->CmdCalStart->click();
        LogicaTaratura* t = FinestraPrincipale->Calibrazione;
        const QString rifiuto = TestoPropri(TestoProprio::TaraNonAvviata).section(QLatin1Char('('), 0, 0);
        ASSERT_TRUE(AttendiSchermata([&] { return t->Schermo.LblCalMsg.startsWith(rifiuto); }, 30'000));
        LasciaGirare(500);
        salva(FinestraPrincipale, QStringLiteral("calibration-start-refused-page") + QLatin1String(Lingua(lingua)));
    }
}

} // namespace
