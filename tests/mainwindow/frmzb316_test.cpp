// The main window's load, close request and unload.

#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/FakePortDriver.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/ContaAttese.h"
#include "mainwindow/FrmZB316.h"
#include "mainwindow/MessaggiQt.h"
#include "mainwindow/PannelliPrincipali.h"
#include "mainwindow/PannelloValori.h"
#include "mainwindow/StatoCom.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/Scheduler.h"
#include "service/DialoghiFile.h"
#include "service/TestiPropri.h"
#include "support/FinestraPorteFinte.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"
#include "util/Lingue.h"
#include "util/MessageService.h"
#include "util/SegnaliFine.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>

namespace {

// Runs the event loop until the condition holds (at most maxMs).
bool Attendi(const std::function<bool()>& cond, int maxMs = 5000) { return AttendiEventi(cond, maxMs, 2); }

struct Finestra : FinestraPorteFinte {
    void SetUp() override
    {
        FinestraPorteFinte::SetUp();
        RichiestaUscita = false;
        StatoProceduraBlocco2 = 0;
        EcuTenutaInSlave = false;
    }
};

TEST_F(Finestra, LoadSetsTheStartState)
{
    root.write("BIN/RxTx.TXT", "previous run\r\n");
    Blk3.Cilindri = 4;
    Blk3.SwtchTemp = 77;
    Blk3DaScrivere.SwtchTemp = 12;
    carica();
    EXPECT_EQ(w->windowTitle(), ObjLingue.VoceDizionario(0, 0));
    EXPECT_FALSE(w->windowTitle().isEmpty());
    const double partenza[6] = {3, 7, 17, 23, 53, 101};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(ContatoreTimer2[k], partenza[k]) << k;
    EXPECT_TRUE(RichiestaLetturaBlk1 && RichiestaLetturaBlk2 && RichiestaLetturaBlk3 && RichiestaLetturaBlk5
                && RichiestaLetturaDatiCollaudo && RichiestaLetturaTabCorr && ConnessioneInCorso
                && LetturaIniziale);
    EXPECT_EQ(Blk3.SwtchTemp, 50);
    EXPECT_EQ(Blk3.InjTempo1, 3000);
    EXPECT_EQ(Blk5.GiriMappaturaMax, 2700);
    EXPECT_EQ(Blk3DaScrivere.SwtchTemp, NessunaModificaDouble);
    EXPECT_EQ(PathFirmwareDefault, root.path("BIN/6W4410_C.frh"));
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_FALSE(w->Timer2->isActive());
    EXPECT_EQ(w->Timer1->interval(), 1);
    EXPECT_EQ(w->Timer2->interval(), 14);
    // The language menu: one item per language, the current one checked.
    ASSERT_EQ(w->MnuLngT.size(), 2);
    EXPECT_EQ(w->MnuLngT[1]->text(), "Italiano");
    EXPECT_TRUE(w->MnuLngT[0]->isChecked());
    // The traffic log starts again with its header; the old one is kept aside.
    EXPECT_EQ(root.read("BIN/RxTx_Last.TXT"), "previous run\r\n");
    const QByteArray log = root.read("BIN/RxTx.TXT");
    EXPECT_TRUE(log.startsWith('"'));
    EXPECT_TRUE(log.contains(" O  Rel. #2.03 (20090714) " + ObjLingue.VoceDizionario(0, 0).toLatin1() + " "));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Finestra, ActivationReportsADictionaryWhoseLanguagesDiffer)
{
    root.write("LNG/V5.diz", "###\r\n#English\r\na\r\nb\r\n###\r\n#Italiano\r\nuno\r\n");
    ObjLingue.LoadDizionario();
    carica();
    w->show();
    QApplication::setActiveWindow(w.get());
    Attendi([&] { return !boxes.boxes.empty(); }, 2000);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              "Dictionary error: Italiano\r\n" + QDir::toNativeSeparators(root.path(QStringLiteral("LNG/V5.diz"))));
    EXPECT_EQ(boxes.boxes[0].icon, MsgIcon::Critical);
}

TEST_F(Finestra, MenuTreeHasTheDeviceItemsUnderProject)
{
    carica();
    // The menu bar: File, View, Project, Language, ?; Device is a submenu of
    // Project and holds OFFLINE, SEARCH COM, a separator and the ports.
    QList<QMenu*> barra;
    for (QAction* a : w->menuBar()->actions())
        barra << a->menu();
    EXPECT_EQ(barra, (QList<QMenu*>{w->MnuFile, w->MnuView, w->MnuPjct, w->MnuLng, w->MnuInfo}));
    const QList<QAction*> progetto = w->MnuPjct->actions();
    ASSERT_EQ(progetto.size(), 1);
    EXPECT_EQ(progetto[0]->menu(), w->MnuDevice);
    const QList<QAction*> dispositivo = w->MnuDevice->actions();
    ASSERT_EQ(dispositivo.size(), 13);
    EXPECT_EQ(dispositivo[0], w->MnuOffLine);
    EXPECT_EQ(dispositivo[1], w->MnuSearcCom);
    EXPECT_TRUE(dispositivo[2]->isSeparator());
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(dispositivo[3 + j], w->MnuDevCom[j]) << j;
}

TEST_F(Finestra, AutoTuningFollowsTheVacuumBox)
{
    carica();
    QCheckBox* autoTuning = w->Grafici->ChkAbilAcqVacum;
    ASSERT_NE(autoTuning, nullptr);
    for (uint8_t acquisizione : {0, 1, 0}) {
        Blk2.AbilAcqVacum = acquisizione;
        w->VisualizzaPressione();
        EXPECT_EQ(w->Pannelli->Valori->TxtVacuum->isHidden(), acquisizione == 0);
        EXPECT_EQ(autoTuning->isEnabled(), acquisizione == 1) << int(acquisizione);
    }
}

TEST_F(Finestra, SilentEcuShowsWdogAndStaleValuesUntilAGoodReply)
{
    carica();
    CasellaValore* stato = w->findChild<CasellaValore*>(QStringLiteral("TxtStatusBar_1"));
    ASSERT_NE(stato, nullptr);
    CasellaValore* giri = w->Pannelli->Valori->TxtRpm[0];
    struct Caso { uint8_t comState; bool mancata; const char* testo; bool vecchi; };
    const Caso casi[] = {
        {ComAttesaRisposta, false, "COM OK.  ", false}, // a first attempt
        {ComAttesaRisposta, true, "COM WDOG", true},    // its deadline passed
        {ComPronto, true, "COM WDOG", true},
        {ComPronto, false, "COM OK   ", false},          // a good reply
        {ComFermo, false, "COM STOP", true},             // offline
    };
    for (const Caso& c : casi) {
        ObjComm->ComState = c.comState;
        ObjComm->RispostaMancata = c.mancata;
        w->AggiornaStatoCom();
        EXPECT_EQ(stato->text(), QString::fromLatin1(c.testo));
        EXPECT_EQ(!giri->isEnabled(), c.vecchi) << c.testo;
    }
}

TEST_F(Finestra, TheStatusLineFollowsANewPaletteThoughItsTextStays)
{
    // A step that changes nothing leaves the status line alone; the colours
    // it names after the system's (the button face behind the pending-writes
    // box) follow a new palette all the same.
    carica();
    CasellaValore* scritture = w->findChild<CasellaValore*>(QStringLiteral("TxtStatusBar_0"));
    ASSERT_NE(scritture, nullptr);
    ObjComm->ComState = ComPronto;
    ObjComm->RispostaMancata = false;
    w->AggiornaStatoCom();
    w->AggiornaStatoCom();
    ASSERT_EQ(w->BarraStato.TxtStatusBar[0].sfondo, ColoriStato::FacciaPulsante);
    const QColor prima = scritture->palette().color(QPalette::Base);
    QPalette nuova = w->palette();
    nuova.setColor(QPalette::Button, prima == QColor(10, 120, 200) ? QColor(200, 40, 40) : QColor(10, 120, 200));
    w->setPalette(nuova);
    w->AggiornaStatoCom();
    EXPECT_EQ(scritture->palette().color(QPalette::Base), nuova.color(QPalette::Button));
}

TEST_F(Finestra, ExpertViewErrorBoxFindsTheStatusLineInError)
{
    carica();
    CasellaValore* stato = w->findChild<CasellaValore*>(QStringLiteral("TxtStatusBar_1"));
    ASSERT_NE(stato, nullptr);
    CasellaValore* giri = w->Pannelli->Valori->TxtRpm[0];
    VistaEsperto = true;
    // A request awaiting its reply on a fixed port, the line showing "COM OK"
    // over live values; then the link's step gives it up: the port failed
    // under it (the ECU's terminal went), or its last reply deadline passed.
    for (bool portaCaduta : {true, false}) {
        SCOPED_TRACE(portaCaduta ? "port failed" : "last deadline passed");
        boxes.boxes.clear();
        ObjComm->FlagRicercaCom = 255;
        ObjComm->ComState = ComAttesaRisposta;
        ObjComm->RispostaMancata = false;
        ObjComm->InBuffer.clear();
        ObjComm->LoadWDogSend();
        ObjComm->ScadenzaIdle = 0;
        if (!portaCaduta) {
            ObjComm->UnloadWDogSend();
            ObjComm->NumReSendState = ObjComm->NumReSendEffettivo();
        }
        w->AggiornaStatoCom();
        ASSERT_TRUE(stato->text().startsWith(QLatin1String("COM OK")));
        QString vistoSotto;
        bool valoriVecchi = false;
        boxes.allaComparsa = [&] {
            vistoSotto = stato->text();
            valoriVecchi = !giri->isEnabled();
        };
        GestioneComunicazione(*ObjComm); // the port is not open: its calls fail
        boxes.allaComparsa = nullptr;
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, TestoErrWDog);
        EXPECT_EQ(vistoSotto, TestiStatoCom::Errore);
        EXPECT_TRUE(valoriVecchi);
    }
    VistaEsperto = false;
}

TEST_F(Finestra, DeviceMenuHasTenItemsAndChecksTheChosenPort)
{
    struct Caso { uint8_t usb; int16_t porta; int scelta; };
    for (const Caso& c : {Caso{1, 3, 0}, Caso{0, 9, 9}, Caso{0, 2, 2}}) {
        ObjComm->UsbCom = c.usb;
        ObjComm->SetComPort(c.porta);
        carica();
        ASSERT_EQ(w->MnuDevCom.size(), 10);
        EXPECT_EQ(w->MnuDevCom[0]->text(), " USB");
        // Every port named alike, by its name.
        for (int j = 1; j < 10; ++j)
            EXPECT_EQ(w->MnuDevCom[j]->text(), QStringLiteral(" COM%1").arg(j));
        for (int j = 0; j < 10; ++j)
            EXPECT_EQ(w->MnuDevCom[j]->isChecked(), j == c.scelta) << j;
        w.reset();
        ChiudiLogRxTx();
    }
}

TEST_F(Finestra, ProgramRunsWithoutALogItCannotOpen)
{
    QDir(root.path("BIN")).removeRecursively();
    carica();
    EXPECT_FALSE(LogRxTxAperto());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains("RxTx.TXT"));
    ScriviLogRxTx("T", "41"); // nothing to write to, nothing breaks
}

TEST_F(Finestra, CloseBoxOnlyAsksForTheExit)
{
    carica();
    ObjComm->ComState = ComPronto;
    w->show();
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(RichiestaUscita);
    EXPECT_EQ(ObjComm->ComState, ComFermo);
}

// An edit pending at the close box: offline it is the program's own (it went
// to the current copies), so nothing is said; with no ECU on the line it
// cannot be written, and the box names it. Nothing is sent either way.
TEST_F(Finestra, CloseBoxNamesAPendingEditOnlyWhenTheEcuCouldNotTakeIt)
{
    struct Caso {
        const char* nome;
        int stato;      // the link's state at the close
        bool nominata;  // the box names block 3
    };
    const Caso casi[] = {
        {"offline", ComFermo, false},
        {"searching for the ECU", ComApertura, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        int inviati = 0;
        ImpostaFunzioneInvio([&](ClsComm&, const QByteArray&) { return ++inviati, true; });
        carica();
        w->show();
        ObjComm->ComState = c.stato;
        FirmwareVerificato = false;
        Blk3DaScrivere.SwtchTemp = 40;
        RitardoScritturaBlk3 = 1.0;
        boxes.boxes.clear();
        w->close();
        ASSERT_TRUE(Attendi([&] { return w->Scaricata(); }));
        ImpostaFunzioneInvio({});
        EXPECT_EQ(inviati, 0);
        if (c.nominata) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_TRUE(boxes.boxes[0].text.contains(TestoPropri(TestoProprio::ChiusuraBlocco3)));
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
        }
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = 0;
        w.reset();
        ChiudiLogRxTx();
        ObjComm = new ClsComm();
        ObjComm->ReadSetCom();
    }
}

TEST_F(Finestra, UnloadWaitsForOpenWaitsToUnwind)
{
    carica();
    w->show();
    w->Timer1->start();
    w->Timer2->start();
    bool vivoDopoScarica = false;
    QTimer::singleShot(0, [&] {
        RichiestaUscita = true; // the next Timer2 tick unloads
    });
    // A handler waiting inside the event loop, as a request does, until the
    // unload has begun (a loaded machine may delay the first tick); timers
    // run only inside these waits, so every tick finds one open.
    QElapsedTimer orologio;
    orologio.start();
    do
        AttesaMicrosecondi(150'000);
    while (w->Timer2->isActive() && orologio.elapsed() < 10'000);
    vivoDopoScarica = ObjComm != nullptr && !w->Scaricata();
    EXPECT_TRUE(vivoDopoScarica);
    EXPECT_FALSE(w->Timer2->isActive());
    ASSERT_TRUE(Attendi([&] { return w->Scaricata(); }));
    EXPECT_EQ(ObjComm, nullptr);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_FALSE(LogRxTxAperto());
}

TEST_F(Finestra, UnloadLetsOurProcedureReleaseSlaveFirst)
{
    carica();
    w->Timer1->start();
    ObjComm->ComState = ComPronto;
    StatoProceduraBlocco2 = 2;
    w->Scarica();
    Attendi([] { return false; }, 50);
    EXPECT_FALSE(w->Scaricata());
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_NE(ObjComm->ComState, ComFermo);
    StatoProceduraBlocco2 = 0;
    ASSERT_TRUE(Attendi([&] { return w->Scaricata(); }));
    EXPECT_EQ(ObjComm, nullptr);
}

TEST_F(Finestra, CloseSendsRunForAProcedureHoldingSlave)
{
    std::vector<QByteArray> inviati;
    std::vector<int> statoLink;
    ImpostaFunzioneInvio([&](ClsComm& c, const QByteArray& f) {
        inviati.push_back(f);
        statoLink.push_back(c.ComState);
        return true;
    });
    carica();
    w->show();
    w->Timer2->start();
    ObjComm->ComState = ComPronto;
    FirmwareVerificato = true; // the scheduler's next tick only unloads
    EcuTenutaInSlave = true;
    w->close(); // the close box
    EXPECT_EQ(ObjComm->ComState, ComPronto); // the link stays up for the RUN request
    ASSERT_TRUE(Attendi([&] { return w->Scaricata(); }));
    ImpostaFunzioneInvio({});
    ASSERT_EQ(inviati.size(), 1u);
    EXPECT_EQ(inviati[0].toHex().toUpper(), MsgSetEcuRun);
    EXPECT_EQ(statoLink[0], ComPronto);
    EXPECT_FALSE(EcuTenutaInSlave);
}

TEST_F(Finestra, ASignalEndsLikeTheCloseBoxWithoutAskingAnything)
{
    struct Caso {
        const char* nome;
        int segnale;
        bool slave;   // a procedure of ours holds the ECU in SLAVE
        bool dialogo; // a dialog waits for an answer, and a question follows it
        bool box;     // a box waits for an answer
    };
    const Caso casi[] = {
        {"SIGTERM, the link searching", SIGTERM, false, false, false},
        {"SIGINT, a procedure holding SLAVE", SIGINT, true, false, false},
        {"SIGTERM, a dialog open", SIGTERM, false, true, false},
        {"SIGINT, a box open", SIGINT, false, false, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        if (!ObjComm) {
            ObjComm = new ClsComm();
            ObjComm->ReadSetCom();
        }
        std::vector<QByteArray> inviati;
        ImpostaFunzioneInvio([&](ClsComm&, const QByteArray& f) {
            inviati.push_back(f.toHex().toUpper());
            return true;
        });
        RichiestaUscita = false;
        EcuTenutaInSlave = c.slave;
        carica();
        w->show();
        w->Timer1->start();
        w->Timer2->start();
        if (c.slave) {
            ObjComm->ComState = ComPronto;
            FirmwareVerificato = true; // the scheduler would only unload
        }
        const size_t caselle = boxes.boxes.size();
        SegnaliFine segnali([&] { w->FineSenzaDomande(); });

        std::optional<MsgResult> risposta;
        int esitoDialogo = -1;
        QString fileScelto = QStringLiteral("-");
        int dialoghiFile = 0;
        setDialogoFile([&](QWidget*, const RichiestaDialogo&) {
            ++dialoghiFile;
            return QStringLiteral("scelto.par");
        });
        if (c.dialogo)
            QTimer::singleShot(0, w.get(), [&] {
                QDialog d(w.get());
                QTimer::singleShot(8000, &d, [&d] { d.done(2); }); // left open: the test fails, not hangs
                esitoDialogo = d.exec();
                risposta = MostraMessaggio(QStringLiteral("Save first?"), {}, MsgIcon::Question, MsgButtons::YesNo);
                fileScelto = DialogoSalva(w.get(), {}, QStringLiteral("Mod Files (*.par)|*.par|"));
            });
        if (c.box)
            QTimer::singleShot(0, w.get(), [&] {
                QMessageBox m(QMessageBox::Question, {}, QStringLiteral("Switch the ECU to SLAVE?"),
                              QMessageBox::Yes | QMessageBox::No, w.get());
                QTimer::singleShot(8000, &m, [&m] { m.done(QMessageBox::Yes); });
                risposta = EseguiMessaggio(m, MsgButtons::YesNo);
            });
        bool inviato = false;
        if (c.dialogo || c.box) {
            // The signal comes while the dialog or the box runs its own loop.
            auto* attesa = new QTimer(w.get());
            QObject::connect(attesa, &QTimer::timeout, attesa, [&, attesa] {
                if (QApplication::activeModalWidget()) {
                    attesa->stop();
                    inviato = ::raise(c.segnale) == 0;
                }
            });
            attesa->start(5);
        } else {
            inviato = ::raise(c.segnale) == 0;
        }
        ASSERT_TRUE(Attendi([&] { return w->Scaricata(); }, 10000));
        EXPECT_TRUE(inviato);
        EXPECT_EQ(ObjComm, nullptr); // the port closed with the link object
        EXPECT_FALSE(LogRxTxAperto());
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(std::count(inviati.begin(), inviati.end(), QByteArray(MsgSetEcuRun)), c.slave ? 1 : 0);
        EXPECT_FALSE(EcuTenutaInSlave);
        if (c.dialogo) {
            EXPECT_EQ(esitoDialogo, QDialog::Rejected);
            EXPECT_EQ(risposta, MsgResult::No);
            EXPECT_EQ(fileScelto, QString()); // a file dialog is not shown: as a cancel
            EXPECT_EQ(dialoghiFile, 0);
        }
        if (c.box) {
            EXPECT_EQ(risposta, MsgResult::No);
        }
        EXPECT_EQ(boxes.boxes.size(), caselle); // nobody was asked anything
        ImpostaFunzioneInvio({});
        setDialogoFile({});
        ImpostaSenzaDomande(false);
        FirmwareVerificato = false;
        w.reset();
    }
}

} // namespace
