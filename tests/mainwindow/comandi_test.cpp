// The main window's menus, hot key, fuel logos, window buttons, signal
// viewer, layout and USB cable watch: the rules alone, then in the window.

#include "support/ExpertSbloccato.h"
#include "core/MappedPoints.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/FakePortDriver.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "mainwindow/ContaAttese.h"
#include "mainwindow/FrmZB316.h"
#include "mainwindow/Menu.h"
#include "mainwindow/OsservatoreUsb.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "mainwindow/PagineMain.h"
#include "mainwindow/PannelliPrincipali.h"
#include "mainwindow/PannelloValori.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/PagineGrafici.h"
#include "service/DialoghiFile.h"
#include "service/FrmErrEcu.h"
#include "service/FrmInjSet.h"
#include "service/FrmLevelSetting.h"
#include "service/FrmSetExpert.h"
#include "service/FrmStartUp.h"
#include "service/TestiPropri.h"
#include "support/FinestraPorteFinte.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"
#include "util/Clock.h"
#include "util/GlobFunct.h"
#include "util/Lingue.h"
#include "viewer/FrmView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTableWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// ------------------------------------------------------------------ rules

TEST(Menu, WorkHoursAreRoundedMinutesCutToWholeHours)
{
    // Each case pairs a minute count with the whole hours expected. 119.5 rounds to 120 and gives
    // 2 hours. 118.5 gives 1 hour whichever way it rounds, since both 118 and 119 are under 120.
    // 59.4 rounds to 59 and gives 0. 2147483647 minutes, the largest word without its top bit,
    // gives 35791394, because 2147483647 / 60 = 35791394.45.
    struct Caso { double minuti; long ore; };
    // A double in the loop variable lets fractional minutes and the all-ones value 4294967295 be
    // written exactly.
    for (const Caso& c : {Caso{119, 1}, Caso{120, 2}, Caso{119.5, 2}, Caso{118.5, 1}, Caso{0, 0}, Caso{59.4, 0},
                          // An erased counter (all ones as read, -1 as written) counts no hours,
                          // nor does any word with its top bit set.
                          Caso{4294967295.0, 0}, Caso{-1, 0}, Caso{2147483648.0, 0}, Caso{2147483647.0, 35791394}})
        EXPECT_EQ(OreLavoro(c.minuti), c.ore) << c.minuti;
}

// Builds the About text from firmware strings, the two work counters and the system version, then
// checks line by line where each part lands.
TEST(Menu, AboutTextHasElevenLines)
{
    guiApp();
    ClsComm comm;
    // Both firmware strings share the trailing fields, so only the leading field differs between
    // the ECU and the file lines.
    comm.FirmwareEcu = QStringLiteral("013215032009 TQL16 VESKAR 6W4410");
    comm.FirmwareFle = QStringLiteral("013201042009 TQL16 VESKAR 6W4410");
    BloccoParametri2 b;
    // Counter 2 at 119 minutes gives "G: 1" and counter 1 at 600 minutes gives "P: 10", matching
    // the gas and petrol lines checked below.
    b.MinutiLavoro2 = 119;
    b.MinutiLavoro1 = 600;
    // The four version fields come out as "Linux, kernel 6.1.42-x86_64": the system name, then the
    // version, a dot and the build, then a dash and the service pack.
    VersioneWindows v;
    v.NomeSistema = QStringLiteral("Linux");
    v.Versione = QStringLiteral("6.1");
    v.Build = QStringLiteral("42");
    v.ServicePack = QStringLiteral("x86_64");
    // The text uses CRLF line ends, so splitting on "\r\n" yields exactly the eleven lines,
    // including the blank spacers.
    const QStringList righe =
        TestoAbout({"E: ", "F: ", "G: ", "P: "}, comm, b, v).split(QStringLiteral("\r\n"));
    ASSERT_EQ(righe.size(), 11);
    EXPECT_EQ(righe[1], " Rel. #2.03 (20090714)");
    EXPECT_EQ(righe[3], "E: " + comm.FirmwareEcuDataStr() + comm.FirmwareEcuVersStr());
    EXPECT_EQ(righe[4], "F: " + comm.FirmwareFleDataStr() + comm.FirmwareFleVersStr());
    EXPECT_EQ(righe[6], "G: 1");  // counter 2: hours on gas
    EXPECT_EQ(righe[7], "P: 10"); // counter 1: hours on petrol
    EXPECT_EQ(righe[10], "Operating system: Linux, kernel 6.1.42-x86_64");
    for (int i : {0, 2, 5, 8, 9})
        EXPECT_TRUE(righe[i].isEmpty()) << i;
    // The Italian line is captured and English is restored before the comparison, so the language
    // never stays Italian for later tests.
    ImpostaLinguaTestiPropri(QStringLiteral("Italiano"));
    const QString italiano = TestoAbout({"E: ", "F: ", "G: ", "P: "}, comm, b, v).split(QStringLiteral("\r\n")).value(10);
    ImpostaLinguaTestiPropri(QStringLiteral("English"));
    EXPECT_EQ(italiano, "Sistema operativo: Linux, kernel 6.1.42-x86_64");
}

// The labels are read from the dictionary loaded into the temporary root; language 0 gives the
// four English labels.
TEST(Menu, AboutLabelsComeAfterTheirMarker)
{
    TempRoot root;
    root.caricaDizionario();
    const QStringList e = EtichetteAbout(0);
    ASSERT_EQ(e.size(), 4);
    EXPECT_EQ(e[0], "Firmware ECU: ");
    EXPECT_EQ(e[3], "Hours on petrol: ");
    // The dictionary is rewritten with only a header, a language name, a title and one label.
    // Without the marker that the labels follow, reloading it yields four empty labels.
    root.write("LNG/V5.diz", "###\r\n#English\r\nTitle\r\nFirmware ECU: \r\n");
    ObjLingue.LoadDizionario();
    EXPECT_EQ(EtichetteAbout(0), QStringList(4));
}

// Each case gives the ECU and file firmware fields and the link state. Their leading four digits
// act as the version, followed by a ddmmyyyy date.
TEST(Menu, UpdateOfferedOnlyForALaterFileOfTheSameVersionWhileLinked)
{
    struct Caso { const char* ecu; const char* file; uint8_t stato; bool offerto; };
    const Caso casi[] = {
        {"013215032009", "013216032009", ComPronto, true},   // a day later
        {"013215032009", "013201042009", ComPronto, true},   // a month later
        {"013215122009", "013201012010", ComPronto, true},   // a year later
        {"013215032009", "013215032009", ComPronto, false},  // same day
        {"013216032009", "013215032009", ComPronto, false},  // ECU later
        {"013215032009", "013316032009", ComPronto, false},  // other version
        {"013215032009", "013216032009", ComFermo, false},   // offline
    };
    // A fresh ClsComm per case keeps one case's state out of the next.
    for (const Caso& c : casi) {
        ClsComm comm;
        comm.FirmwareEcu = QString::fromLatin1(c.ecu) + " TQL16 VESKAR 6W4410";
        comm.FirmwareFle = QString::fromLatin1(c.file) + " TQL16 VESKAR 6W4410";
        comm.ComState = c.stato;
        // The stream suffix names the failing case, because the table alone carries no index.
        EXPECT_EQ(OffriAggiornamentoFirmware(comm), c.offerto) << c.ecu << " " << c.file << " " << int(c.stato);
    }
}

// The hot key is Shift+Ctrl+Alt+X. An extra keypad modifier is ignored, but dropping any of the
// three required modifiers or using another letter fails.
TEST(Menu, ExpertHotKeyNeedsShiftCtrlAndAlt)
{
    const auto tutti = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    EXPECT_TRUE(TastoVistaEsperto(Qt::Key_X, tutti));
    EXPECT_TRUE(TastoVistaEsperto(Qt::Key_X, tutti | Qt::KeypadModifier));
    EXPECT_FALSE(TastoVistaEsperto(Qt::Key_X, Qt::NoModifier));
    EXPECT_FALSE(TastoVistaEsperto(Qt::Key_X, Qt::ShiftModifier | Qt::ControlModifier));
    EXPECT_FALSE(TastoVistaEsperto(Qt::Key_Y, tutti));
}

// The three callbacks of AzioniOscilloscopio are recorded here. mostraViewer notes whether Timer2
// was on when the viewer appeared, then overwrites both scale factors so the test can see that
// ApriOscilloscopio puts them back.
TEST(Menu, ViewerOpensWithTheSchedulerStoppedAndRestoresTheScaleFactors)
{
    ClsComm comm;
    std::vector<std::string> eventi;
    bool timer2 = true;
    AzioniOscilloscopio a;
    a.abilitaTimer2 = [&](bool on) { timer2 = on; };
    a.didascalieCanali = [] {
        return QStringList{" R.P.M. ", "Vac", "Tp", "Tg", "Tv", "Tgas", "Pr", "  Lambda"};
    };
    a.mostraViewer = [&] {
        eventi.push_back(timer2 ? "viewer with Timer2" : "viewer");
        K_gm = 7;
        K_Lambda = 9;
    };
    K_gm = 1.5;
    K_Lambda = 0.001;
    // The cases are: busy, which is refused; a reply still awaited (WDogPresente), which is
    // refused; and neither, which opens the viewer.
    struct Caso { bool occupato, wdog, apre; };
    for (const Caso& c : {Caso{true, false, false}, Caso{false, true, false}, Caso{false, false, true}}) {
        eventi.clear();
        comm.WDogPresente = c.wdog;
        // The pending-request tag is set before each call; only an actual opening clears it.
        QString tag = TagOscilloscopioRichiesto;
        EXPECT_EQ(ApriOscilloscopio(c.occupato, &comm, tag, a), c.apre);
        EXPECT_EQ(tag.isEmpty(), c.apre); // a refusal leaves the request for the next run
        // An opened viewer logs "viewer" without the Timer2 suffix, so the scheduler was stopped
        // while it was shown.
        EXPECT_EQ(eventi, c.apre ? std::vector<std::string>{"viewer"} : std::vector<std::string>{});
        // Timer2 is running again after every case, refused or not, and both factors keep the
        // values set before the loop.
        EXPECT_TRUE(timer2);
        EXPECT_EQ(K_gm, 1.5);
        EXPECT_EQ(K_Lambda, 0.001);
    }
    // Channel names are the captions with spaces trimmed: " R.P.M. " becomes "R.P.M." and "
    // Lambda" becomes "Lambda".
    EXPECT_EQ(NomiCanaliView[0], "R.P.M.");
    EXPECT_EQ(NomiCanaliView[7], "Lambda");
}

// Each step sets the number of cables the fake port driver reports and the link state beforehand,
// then checks the state and the remembered count afterwards.
TEST(OsservatoreUsb, ACableCountChangeClosesTheLinkOnce)
{
    FakePorts porte;
    ClsComm comm;
    // The remembered count starts at 0, so the first run seeing one cable counts as a change and
    // closes the link.
    NumDispositiviUsbVisti = 0;
    struct Passo { int32_t cavi; bool guasto; uint8_t statoPrima; uint8_t statoDopo; int32_t visti; };
    const Passo passi[] = {
        {1, false, ComPronto, ComChiuso, 1}, // the first run after start sees the cable
        {1, false, ComPronto, ComPronto, 1},
        {2, false, ComPronto, ComChiuso, 2}, // a second cable plugged in
        {2, false, ComPronto, ComPronto, 2},
        {0, true, ComPronto, ComPronto, 2},  // the count fails: nothing changes
        {1, false, ComInvio, ComChiuso, 1},  // one pulled out
    };
    // The steps run in order and share the remembered count, so each step's expectation depends on
    // the one before.
    for (const Passo& p : passi) {
        porte.usb.adapters = p.cavi;
        // A failed count leaves both the link state and the remembered count of 2 unchanged. The
        // next step then compares 1 against 2 and closes the link even though it started from
        // ComInvio.
        porte.usb.failCount = p.guasto;
        comm.ComState = p.statoPrima;
        ControllaDispositiviUsb(comm);
        EXPECT_EQ(comm.ComState, p.statoDopo) << p.cavi;
        EXPECT_EQ(NumDispositiviUsbVisti, p.visti) << p.cavi;
    }
}

// The file dialog is routed to a lambda that returns the name chosen per case and checks that the
// filter arrives unchanged.
TEST(DialoghiFile, SaveOntoAnExistingFileAsksFirst)
{
    TempRoot root;
    RecordingMessages boxes;
    root.write("c.par", "old");
    QString scelto;
    setDialogoFile([&](QWidget*, const RichiestaDialogo& r) {
        EXPECT_EQ(r.filtro, "Mod Files (*.par)|*.par|");
        return scelto;
    });
    // Each case lists the chosen file, the answers queued for message boxes, the expected result
    // and how many boxes should appear.
    struct Caso { QString file; std::vector<MsgResult> risposte; QString atteso; size_t domande; };
    const Caso casi[] = {
        {root.path("c.par"), {MsgResult::No}, QString(), 1},
        {root.path("c.par"), {MsgResult::Yes}, root.path("c.par"), 1},
        {root.path("new.par"), {}, root.path("new.par"), 0},
        {QString(), {}, QString(), 0},
    };
    for (const Caso& c : casi) {
        boxes.boxes.clear();
        boxes.answers = c.risposte;
        scelto = c.file;
        EXPECT_EQ(DialogoSalva(nullptr, root.path(""), "Mod Files (*.par)|*.par|"), c.atteso);
        EXPECT_EQ(boxes.boxes.size(), c.domande);
    }
    // The file still holds "old", so DialogoSalva only picks a name and never writes.
    EXPECT_EQ(root.read("c.par"), "old");
    // The dialog hook is cleared so later code gets the normal dialog back.
    setDialogoFile({});
    // FiltroQt turns "name|pattern|" pairs into Qt filters. A name already holding its pattern is
    // kept as is; otherwise the pattern is appended in parentheses, and the pairs are joined with
    // ";;".
    EXPECT_EQ(FiltroQt("Mod Files (*.par)|*.par|"), "Mod Files (*.par)");
    EXPECT_EQ(FiltroQt("Map Files|*.cal|All|*.*|"), "Map Files (*.cal);;All (*.*)");
}

// ------------------------------------------------------------------ the window

struct Finestra : FinestraPorteFinte {
    // This counts how many times the file dialog hook was called.
    int dialoghi = 0;
    // The hook returns this name, and an empty value acts as a cancelled dialog.
    QString sceltaDialogo;
    // This records whether Timer2 was active each time the viewer was shown.
    std::vector<bool> viewerConTimer2;

    // Globals shared with the window are reset so each test starts with no exit or toggle request,
    // online, outside the expert view, with no queued configuration and zeroed real-time data.
    void SetUp() override
    {
        FinestraPorteFinte::SetUp();
        RichiestaUscita = ModoOffline = VistaEsperto = false;
        RichiestaCommutazione = 0;
        FileConfigInAttesa.clear();
        DatiRT = DatiRealTime{};
        // The hooks are installed before carica().
        setDialogoFile([this](QWidget*, const RichiestaDialogo&) {
            ++dialoghi;
            return sceltaDialogo;
        });
        setMostraFrmView([this](QWidget*) { viewerConTimer2.push_back(w->Timer2->isActive()); });
        carica();
    }
    // Both hooks capture this and are cleared on teardown, so no later test calls into a destroyed
    // fixture.
    void TearDown() override
    {
        FinestraPorteFinte::TearDown();
        setDialogoFile({});
        setMostraFrmView({});
        VistaEsperto = false;
    }
    // This is the parameter panel whose visibility the page tests check.
    QWidget* pannello() const { return w->Pannelli->Valori->FrmParametri; }
};

// The test switches the language with the menu handler and checks the program's own overwrite
// question as well as Qt's translated dialog texts.
TEST_F(Finestra, TextsOutsideTheDictionaryAndQtsDialogsFollowTheLanguage)
{
    // Language 1 of the shipped dictionary is Italian.
    ASSERT_EQ(ObjLingue.NomeLingua(1), "Italiano");
    // An existing file is chosen so DialogoSalva must ask before overwriting it.
    root.write("c.par", "old");
    sceltaDialogo = root.path("c.par");
    struct Caso { int lingua; const char* domanda; const char* annulla; const char* salva; };
    const Caso casi[] = {
        {1, "c.par esiste gi\u00e0.\nSostituirlo?", "Annulla", "Salva come"},
        {0, "c.par already exists.\nReplace it?", "Cancel", "Save As"},
    };
    for (const Caso& c : casi) {
        w->MnuLngT_Click(c.lingua);
        boxes.boxes.clear();
        // Answering No makes DialogoSalva return an empty name, leaving only the question text to
        // check.
        boxes.answers = {MsgResult::No};
        EXPECT_EQ(DialogoSalva(w.get(), root.path(""), "Mod Files (*.par)|*.par|"), QString());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8(c.domanda));
        // Qt's own standard buttons and dialog titles.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.annulla));
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), QString::fromUtf8(c.salva));
    }
}

// The pages' file and reset buttons take the program's own texts, and an
// open Expert window its title, captions, size and questions, in the language
// chosen in the menu.
TEST_F(Finestra, PageButtonsAndAnOpenExpertWindowFollowTheLanguage)
{
    // The QPointer becomes null if the Expert window is deleted, so the check inside the loop
    // proves a language switch leaves it open.
    QPointer<FrmSetExpert> expert = ApriExpertSecondoLivello(w.get());
    ASSERT_TRUE(expert);
    ASSERT_EQ(expert->Livello(), 2);
    // The caption of ChkAbilComp is the dictionary entry right after the [FrmSetExpert] section
    // header.
    const int sezione = ObjLingue.CercaSezione(QStringLiteral("[FrmSetExpert]"));
    struct Caso {
        int lingua;
        const char *apri, *azzeraLinea, *titolo, *domanda, *sensore, *stato;
    };
    const Caso casi[] = {
        {1, "Apri", "Azzera linea", "IMPOSTAZIONI", "Riportare la centralina in RUN?", "Sensore pressione", "Stato"},
        {0, "Open", "Reset Line", "SETTING", "Put the ECU back in RUN?", "Pressure sensor", "Status"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.lingua);
        // Triggering the menu action, rather than calling the handler, goes through the same path
        // a user click takes.
        w->MnuLngT[c.lingua]->trigger();
        for (const char* nome : {"CmdModOpen", "CmdMapOpen"})
            EXPECT_EQ(w->SstMain->findChild<QPushButton*>(nome)->text(), c.apri);
        EXPECT_EQ(w->SstMain->findChild<QPushButton*>("CmdResetLine")->text(), c.azzeraLinea);
        EXPECT_EQ(w->SstMain->findChild<QGroupBox*>("FrmCalStatus")->title(), c.stato);
        ASSERT_TRUE(expert);
        EXPECT_EQ(expert->windowTitle(), c.titolo);
        EXPECT_EQ(expert->ChkAbilComp->text(), ObjLingue.VoceDizionario(c.lingua, sezione + 1));
        EXPECT_EQ(expert->CmbSafetyCar->itemText(0), MsgOpzione0);
        EXPECT_EQ(expert->LblPressSens->text(), c.sensore);
        // The window still holds both frames.
        EXPECT_GE(expert->width(), expert->FrmTrueExpert->geometry().right());
        boxes.boxes.clear();
        boxes.answers = {MsgResult::No};
        // With the ECU state at 1, the state button asks to put the ECU back in RUN, and the No
        // answer leaves it there.
        Blk2.StatoEcu = 1;
        expert->CmdChangeStatoEcu->click();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, c.domanda);
        EXPECT_EQ(boxes.boxes[0].title, c.titolo);
    }
    // The ECU state and password are restored so later tests see a locked, running ECU.
    Blk2.StatoEcu = 0;
    PassWord01.clear();
    expert->close();
}

// An open ECU error window follows the language at once: names, states,
// headings and title, never the old language's states under new headings.
TEST_F(Finestra, AnOpenErrorWindowFollowsTheLanguage)
{
    // Every injector error slot is cleared first so only the two set below show up in the grid.
    for (int i = 0; i <= ObjComm->ErrInjUBound(); ++i)
        ObjComm->SetErrInj(i, 0);
    ObjComm->SetErrInj(0, 1);      // injector 1: short circuit now
    // Slots from 32 on hold stored errors, so 32 + 0 is injector 1's stored fault, shown in the
    // third column.
    ObjComm->SetErrInj(32 + 0, 2); // and an open circuit stored
    w->CmdErrInj_Click();
    QPointer<FrmErrEcu> errori = w->frmErrEcu;
    ASSERT_TRUE(errori);
    ASSERT_FALSE(errori->Righe.isEmpty());
    // The first grid row must be error 0, or the cell checks below would read another injector.
    ASSERT_EQ(errori->Righe[0].errore, 0);
    struct Caso { int lingua; const char *nome, *presente, *memorizzato, *intestazione, *titolo; };
    const Caso casi[] = {
        {1, "Iniettore 1", "Corto circuito", "Circuito aperto", "Presente", " Errori centralina"},
        {0, "Injector 1", "Short circuit", "Open circuit", "Present", " ECU errors"},
    };
    // Each language checks the cells, a header and the title of the window opened before the loop,
    // without reopening it.
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.lingua);
        w->MnuLngT[c.lingua]->trigger();
        ASSERT_TRUE(errori);
        EXPECT_EQ(errori->MSFlexGrid1->item(0, 0)->text(), c.nome);
        EXPECT_EQ(errori->MSFlexGrid1->item(0, 1)->text(), c.presente);
        EXPECT_EQ(errori->MSFlexGrid1->item(0, 2)->text(), c.memorizzato);
        EXPECT_EQ(errori->MSFlexGrid1->horizontalHeaderItem(1)->text(), c.intestazione);
        EXPECT_EQ(errori->windowTitle(), c.titolo);
    }
    errori->close();
}

// Each case pairs a View item with its function key, the page it selects and whether the parameter
// panel shows; only the Map page, index 4, hides the panel.
TEST_F(Finestra, ViewMenuAndItsKeysSelectThePages)
{
    w->show();
    QApplication::setActiveWindow(w.get());
    struct Caso { int voce; Qt::Key tasto; int tab; bool pannello; };
    const Caso casi[] = {{0, Qt::Key_F2, 4, false}, {1, Qt::Key_F3, 3, true}, {2, Qt::Key_F5, 2, true},
                         {3, Qt::Key_F6, 1, true}, {4, Qt::Key_F7, 0, true}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.tab);
        // Another page is selected before each key press and each menu trigger, so a selection
        // that did nothing would still fail the check.
        w->Pagine.SelezionaTab(c.tab == 4 ? 3 : 4);
        QTest::keyClick(w.get(), c.tasto);
        EXPECT_EQ(w->SstMain->currentIndex(), c.tab);
        EXPECT_EQ(!pannello()->isHidden(), c.pannello);
        w->Pagine.SelezionaTab(c.tab == 4 ? 3 : 4);
        w->MnuViewTab[c.voce]->trigger();
        EXPECT_EQ(w->SstMain->currentIndex(), c.tab);
        // The tab reads like its View item.
        EXPECT_EQ(w->SstMain->tabText(c.tab), w->MnuViewTab[c.voce]->text().remove('&'));
    }
}

// The test clicks the tab strip itself, to show that a mouse selection prepares the page the way
// the menu does.
TEST_F(Finestra, AClickOnTheTabStripPreparesThePage)
{
    w->show();
    QTabBar* strip = w->SstMain->findChild<QTabBar*>();
    ASSERT_NE(strip, nullptr);
    // The window opens on page 4 with the panel hidden, so the first click must both switch page
    // and show the panel.
    ASSERT_EQ(w->SstMain->currentIndex(), 4);
    ASSERT_TRUE(pannello()->isHidden());
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(0).center());
    EXPECT_EQ(w->SstMain->currentIndex(), 0);
    EXPECT_FALSE(pannello()->isHidden());
    // AltezzaBaseSstMain is in twips, 15 per pixel. The tab control's height is that base in
    // pixels minus the panel height; for example, 10500 twips is 700 px, and with a 120 px panel
    // that leaves 580.
    EXPECT_EQ(w->SstMain->height(), w->Pagine.AltezzaBaseSstMain / 15 - pannello()->height());
    EXPECT_TRUE(w->SstMain->isEnabled());
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(4).center());
    EXPECT_EQ(w->SstMain->currentIndex(), 4);
    EXPECT_TRUE(pannello()->isHidden());
}

TEST_F(Finestra, MapBandChoiceWritesBlockFiveAndClearsThePoints)
{
    // Three bands give the list three entries; band 1 spans 2000 to 3200 rpm.
    SoglieMappingMin = {1500, 2000, 2500};
    SoglieMappingMax = {2700, 3200, 3700};
    // Pending block writes are cleared so the NessunaModificaLong check below sees only what the
    // menu does.
    AzzeraRichiesteScrittura();
    RitardoScritturaBlk5 = 0;
    RichiestaCancPuntiGas = RichiestaCancPuntiBnz = false;
    w->MnuViewTab[4]->trigger(); // Map: the list is filled, nothing written
    QComboBox* lista = w->Grafici->CmbShoRpm;
    EXPECT_EQ(lista->count(), SoglieMappingMin.size());
    EXPECT_EQ(RitardoScritturaBlk5, 0);
    EXPECT_EQ(Blk5DaScrivere.GiriMappaturaMin, NessunaModificaLong);
    // Points are seeded in both maps so their clearing can be seen.
    X_VacmGas[3] = 40;
    Y_TinjBnz[3] = 2.2;
    lista->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as a user
    // pick would.
    emit lista->activated(1);
    EXPECT_EQ(Blk5DaScrivere.GiriMappaturaMin, SoglieMappingMin[1]);
    EXPECT_EQ(Blk5DaScrivere.GiriMappaturaMax, SoglieMappingMax[1]);
    // A chosen band schedules block 5 with a delay of 1.0, requests clearing of both point sets
    // and a redraw, and zeroes the local arrays at once.
    EXPECT_EQ(RitardoScritturaBlk5, 1.0);
    EXPECT_TRUE(RichiestaCancPuntiGas && RichiestaCancPuntiBnz && RidisegnaMappa);
    EXPECT_EQ(X_VacmGas[3], 0);
    EXPECT_EQ(Y_TinjBnz[3], 0);
    // Pending writes are cleared again so the band choice does not reach later tests.
    AzzeraRichiesteScrittura();
    RitardoScritturaBlk5 = 0;
}

TEST_F(Finestra, MapCommandsAskForTheSampledPoints)
{
    // With virtual time, the quarter-second pause checked below passes without real waiting.
    VirtualTime tempo; // the clear buttons pause a quarter of a second
    PagineGrafici* g = w->Grafici;
    RitardoLetturaPunti = 0;
    // Reading the map only schedules a point read, with delay 1.0.
    g->CmdMapRead->click();
    EXPECT_EQ(RitardoLetturaPunti, 1.0);
    RitardoLetturaPunti = 0;
    // With AbilAcqVacum set, checking the box schedules a read and turns on auto tuning; clearing
    // it drops the pending read.
    Blk2.AbilAcqVacum = 1; // the ECU allows continuous sampling
    g->ChkAbilAcqVacum->click(); // checked
    EXPECT_EQ(RitardoLetturaPunti, 1.0);
    EXPECT_TRUE(w->AutoTuning());
    g->ChkAbilAcqVacum->click(); // cleared
    EXPECT_EQ(RitardoLetturaPunti, 0);
    // Each case gives a clear button, the request flag it must raise, the array it empties and the
    // array it must leave alone.
    struct Caso { const char* pulsante; bool* richiesta; ArrayPuntiMappa* svuotato; ArrayPuntiMappa* intatto; };
    const Caso casi[] = {{"CmdMapClrGas", &RichiestaCancPuntiGas, &Y_TinjGas, &Y_TinjBnz},
                         {"CmdMapClrPet", &RichiestaCancPuntiBnz, &Y_TinjBnz, &Y_TinjGas}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.pulsante);
        // Flags are reset before each button so one button's request cannot pass the next case.
        RichiestaCancPuntiGas = RichiestaCancPuntiBnz = RidisegnaMappa = false;
        (*c.svuotato)[5] = 3.2;
        (*c.intatto)[5] = 4.4;
        const double prima = TempoMicrosecondi();
        w->findChild<QPushButton*>(c.pulsante)->click();
        EXPECT_TRUE(*c.richiesta && RidisegnaMappa);
        EXPECT_EQ((*c.svuotato)[5], 0);
        EXPECT_EQ((*c.intatto)[5], 4.4);
        // Each clear takes at least 250000 microseconds on the clock.
        EXPECT_GE(TempoMicrosecondi() - prima, 250000);
    }
    RichiestaCancPuntiGas = RichiestaCancPuntiBnz = false;
}

// The test checks the hot key from a focused child and from the window, and that one press toggles
// the expert view on and the next toggles it off.
TEST_F(Finestra, ExpertHotKeyShowsAndHidesTheExtraControls)
{
    w->show();
    // Four indicators of the expert view: the Mod chart flag, the two panel checkboxes and the
    // Expert button.
    auto esperti = [this] {
        // The Mod chart paints the correction curve and the idle point itself.
        return std::vector<bool>{w->Grafici->Modello->Grafico.esperto, !w->Pannelli->Valori->CkbStatoEcu->isHidden(),
                                 !w->Pannelli->Valori->CkbStatoAlim->isHidden(), !w->CmdExpert->isHidden()};
    };
    const auto tutti = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // Both reference vectors take their length from the lambda, so adding an indicator needs no
    // change here.
    const std::vector<bool> spenti(esperti().size(), false), accesi(esperti().size(), true);
    EXPECT_EQ(esperti(), spenti);
    QWidget* fuoco = w->Pannelli->Valori->TxtRpm[0];
    QTest::keyClick(fuoco, Qt::Key_X); // X alone does nothing
    EXPECT_FALSE(VistaEsperto);
    // Pressed in a text field, the key still reaches the window's handler.
    QTest::keyClick(fuoco, Qt::Key_X, tutti);
    EXPECT_TRUE(VistaEsperto);
    EXPECT_EQ(esperti(), accesi);
    // A second press, sent to the window itself, turns the view back off and hides everything
    // again.
    QTest::keyClick(w.get(), Qt::Key_X, tutti);
    EXPECT_FALSE(VistaEsperto);
    EXPECT_EQ(esperti(), spenti);
}

// Loading only queues the file for the scheduler. While a file is queued, the command opens no
// dialog and keeps the first file.
TEST_F(Finestra, LoadConfigurationQueuesAnExistingFileOnce)
{
    // The default configuration shipped in the root exists, so it passes the existence check.
    const QString file = root.path("LNG/Default.Xar");
    sceltaDialogo = file;
    w->MnuFileLoadConf->trigger();
    EXPECT_EQ(FileConfigInAttesa, file);
    EXPECT_EQ(dialoghi, 1);
    sceltaDialogo = root.path("other.par");
    w->MnuFileLoadConf->trigger(); // a load is queued: no dialog
    EXPECT_EQ(dialoghi, 1);
    EXPECT_EQ(FileConfigInAttesa, file);
    FileConfigInAttesa.clear();
    // A cancelled dialog and a file that does not exist both leave nothing queued.
    for (const QString& scelta : {QString(), root.path("missing.par")}) {
        sceltaDialogo = scelta;
        w->MnuFileLoadConf->trigger();
        EXPECT_TRUE(FileConfigInAttesa.isEmpty());
    }
}

// A cancelled save keeps the title; a completed save writes the file and resets the title to
// TitoloApplicazione.
TEST_F(Finestra, SaveConfigurationWritesTheChosenFile)
{
    w->setWindowTitle("caption");
    sceltaDialogo.clear();
    w->MnuFileSaveConf->trigger();
    EXPECT_EQ(w->windowTitle(), "caption");
    sceltaDialogo = root.path("saved.par");
    w->MnuFileSaveConf->trigger();
    EXPECT_TRUE(QFile::exists(sceltaDialogo));
    EXPECT_EQ(w->windowTitle(), TitoloApplicazione);
    // Saving over it again asks; No keeps the file as it is.
    root.write("saved.par", "kept");
    w->setWindowTitle("caption");
    boxes.answers = {MsgResult::No};
    w->MnuFileSaveConf->trigger();
    EXPECT_EQ(root.read("saved.par"), "kept");
    EXPECT_EQ(w->windowTitle(), "caption");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].buttons, MsgButtons::YesNo);
}

// Loading a configuration offline, the scheduler ends in the same state it started in, running or
// stopped.
TEST_F(Finestra, ConfigurationLoadRestartsTheSchedulerOnlyWhenItRan)
{
    // Offline, nothing is sent, so the load needs no link.
    ObjComm->ComState = ComFermo; // offline: nothing is sent
    const QString file = root.path("LNG/Default.Xar");
    for (bool attivo : {true, false}) {
        SCOPED_TRACE(attivo);
        if (attivo)
            w->Timer2->start();
        else
            w->Timer2->stop(); // as under the firmware update window
        w->setWindowTitle("caption");
        w->ApriConfigurazione(file);
        EXPECT_EQ(w->Timer2->isActive(), attivo);
        // The title after loading is the application title alone, without the file name.
        EXPECT_EQ(w->windowTitle(), TitoloApplicazione); // the title alone
    }
    w->Timer2->stop();
}

// Esc only raises the exit request for the scheduler to act on.
TEST_F(Finestra, EscAsksForTheExit)
{
    w->MnuFileEsc->trigger();
    EXPECT_TRUE(RichiestaUscita);
}

// Each of the two logos is checked in turn. Without the key on, a click neither requests a toggle
// nor changes the frame.
TEST_F(Finestra, LogoClickAsksForTheFuelToggleOnlyWithTheKeyOn)
{
    w->show();
    for (QLabel* logo : {w->ImgLogo, w->ImgLogoS}) {
        RichiestaCommutazione = 0;
        DatiRT.Key = 0;
        QTest::mouseClick(logo, Qt::LeftButton);
        EXPECT_EQ(RichiestaCommutazione, 0);
        EXPECT_EQ(logo->frameStyle(), int(QFrame::NoFrame));
        // With the key on, the press raises the frame and the release requests toggle 1 and
        // flattens it again.
        DatiRT.Key = 1;
        QTest::mousePress(logo, Qt::LeftButton);
        EXPECT_NE(logo->frameStyle(), int(QFrame::NoFrame)); // raised while held
        QTest::mouseRelease(logo, Qt::LeftButton);
        EXPECT_EQ(RichiestaCommutazione, 1);
        EXPECT_EQ(logo->frameStyle(), int(QFrame::NoFrame));
        // A toggle already pending is left alone.
        RichiestaCommutazione = 2;
        QTest::mouseClick(logo, Qt::LeftButton);
        EXPECT_EQ(RichiestaCommutazione, 2);
    }
}

// Offline, the viewer opens at the click. Online, the click only records a request that
// ApriOscilloscopio serves when no reply is awaited.
TEST_F(Finestra, ViewerButtonOpensAtOnceOfflineElseAtTheSchedulersNextRun)
{
    w->Timer2->start();
    ModoOffline = true;
    w->CmdView->click();
    // The recorded false shows Timer2 was stopped while the viewer was shown, though it was
    // running before and after.
    EXPECT_EQ(viewerConTimer2, std::vector<bool>{false});
    EXPECT_TRUE(w->Timer2->isActive());
    EXPECT_EQ(NomiCanaliView[0], "R.P.M.");
    // The lambda channel takes its name from the panel's lambda label, trimmed.
    EXPECT_EQ(NomiCanaliView[7], w->Pannelli->Valori->LblCalLambda->text().trimmed());

    ModoOffline = false;
    viewerConTimer2.clear();
    w->CmdView->click();
    EXPECT_TRUE(viewerConTimer2.empty());
    EXPECT_TRUE(w->OscilloscopioRichiesto());
    // While a reply is awaited the request is kept and the viewer stays closed.
    ObjComm->WDogPresente = true; // a reply is awaited: not now
    w->ApriOscilloscopio();
    EXPECT_TRUE(viewerConTimer2.empty());
    EXPECT_TRUE(w->OscilloscopioRichiesto());
    ObjComm->WDogPresente = false;
    // Once nothing is awaited, the viewer opens with Timer2 stopped and the request is cleared.
    w->ApriOscilloscopio();
    EXPECT_EQ(viewerConTimer2, std::vector<bool>{false});
    EXPECT_FALSE(w->OscilloscopioRichiesto());
    w->Timer2->stop();
}

// Offline, the About box hides the update button and keeps Command1.
TEST_F(Finestra, AboutBoxNeverOffersAnUpdateOffline)
{
    ObjComm->ComState = ComFermo;
    // 120 minutes on counter 2 shows as "Hours on gas: 2".
    Blk2.MinutiLavoro2 = 120;
    w->MnuInfoAbout->trigger();
    ASSERT_TRUE(w->frmStartUp);
    EXPECT_TRUE(w->frmStartUp->CmdUpdateFrm->isHidden());
    EXPECT_FALSE(w->frmStartUp->Command1->isHidden());
    const QStringList righe = w->frmStartUp->LblVersioneVal->text().split("\r\n");
    ASSERT_EQ(righe.size(), 11);
    EXPECT_EQ(righe[6], "Hours on gas: 2");
    w->frmStartUp->close();
}

// The About box and the Expert page name the same block-2 counter the same
// way: counter 1 counts the hours on petrol, counter 2 those on gas.
TEST_F(Finestra, AboutAndExpertPageNameTheWorkCountersAlike)
{
    // Offline, the About box offers no update, so only the counters matter here.
    ObjComm->ComState = ComFermo;
    // 120 and 1200 minutes give 2 and 20 hours.
    Blk2.MinutiLavoro1 = 2 * 60;  // petrol
    Blk2.MinutiLavoro2 = 20 * 60; // gas
    struct Caso { int lingua; const char* gas; const char* benzina; };
    for (const Caso& c : {Caso{0, "Hours on gas: 20", "Hours on petrol: 2"},
                          Caso{1, "Ore a gas: 20", "Ore a benzina: 2"}}) {
        SCOPED_TRACE(c.lingua);
        w->MnuLngT[c.lingua]->trigger();
        w->MnuInfoAbout->trigger();
        ASSERT_TRUE(w->frmStartUp);
        const QStringList about = w->frmStartUp->LblVersioneVal->text().split("\r\n");
        ASSERT_EQ(about.size(), 11);
        EXPECT_EQ(about[6], c.gas);
        EXPECT_EQ(about[7], c.benzina);
        w->frmStartUp->close();

        // The Expert window fills LblTimeWork on activation, so a WindowActivate event is sent to
        // a standalone instance.
        FrmSetExpert expert(nullptr);
        QEvent attiva(QEvent::WindowActivate);
        QApplication::sendEvent(&expert, &attiva);
        // Carriage returns are dropped before splitting on newlines, so the check is the same
        // whether the label uses CRLF or LF.
        EXPECT_EQ(expert.LblTimeWork->text().remove(QLatin1Char('\r')).split(QLatin1Char('\n')), QStringList({c.gas, c.benzina}));
    }
    // English is restored for later tests.
    w->MnuLngT[0]->trigger();
}

// A language switch rewrites the calibration label with MsgTara01 of the new language.
TEST_F(Finestra, LanguageSwitchRefreshesTheCalibrationMessage)
{
    w->Grafici->LblCalMsg->setText("stale");
    w->MnuLngT[1]->trigger();
    EXPECT_EQ(w->Grafici->LblCalMsg->text(), MsgTara01);
    // The non-empty check keeps the comparison from passing on two empty texts.
    EXPECT_FALSE(MsgTara01.isEmpty());
    w->MnuLngT[0]->trigger();
}

// With LNG/V5.con removed, switching language still checks the menu item and takes the Esc text
// from dictionary entry 3.
TEST_F(Finestra, LanguageChoiceShowsEvenWithoutTheCurrentLanguageFile)
{
    ASSERT_TRUE(QFile::remove(root.path("LNG/V5.con")));
    for (int l : {1, 0}) {
        w->MnuLngT[l]->trigger();
        EXPECT_TRUE(w->MnuLngT[l]->isChecked());
        EXPECT_FALSE(w->MnuFileEsc->text().isEmpty());
        EXPECT_EQ(w->MnuFileEsc->text(), ObjLingue.VoceDizionario(l, 3));
    }
}

// Each case gives the window's outer size, the page to select, whether the panel shows and the
// font size of the values.
TEST_F(Finestra, LayoutFollowsTheWindowSize)
{
    w->show();
    struct Caso { int larghezza, altezza, tab; bool pannello; int fontValori; };
    // Twips are pixels times 15: 1024 px is 15360 and 534 px is 8010, while 533 px is 7995, below
    // Configuration's 8000.
    const Caso casi[] = {
        {1024, 740, 4, false, 20}, // 15360 twips wide: large fonts
        {1023, 740, 2, true, 16},  // narrower: small fonts
        {900, 534, 3, true, 16},   // 8010 twips high: Configuration keeps the panel
        {900, 533, 3, false, 16},  // 7995 twips: hidden
        {900, 533, 0, true, 16},
    };
    // The Configuration page's 8000-twip rule lies below the window's
    // smallest height (the Modeling page's column needs more): only a program
    // can make the window that low.
    w->centralWidget()->setMinimumSize(0, 0);
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::to_string(c.larghezza) + "x" + std::to_string(c.altezza) + " tab " + std::to_string(c.tab));
        w->Pagine.SelezionaTab(c.tab);
        // The sizes are the window's outer ones, frame included.
        const QSize cornice = w->frameGeometry().size() - w->geometry().size();
        w->resize(QSize(c.larghezza, c.altezza) - cornice);
        QApplication::processEvents();
        ASSERT_EQ(w->frameGeometry().size(), QSize(c.larghezza, c.altezza));
        const QSize interno = w->centralWidget()->size();
        const QRect sst = w->SstMain->geometry();
        EXPECT_EQ(sst.topLeft(), QPoint(1, 4));
        EXPECT_EQ(sst.width(), interno.width() - 2);
        // The tab control's base height is the inner height minus 40 px, stored in twips.
        const int base = interno.height() - 40;
        EXPECT_EQ(w->Pagine.AltezzaBaseSstMain, base * 15);
        EXPECT_EQ(w->SstMain->currentIndex(), c.tab);
        EXPECT_EQ(!pannello()->isHidden(), c.pannello);
        EXPECT_EQ(!w->CmdParametri->isHidden(), c.pannello);
        if (c.pannello) {
            // With the panel, the tab control's height is the base minus the panel and it ends
            // above CmdParametri; without it, the tab control is 10 px taller than the base.
            EXPECT_EQ(sst.height(), base - pannello()->height());
            EXPECT_LT(sst.bottom(), w->CmdParametri->y());
        } else {
            EXPECT_EQ(sst.height(), base + 10);
        }
        // The status strip runs along the bottom; the panel sits above it.
        EXPECT_EQ(w->CmdBarBack->geometry().bottom(), interno.height() + 1);
        EXPECT_LT(w->CmdParametri->geometry().bottom(), w->CmdBarBack->y());
        const auto& t = w->TxtStatusBar;
        // The first status field is six times the second, the second follows after a 2 px gap, and
        // the third is 1 px wide.
        EXPECT_EQ(t[0]->width(), 6 * t[1]->width());
        EXPECT_EQ(t[1]->x(), t[0]->x() + t[0]->width() + 2);
        EXPECT_EQ(t[2]->width(), 1);
        EXPECT_EQ(w->Pannelli->Valori->TxtRpm[1]->font().pointSize(), c.fontValori);
    }
}

// A resize that arrives while the window is laid out, or while the Modeling
// page is prepared (its points reappear one by one, events running), is laid
// out after it: the page ends laid out for the last size, and the tab control
// is never hidden meanwhile (the window would grey while events run).
TEST_F(Finestra, AResizeDuringALayoutEndsLaidOutForTheLastSize)
{
    // This counts Hide events on the tab control and never consumes them.
    struct ContaNascosto : QObject {
        int volte = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            volte += e->type() == QEvent::Hide;
            return false;
        }
    } nascosto;
    // Offline, the Modeling page has nothing to read.
    ObjComm->ComState = ComFermo; // nothing to read for the Modeling page
    w->show();
    w->SstMain->installEventFilter(&nascosto);
    w->Pagine.SelezionaTab(TabModello);
    QWidget* pagina = w->SstMain->widget(TabModello);
    QWidget* comandi = w->SstMain->findChild<QWidget*>("FrmModCmd");
    QWidget* grafico = w->SstMain->findChild<QWidget*>("FrmMod");
    // The same chain of resizes runs once plain and once with the Modeling page reselected while
    // the layout runs.
    for (bool inSelezione : {false, true}) {
        SCOPED_TRACE(inSelezione);
        w->resize(1024, 740);
        // A predicate that is never true makes AttendiEventi run events for the full 300 ms.
        AttendiEventi([] { return false; }, 300);
        w->resize(1200, 850);
        // The third size arrives 150 ms into the layout started by the second, so it must be
        // queued and applied afterwards.
        QTimer::singleShot(150, w.get(), [this] { w->resize(1400, 900); });
        if (inSelezione)
            w->Pagine.SelezionaTab(TabModello);
        AttendiEventi([] { return false; }, 1500);
        ASSERT_EQ(w->size(), QSize(1400, 900));
        EXPECT_EQ(w->SstMain->width(), w->centralWidget()->width() - 2);
        EXPECT_TRUE(w->SstMain->isVisible());
        // The column at the page's right edge, the chart up to it.
        EXPECT_EQ(comandi->x() + comandi->width(), pagina->width() - 5);
        EXPECT_EQ(grafico->width(), comandi->x() - 50);
        // No resize is left pending and the layout counter is back to zero.
        EXPECT_EQ(w->Pagine.ResizeRimandato, false);
        EXPECT_EQ(ResizeInCorso, 0);
    }
    // The tab control was never hidden at any point in either pass.
    EXPECT_EQ(nascosto.volte, 0);
    w->SstMain->removeEventFilter(&nascosto);
}

TEST_F(Finestra, InjectorAndLevelWindowsAreLaidOutAnewAtEveryOpening)
{
    // The lambda sets the cylinder count, clicks the injector button and returns whatever
    // FrmInjSet child exists.
    const auto apriIniettori = [this](int cilindri) {
        Blk3.Cilindri = int16_t(cilindri);
        w->Pannelli->Configurazione->CmdTpyInj->click();
        return w->findChild<FrmInjSet*>();
    };
    FrmInjSet* inj = apriIniettori(4);
    ASSERT_NE(inj, nullptr);
    // Four cylinders give four rows, and the title ends with " - " and the chosen injector type.
    EXPECT_EQ(inj->Righe().size(), 4u);
    EXPECT_TRUE(inj->windowTitle().endsWith(QStringLiteral(" - ") + w->Pannelli->Configurazione->CmbTpyInj->currentText()));
    // With the window open, a second click does not rebuild it for 6 cylinders.
    EXPECT_EQ(apriIniettori(6), inj) << "an open window is only brought forward";
    inj->close();
    // Deferred deletions are flushed so the closed window is gone before it is reopened.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    inj = apriIniettori(6);
    ASSERT_NE(inj, nullptr);
    // The reopened window is laid out for the 6 cylinders set now.
    EXPECT_EQ(inj->Righe().size(), 6u);
    inj->close();

    w->Pannelli->Configurazione->CmdTpyGLS->click();
    QPointer<FrmLevelSetting> livello = w->findChild<FrmLevelSetting*>();
    ASSERT_TRUE(livello);
    livello->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The QPointer is null, so the closed level window was deleted.
    EXPECT_TRUE(livello.isNull());
    // The cylinder count is reset for later tests.
    Blk3.Cilindri = 0;
}

} // namespace
