// The Expert page: passwords and levels, what each control shows and writes,
// the combo lists of the configuration file, the timing boxes, the hour
// counters and the RUN/SLAVE switch, against the simulated ECU.

#include "core/EcuDelleScritture.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Frames.h"
#include "mainwindow/LogicaPrincipale.h"
#include "requests/Scheduler.h"
#include "service/FrmSetExpert.h"
#include "service/LogicaExpert.h"
#include "service/TestiPropri.h"
#include "support/GeometriaControlli.h"
#include "support/GuiApp.h"
#include "util/Lingue.h"
#include "util/NumeroSistema.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// Formats a number the way the page writes it, so expected combo items and box texts are built as
// N(0.5) and never as a hard-coded decimal text.
QString N(double v) { return NumeroSistemaToString(v); }

// Each test gets a simulated bench and at most one page; f is a QPointer so a test can see the
// page delete itself, since it turns null once deferred deletes are delivered.
struct PaginaExpert : ::testing::Test {
    BancoLink banco;
    QPointer<FrmSetExpert> f;

    // The page reads and writes global records, passwords and flags, so every test starts from the
    // same values; one test also calls SetUp again to reset between its cases.
    void SetUp() override
    {
        guiApp();
        banco.radice.caricaDizionario();
        // Points the global link at the bench's simulated one, so the page's requests and the
        // scheduler's writes reach the simulated ECU; TearDown clears it again.
        ObjComm = &banco.comm;
        LeggiConfigScale();
        PassWord00 = QStringLiteral("alfa 1");
        PassWord01 = QStringLiteral("Beta-2");
        Blk2 = BloccoParametri2{};
        Blk3 = BloccoParametri3{};
        Blk5 = BloccoParametri5{};
        // Non-default starting values: BadBit 5 and the rpm pair 1000/600, which the rpm-coupling
        // cases start from.
        Blk3.BadBit = 5;
        Blk5.RpmHight = 1000;
        Blk5.RpmLow = 600;
        DatiRT = DatiRealTime{};
        // No write pending and no write delay at the start, so nienteDaScrivere() holds until a
        // control writes something.
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk2 = RitardoScritturaBlk3 = RitardoScritturaBlk5 = 0;
        RichiestaCambioStatoEcu = EcuTenutaInSlave = false;
        // Texts the tests compare against: "On" is the item chosen by the safety case, and "Key
        // off first" is the text expected in the semi-sequential refusal box.
        MsgOpzione0 = QStringLiteral("Off");
        MsgOpzione1 = QStringLiteral("On");
        MsgSingleChComm = QStringLiteral("Key off first");
    }
    void TearDown() override
    {
        // Deleting through a QPointer that is already null deletes nothing, so a page that closed
        // itself during the test is not deleted twice.
        delete f;
        ObjComm = nullptr;
        // Reset because some tests set it to let the scheduler write blocks, and it would
        // otherwise leak into later tests.
        FirmwareVerificato = false;
        PassWord00.clear();
        PassWord01.clear();
    }
    // Any earlier page is deleted first, so every opening starts locked, at level 0, with an empty
    // password box.
    FrmSetExpert& apri()
    {
        delete f;
        f = new FrmSetExpert(nullptr);
        attiva();
        return *f;
    }
    // Delivers WindowActivate straight to the page without showing it; the tests rely on
    // activation to refill the controls from the records, for example to uncheck a refused
    // checkbox again.
    void attiva()
    {
        QEvent e(QEvent::WindowActivate);
        QApplication::sendEvent(f, &e);
    }
    // Only a Return key release is sent after the text is set; that release is what makes the
    // password and timing boxes take their text in these tests.
    static void invio(QLineEdit* box, const QString& testo)
    {
        box->setText(testo);
        QTest::keyRelease(box, Qt::Key_Return);
    }
    // A user's choice of an item.
    static void scegli(QComboBox* c, const QString& testo)
    {
        const int i = c->findText(testo);
        ASSERT_GE(i, 0) << testo.toStdString();
        c->setCurrentIndex(i);
        emit c->activated(i);
    }
    // Level 1 opens with PassWord00 and level 2 with PassWord01; the assertion stops the test if
    // the page reached another level.
    void sblocca(int livello)
    {
        invio(f->TxtPw, livello == 1 ? PassWord00 : PassWord01);
        ASSERT_EQ(f->Livello(), livello);
    }
    // True only when all three to-write blocks equal their empty forms, no block has a write delay
    // and no RUN/SLAVE change is requested.
    bool nienteDaScrivere() const
    {
        return Blk2DaScrivere == DaScrivereVuoto2() && Blk3DaScrivere == DaScrivereVuoto3()
               && Blk5DaScrivere == DaScrivereVuoto5() && RitardoScritturaBlk2 == 0 && RitardoScritturaBlk3 == 0
               && RitardoScritturaBlk5 == 0 && !RichiestaCambioStatoEcu;
    }
};

TEST_F(PaginaExpert, PasswordsOpenTheirLevelOnly)
{
    // Cases show that the match is case-sensitive ("ALFA 1" opens nothing), that an empty password
    // never opens with an empty box, and that when both passwords are equal the first one wins and
    // gives level 1.
    struct Caso { const char* pw00; const char* pw01; const char* digitata; int livello; };
    const Caso casi[] = {
        {"alfa 1", "Beta-2", "", 0},        {"alfa 1", "Beta-2", "ALFA 1", 0}, {"alfa 1", "Beta-2", "beta-2", 0},
        {"alfa 1", "Beta-2", "alfa 1", 1},  {"alfa 1", "Beta-2", "Beta-2", 2}, {"", "", "", 0},
        {"", "Beta-2", "", 0},              {"same", "same", "same", 1},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.digitata);
        PassWord00 = QString::fromLatin1(c.pw00);
        PassWord01 = QString::fromLatin1(c.pw01);
        apri();
        EXPECT_EQ(f->Livello(), 0);
        EXPECT_EQ(f->TxtPw->echoMode(), QLineEdit::Password);
        invio(f->TxtPw, QString::fromLatin1(c.digitata));
        EXPECT_EQ(f->Livello(), c.livello);
        // A refused password is left in the box as typed.
        if (c.livello == 0) {
            EXPECT_EQ(f->TxtPw->text(), QString::fromLatin1(c.digitata));
        }
    }
    // The shipped file and a file without the keys: an empty box opens nothing.
    for (const QByteArray& file : {QByteArray(), QByteArray("[K_Time_Inj_us]\r\n8\r\n")}) {
        // An empty QByteArray keeps the shipped ConfigScale.ini; the other file has none of the
        // password keys. Either way the file is read again before the page opens.
        if (!file.isEmpty())
            banco.radice.write("LNG/ConfigScale.ini", file);
        LeggiConfigScale();
        apri();
        invio(f->TxtPw, QString());
        EXPECT_EQ(f->Livello(), 0);
    }
}

TEST_F(PaginaExpert, LevelsShowTheirFramesAndAReopenedPageIsLocked)
{
    apri();
    const QSize bloccata = f->size();
    // Level 2 widens the page; going back to level 1 hides the level-2 frame, narrows the page
    // again and keeps its height.
    sblocca(2);
    const QSize livello2 = f->size();
    EXPECT_GT(livello2.width(), bloccata.width());
    sblocca(1);
    EXPECT_TRUE(f->FrmTrueExpert->isHidden());
    EXPECT_LT(f->width(), livello2.width());
    EXPECT_EQ(f->height(), livello2.height());
    sblocca(2);
    // Closing deletes the page, so the next apri() builds a new one, locked and at its locked
    // size.
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(f.isNull());
    apri();
    EXPECT_EQ(f->Livello(), 0);
    EXPECT_EQ(f->size(), bloccata);
    EXPECT_TRUE(f->TxtPw->text().isEmpty());
    // Esc ends it the same way.
    sblocca(2);
    QTest::keyClick(f, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull());
}

TEST_F(PaginaExpert, CaptionsOfEveryLanguageFitTheirControls)
{
    // Frames are listed apart because they are drawn behind the controls they group, and covering
    // them is not a fault.
    RegoleGeometria regole;
    for (int n = 1; n <= 8; ++n)
        regole.cornici << QStringLiteral("Frame%1").arg(n); // drawn behind the controls they group
    // The longest hour counters a counting word can show (2^31 - 1 minutes:
    // eight digits).
    Blk2.MinutiLavoro1 = 2147483647.0;
    Blk2.MinutiLavoro2 = 2147483647.0;
    // UboundLingue() is the last valid language index, so the loop is inclusive; the language is
    // set back to 0 afterwards so later tests see the first language.
    for (int lingua = 0; lingua <= ObjLingue.UboundLingue(); ++lingua) {
        SCOPED_TRACE(lingua);
        ObjLingue.setIdLingua(lingua);
        apri();
        sblocca(2);
        f->Aggiorna();
        EXPECT_EQ(DifettiGeometria(f, regole).join(QLatin1Char('\n')).toStdString(), "");
    }
    ObjLingue.setIdLingua(0);
}

TEST_F(PaginaExpert, CaptionsComeFromTheDictionarySection)
{
    apri();
    // Captions are entries counted from the section marker: the first control takes entry k+1 and
    // LblStatoEcu takes entry k+23.
    const int k = ObjLingue.CercaSezione("[FrmSetExpert]");
    EXPECT_EQ(f->ChkAbilComp->text(), ObjLingue.VoceDizionario(0, k + 1));
    EXPECT_EQ(f->LblStatoEcu->text(), ObjLingue.VoceDizionario(0, k + 23));
    EXPECT_FALSE(f->LblStatoEcu->text().isEmpty());
    // A dictionary without the section empties the section's captions; the pressure sensor label
    // and the "SETTING" title keep their texts, so they do not come from this section.
    banco.radice.write("LNG/V5.diz", "###\r\n#English\r\nA\r\nB\r\n");
    ObjLingue.LoadDizionario();
    apri();
    EXPECT_EQ(f->ChkAbilComp->text(), "");
    EXPECT_EQ(f->LblStatoEcu->text(), "");
    EXPECT_EQ(f->LblPressSens->text(), "Pressure sensor");
    EXPECT_EQ(f->windowTitle(), "SETTING");
}

// Every caption takes its own entry after the section marker.
TEST_F(PaginaExpert, EachCaptionTakesItsEntryOfTheSection)
{
    QByteArray diz = "###\r\n#English\r\nTitle\r\nOther\r\n[FrmSetExpert]\r\n";
    // Entries C1 to C23 follow the marker, so each caption shows which entry it took.
    for (int n = 1; n <= 23; ++n)
        diz += "C" + QByteArray::number(n) + "\r\n";
    banco.radice.write("LNG/V5.diz", diz);
    ObjLingue.LoadDizionario();
    // Different hour counts (60 minutes is 1 hour, 120 minutes is 2 hours) make it visible which
    // counter each line of LblTimeWork shows.
    Blk2.MinutiLavoro1 = 60;  // 1 hour
    Blk2.MinutiLavoro2 = 120; // 2 hours
    apri();
    auto testo = [](QWidget* w) {
        // Any control that is not a button is read as a QLabel, which holds for every control
        // listed below.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->text();
        return static_cast<QLabel*>(w)->text();
    };
    // Entries 14 and 15 are absent here because they name the hour counters, which are checked
    // below.
    const std::vector<std::pair<QWidget*, const char*>> attesi{
        {f->ChkAbilComp, "C1"},       {f->LblTempVo, "C2"},         {f->LblPressVo, "C3"},
        {f->ChkMinRpmAbil, "C4"},     {f->LblMinPowerSol, "C5"},    {f->LblMinPowerSoh, "C6"},
        {f->ChkMaxPower, "C7"},       {f->ChkAbilCompRpm, "C8"},    {f->LblTempSens, "C9"},
        {f->LblValuePreInj, "C10"},   {f->LblTemperUnderPreInj, "C11"}, {f->LblDefTimeSovra, "C12"},
        {f->LblSogliaInj, "C13"},     {f->CmdClearHoursCnt, "C16"}, {f->LblnotOsservaRpm, "C17"},
        {f->LblversoComm, "C18"},     {f->ChkSingleChComm, "C19"},  {f->Lblsoh_Tfra_Comm, "C20"},
        {f->LblSoh_Ton_Comm, "C21"},  {f->LblSafetyCar, "C22"},     {f->LblStatoEcu, "C23"},
    };
    for (const auto& [w, t] : attesi)
        EXPECT_EQ(testo(w).toStdString(), t) << w->objectName().toStdString();
    // Entries 14 and 15 name work-time counters 1 and 2, counter 2 first.
    EXPECT_EQ(f->LblTimeWork->text().toStdString(), "C15: 2\nC14: 1");
}

TEST_F(PaginaExpert, RecordValuesSelectTheFirstItemNotBelowAndFillingWritesNothing)
{
    struct Caso {
        const char* nome;
        std::function<void()> imposta;
        std::function<QComboBox*(FrmSetExpert&)> combo;
        QString scelta; // "" no selection
        int voci;
    };
    // The selected item is the first one not below the record value: pressure 420 selects 450. A
    // value above every item that still lies in its list (3100, 130) is appended, giving 58 or 29
    // items. MaxPowerSoh 7000, BadBit 0 and 26, and map sensor 3 select nothing. 63 counts of
    // 0.008 shows 0.5, while 64 counts shows 1.
    const Caso casi[] = {
        {"pressure 420", [] { Blk3.PressVolRef = 420; }, [](FrmSetExpert& p) { return p.CmbpressVolRef; }, "450", 57},
        {"pressure 3100", [] { Blk3.PressVolRef = 3100; }, [](FrmSetExpert& p) { return p.CmbpressVolRef; }, "3100", 58},
        {"temperature 95", [] { Blk3.TempVolRef = 95; }, [](FrmSetExpert& p) { return p.CmbtempVolRef; }, "100", 28},
        {"temperature 130", [] { Blk3.TempVolRef = 130; }, [](FrmSetExpert& p) { return p.CmbtempVolRef; }, "130", 29},
        {"max power 7000", [] { Blk3.MaxPowerSoh = 7000; }, [](FrmSetExpert& p) { return p.CmbMaxPowerSoh; }, "", 25},
        {"sensitivity 0", [] { Blk3.BadBit = 0; }, [](FrmSetExpert& p) { return p.CmbBadBit; }, "", 25},
        {"sensitivity 26", [] { Blk3.BadBit = 26; }, [](FrmSetExpert& p) { return p.CmbBadBit; }, "", 25},
        {"sensitivity 1", [] { Blk3.BadBit = 1; }, [](FrmSetExpert& p) { return p.CmbBadBit; }, N(0.6), 25},
        {"pre-injection 63 counts", [] { Blk5.ValuePreInj = 63 * 0.008; }, [](FrmSetExpert& p) { return p.CmbValuePreInj; }, N(0.5), 5},
        {"pre-injection 64 counts", [] { Blk5.ValuePreInj = 64 * 0.008; }, [](FrmSetExpert& p) { return p.CmbValuePreInj; }, "1", 5},
        {"map sensor 3", [] { Blk3.TypSensMap = 3; }, [](FrmSetExpert& p) { return p.CmbTypSensMap; }, "", 3},
        {"safety 2", [] { Blk3.SafetyCar = 2; }, [](FrmSetExpert& p) { return p.CmbSafetyCar; }, "On", 2},
        {"rpm low 650", [] { Blk5.RpmLow = 650; }, [](FrmSetExpert& p) { return p.CmbRpmLow; }, "700", 10},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Globals are reset per case, so the value one case sets cannot carry into the next case's
        // page.
        SetUp();
        c.imposta();
        apri();
        QComboBox* combo = c.combo(*f);
        EXPECT_EQ(combo->count(), c.voci);
        EXPECT_EQ(combo->currentIndex() < 0 ? QString() : combo->currentText(), c.scelta);
        // Only the appended cases have 58 or 29 items.
        if (c.voci == 58 || c.voci == 29) {
            EXPECT_EQ(combo->currentIndex(), c.voci - 1); // appended as the last item
        }
        // A second activation refills the combo without adding the appended value again, and
        // filling from the records must queue no write.
        attiva();
        EXPECT_EQ(combo->count(), c.voci);
        EXPECT_TRUE(nienteDaScrivere());
    }
}

// Each case compares all three to-write blocks whole, so any write beyond the expected field
// fails, and it checks that the block's write delay was set to 1.
TEST_F(PaginaExpert, UserChoicesWriteTheirBlock)
{
    apri();
    sblocca(2);
    // Each choice sets its own to-write field and nothing else: the three
    // to-write blocks are compared whole.
    using Atteso = std::function<void(BloccoParametri2&, BloccoParametri3&, BloccoParametri5&)>;
    struct Caso {
        const char* nome;
        std::function<void(FrmSetExpert&)> azione;
        Atteso atteso;
        double* ritardo;
    };
    // Items map to record codes, not to their texts: item 0.6 writes BadBit 1 and item 3 writes
    // 25. Choosing RpmLow 1200 while RpmHight is 1000 also raises RpmHight, to 1300.
    const Caso casi[] = {
        {"sensitivity 0.6", [](FrmSetExpert& p) { scegli(p.CmbBadBit, N(0.6)); }, [](auto&, auto& b3, auto&) { b3.BadBit = 1; }, &RitardoScritturaBlk3},
        {"sensitivity 3", [](FrmSetExpert& p) { scegli(p.CmbBadBit, "3"); }, [](auto&, auto& b3, auto&) { b3.BadBit = 25; }, &RitardoScritturaBlk3},
        {"pressure", [](FrmSetExpert& p) { scegli(p.CmbpressVolRef, "1500"); }, [](auto&, auto& b3, auto&) { b3.PressVolRef = 1500; }, &RitardoScritturaBlk3},
        {"temperature", [](FrmSetExpert& p) { scegli(p.CmbtempVolRef, "44"); }, [](auto&, auto& b3, auto&) { b3.TempVolRef = 44; }, &RitardoScritturaBlk3},
        {"pre-injection time", [](FrmSetExpert& p) { scegli(p.CmbValuePreInj, N(1.5)); }, [](auto&, auto&, auto& b5) { b5.ValuePreInj = 1.5; }, &RitardoScritturaBlk5},
        {"pre-injection period", [](FrmSetExpert& p) { scegli(p.CmbDefTimeSovra, "10"); }, [](auto&, auto&, auto& b5) { b5.DefTimeSovra = 10; }, &RitardoScritturaBlk5},
        {"pre-injection temperature", [](FrmSetExpert& p) { scegli(p.CmbTemperUnderPreInj, "15"); }, [](auto&, auto&, auto& b5) { b5.TemperUnderPreInj = 15; }, &RitardoScritturaBlk5},
        {"volumetric flag", [](FrmSetExpert& p) { p.ChkAbilComp->click(); }, [](auto&, auto& b3, auto&) { b3.SoglieLivello[6] = 1; }, &RitardoScritturaBlk3},
        {"rpm compensation", [](FrmSetExpert& p) { p.ChkAbilCompRpm->click(); }, [](auto& b2, auto&, auto&) { b2.AbilCompRpm = 1; }, &RitardoScritturaBlk2},
        {"maximum power", [](FrmSetExpert& p) { p.ChkMaxPower->click(); }, [](auto&, auto& b3, auto&) { b3.MaxPower = 1; }, &RitardoScritturaBlk3},
        {"maximum power rpm", [](FrmSetExpert& p) { scegli(p.CmbMaxPowerSoh, "4600"); }, [](auto&, auto& b3, auto&) { b3.MaxPowerSoh = 4600; }, &RitardoScritturaBlk3},
        {"temperature sensor", [](FrmSetExpert& p) { scegli(p.CmbTypSensTemp, "4.7 Kohm"); }, [](auto&, auto& b3, auto&) { b3.TypSensTemp = 1; }, &RitardoScritturaBlk3},
        {"map sensor", [](FrmSetExpert& p) { scegli(p.CmbTypSensMap, "Abs 4 bar"); }, [](auto&, auto& b3, auto&) { b3.TypSensMap = 2; }, &RitardoScritturaBlk3},
        {"diagnosis", [](FrmSetExpert& p) { scegli(p.CmbSafetyCar, "On"); }, [](auto&, auto& b3, auto&) { b3.SafetyCar = 1; }, &RitardoScritturaBlk3},
        {"minimum power", [](FrmSetExpert& p) { p.ChkMinRpmAbil->click(); }, [](auto&, auto&, auto& b5) { b5.MinRpmAbil = 1; }, &RitardoScritturaBlk5},
        {"notOsservaRpm", [](FrmSetExpert& p) { p.ChknotOsservaRpm->click(); }, [](auto&, auto&, auto& b5) { b5.notOsservaRpm = 1; }, &RitardoScritturaBlk5},
        {"versoComm", [](FrmSetExpert& p) { p.ChkversoComm->click(); }, [](auto&, auto&, auto& b5) { b5.versoComm = 1; }, &RitardoScritturaBlk5},
        {"Soh_Ton_Comm", [](FrmSetExpert& p) { invio(p.TxtSoh_Ton_Comm, "100"); }, [](auto&, auto&, auto& b5) { b5.Soh_Ton_Comm = 100; }, &RitardoScritturaBlk5},
        {"soh_Tfra_Comm", [](FrmSetExpert& p) { invio(p.Txtsoh_Tfra_Comm, "90"); }, [](auto&, auto&, auto& b5) { b5.soh_Tfra_Comm = 90; }, &RitardoScritturaBlk5},
        {"rpm low above high", [](FrmSetExpert& p) { scegli(p.CmbRpmLow, "1200"); },
         [](auto&, auto&, auto& b5) { b5.RpmLow = 1200; b5.RpmHight = 1300; }, &RitardoScritturaBlk5},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Writes and delays are cleared before each case, and the page is activated again to show
        // the records, so each case starts from an empty to-write state.
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk2 = RitardoScritturaBlk3 = RitardoScritturaBlk5 = 0;
        attiva();
        c.azione(*f);
        BloccoParametri2 b2 = DaScrivereVuoto2();
        BloccoParametri3 b3 = DaScrivereVuoto3();
        BloccoParametri5 b5 = DaScrivereVuoto5();
        c.atteso(b2, b3, b5);
        EXPECT_TRUE(Blk2DaScrivere == b2);
        EXPECT_TRUE(Blk3DaScrivere == b3);
        EXPECT_TRUE(Blk5DaScrivere == b5);
        EXPECT_EQ(*c.ritardo, 1.0);
    }
}

TEST_F(PaginaExpert, RpmCouplingReachesTheEcuInTheNextBlock5Write)
{
    ASSERT_TRUE(banco.connetti());
    // Block 5 is read from the simulated ECU before the page opens, then the record is set to high
    // 1000 and low 900.
    ASSERT_TRUE(InviaRichiestaLettura(banco.comm, 5));
    Blk5.RpmHight = 1000;
    Blk5.RpmLow = 900;
    apri();
    sblocca(1);
    EXPECT_EQ(f->CmbRpmLow->currentText(), "900");
    // Choosing a high rpm of 700, below the low rpm of 900, lowers the low rpm to 600; both values
    // are queued in block 5.
    scegli(f->CmbRpmHight, "700");
    EXPECT_EQ(f->CmbRpmLow->currentText(), "600");
    EXPECT_EQ(Blk5DaScrivere.RpmHight, 700);
    EXPECT_EQ(Blk5DaScrivere.RpmLow, 600);
    // Firmware marked as verified, a write requested and no read pending: one scheduler pass then
    // sends block 5 and clears the request.
    FirmwareVerificato = true;
    RichiestaScritturaBlk5 = true;
    RichiestaLetturaBlk5 = false;
    GestioneRichiesteEcu(banco.comm);
    EXPECT_FALSE(RichiestaScritturaBlk5);
    // Bytes 19 to 22 of the ECU's block 5 hold 0x02BC = 700 followed by 0x0258 = 600, low byte
    // first.
    EXPECT_EQ(banco.ecu.blocco5.mid(19, 4).toHex(' '), "bc 02 58 02");
}

TEST(ListeExpert, ConfigurationFileLists)
{
    struct Caso {
        const char* nome;
        bool esiste;
        QStringList righe;
        QStringList temperatura, preIniezione, periodo;
    };
    // The lists used when the file exists but has no key for a combo.
    const QStringList tempDefault{"5", "10", "15", "20"};
    const QStringList preDefault{"0", N(0.5), "1", N(1.5), "2"};
    const QStringList perDefault{"2", "5", "10", "15", "20"};
    // A missing file gives empty lists. Listed values are in tenths for pre-injection ("5" gives
    // 0.5, "12" gives 1.2). The temperature list keeps an empty part ("7|9|" gives three items)
    // and drops nothing. An empty line gives an empty period list. Non-numbers and empty parts are
    // dropped from the pre-injection list. A key on the last line, with no line after its list, is
    // ignored and the defaults are used.
    const Caso casi[] = {
        {"missing file", false, {}, {}, {}, {}},
        {"no keys", true, {"[X]", "1", ""}, tempDefault, preDefault, perDefault},
        {"lists", true, {"[CmbValuePreInj]", "0|5|10|15|20", "[CmbTemperUnderPreInj]", "7|9|", "[CmbDefTimeSovra]", "", ""},
         {"7", "9", ""}, {"0", N(0.5), "1", N(1.5), "2"}, {}},
        {"parts that are not numbers", true, {"[CmbValuePreInj]", "5|x||12", ""}, tempDefault, {N(0.5), N(1.2)}, perDefault},
        {"list line last", true, {"[CmbDefTimeSovra]", "1|2"}, tempDefault, preDefault, perDefault},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        const RigheConfigurazione file(c.esiste, c.righe);
        const ListeExpert l = ListeComboExpert(file);
        EXPECT_EQ(l.TemperUnderPreInj, c.temperatura);
        EXPECT_EQ(l.ValuePreInj, c.preIniezione);
        EXPECT_EQ(l.DefTimeSovra, c.periodo);
    }
}

// Each timing box takes a number the field holds, rounded to a whole one
// (halves to even), and then shows what it stored; anything else puts back
// what it showed and stores nothing.
TEST_F(PaginaExpert, TimingBoxesTakeWhatTheFieldHoldsAndShowWhatTheyStored)
{
    // Both boxes start from 1, so a refused text is seen put back as "1".
    Blk5.soh_Tfra_Comm = 1;
    Blk5.Soh_Ton_Comm = 1;
    apri();
    sblocca(2);
    struct Caso { QString testo; double scritto; };
    // Texts outside 0 to 524 (525, 600, 65534, -1) and non-numbers are refused. Halves round to
    // even: 12.5 gives 12, 0.5 gives 0 and 1.5 gives 2.
    const Caso casi[] = {
        {"65534", NessunaModificaDouble}, {"-1", NessunaModificaDouble}, {"600", NessunaModificaDouble},
        {"525", NessunaModificaDouble},   {"abc", NessunaModificaDouble}, {N(12.5), 12},
        {N(0.5), 0},                      {N(1.5), 2},                   {"524", 524},
        {"0", 0},
    };
    // The same cases run for both timing boxes, each paired with the block 5 field it writes.
    for (auto [box, campo] : {std::pair(f->Txtsoh_Tfra_Comm, &Blk5DaScrivere.soh_Tfra_Comm),
                              std::pair(f->TxtSoh_Ton_Comm, &Blk5DaScrivere.Soh_Ton_Comm)}) {
        for (const Caso& c : casi) {
            SCOPED_TRACE(box->objectName().toStdString() + " " + c.testo.toStdString());
            *campo = NessunaModificaDouble;
            RitardoScritturaBlk5 = 0;
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, c.testo);
            // Typing turns the box's background yellow, and Return takes it away again whether or
            // not the text was taken.
            EXPECT_EQ(box->palette().color(QPalette::Base), QColor(255, 255, 0));
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_EQ(*campo, c.scritto);
            const bool preso = c.scritto != NessunaModificaDouble;
            EXPECT_EQ(RitardoScritturaBlk5, preso ? 1.0 : 0.0);
            EXPECT_EQ(box->text(), preso ? N(c.scritto) : QStringLiteral("1"));
            EXPECT_NE(box->palette().color(QPalette::Base), QColor(255, 255, 0));
            // The poll leaves it as it is: it shows what the ECU will hold.
            f->SeguiValori();
            EXPECT_EQ(box->text(), preso ? N(c.scritto) : QStringLiteral("1"));
        }
    }
}

TEST_F(PaginaExpert, SemiSequentialNeedsTheKeyOff)
{
    apri();
    sblocca(1);
    // Key on: the checkbox shows the critical "Key off first" box titled "SETTING", queues nothing
    // and stays checked only until the next activation restores it from the record.
    DatiRT.Key = 1;
    f->ChkSingleChComm->click();
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_EQ(banco.caselle.boxes[0].text, "Key off first");
    EXPECT_EQ(banco.caselle.boxes[0].title, "SETTING");
    EXPECT_EQ(banco.caselle.boxes[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(nienteDaScrivere());
    EXPECT_TRUE(f->ChkSingleChComm->isChecked());
    attiva();
    EXPECT_FALSE(f->ChkSingleChComm->isChecked());
    // With the key off, the same click queues SingleChComm = 1 for block 5.
    DatiRT.Key = 0;
    f->ChkSingleChComm->click();
    EXPECT_EQ(Blk5DaScrivere.SingleChComm, 1);
    EXPECT_EQ(RitardoScritturaBlk5, 1.0);
}

TEST_F(PaginaExpert, HourCountersShowWholeHoursAndClearOnlyAfterAsking)
{
    struct Caso { double minuti; const char* ore; };
    // Minutes are cut down to whole hours: 119 shows 1, 120 shows 2, 90.5 shows 1 and 150 shows 2.
    for (const Caso& c : {Caso{119, "1"}, Caso{120, "2"}, Caso{90.5, "1"}, Caso{150, "2"}}) {
        Blk2.MinutiLavoro1 = c.minuti;
        Blk2.MinutiLavoro2 = 0;
        apri();
        EXPECT_TRUE(f->LblTimeWork->text().endsWith(QStringLiteral(": ") + c.ore)) << c.minuti;
    }
    ASSERT_TRUE(banco.connetti());
    // 6000 minutes is 100 hours, the text checked before and after the question.
    Blk2.MinutiLavoro1 = Blk2.MinutiLavoro2 = 6000;
    apri();
    sblocca(1);
    // Only the first answer is No: that click writes nothing and the label still shows 100 hours.
    banco.caselle.answers = {MsgResult::No};
    f->CmdClearHoursCnt->click();
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_EQ(banco.caselle.boxes[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(nienteDaScrivere());
    EXPECT_TRUE(f->LblTimeWork->text().endsWith(": 100"));
    f->CmdClearHoursCnt->click(); // answered Yes
    EXPECT_FALSE(f->LblTimeWork->text().contains("100"));
    EXPECT_EQ(RitardoScritturaBlk2, 1.0);
    FirmwareVerificato = true;
    RichiestaScritturaBlk2 = true;
    RichiestaLetturaBlk2 = false;
    GestioneRichiesteEcu(banco.comm);
    EXPECT_FALSE(RichiestaScritturaBlk2);
    const QByteArray richiesta = banco.ecu.storico().last();
    EXPECT_EQ(uint8_t(richiesta[3]), CMD_WRT_MEM2);
    // The cleared counters are sent as all ones, eight 0xFF bytes for the two counters.
    EXPECT_TRUE(richiesta.toHex().contains("ffffffffffffffff")) << richiesta.toHex().toStdString();
    // Read back, the erased counters (all ones) still show no hours.
    ASSERT_TRUE(RichiestaLetturaBlk2);
    // The write leaves a block 2 read pending; up to ten scheduler passes give it time to finish.
    for (int i = 0; i < 10 && RichiestaLetturaBlk2; ++i)
        GestioneRichiesteEcu(banco.comm);
    ASSERT_FALSE(RichiestaLetturaBlk2);
    // 4294967295 is 2^32 - 1, the all-ones counter, which the page must show as 0 hours, both
    // after a poll and after the next activation.
    ASSERT_EQ(Blk2.MinutiLavoro1, 4294967295.0);
    f->SeguiValori();
    const QStringList righe = f->LblTimeWork->text().split(QLatin1Char('\n'));
    ASSERT_EQ(righe.size(), 2);
    for (const QString& r : righe)
        EXPECT_TRUE(r.endsWith(QStringLiteral(": 0"))) << r.toStdString();
    attiva();
    EXPECT_TRUE(f->LblTimeWork->text().endsWith(QStringLiteral(": 0")));
}

// The window closed while one of its questions is open (Esc, its close box,
// its owner gone): the answer goes with it, nothing of it is written, and the
// window goes once the question's handler has returned.
TEST_F(PaginaExpert, ClosedWhileItsQuestionIsOpenItsAnswerGoesWithIt)
{
    enum class Via { Esc, CasellaChiusura, Proprietario };
    enum class Domanda { Contatori, RunSlave, Chiave };
    for (Domanda d : {Domanda::Contatori, Domanda::RunSlave, Domanda::Chiave}) {
        for (Via via : {Via::Esc, Via::CasellaChiusura, Via::Proprietario}) {
            SCOPED_TRACE(testing::Message() << int(d) << " " << int(via));
            AzzeraRichiesteScrittura();
            RitardoScritturaBlk2 = RitardoScritturaBlk5 = 0;
            RichiestaCambioStatoEcu = false;
            // The key is on only for the semi-sequential case, since that question is the key-off
            // box, which the click shows only when the key is on.
            DatiRT.Key = d == Domanda::Chiave ? 1 : 0;
            auto proprietario = std::make_unique<QWidget>();
            f = new FrmSetExpert(proprietario.get());
            f->show();
            attiva();
            sblocca(2);
            banco.caselle.boxes.clear();
            // Every question is answered Yes, so anything queued here would come from an answer
            // that outlived its closed window.
            banco.caselle.answers = {MsgResult::Yes};
            // Runs as the question box appears: the page is closed by Esc, by close(), or by
            // destroying its owner, and deferred deletes are delivered at once.
            banco.caselle.allaComparsa = [&] {
                switch (via) {
                case Via::Esc: QTest::keyClick(f, Qt::Key_Escape); break;
                case Via::CasellaChiusura: f->close(); break;
                case Via::Proprietario: proprietario.reset(); break;
                }
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            };
            switch (d) {
            case Domanda::Contatori: f->CmdClearHoursCnt->click(); break;
            case Domanda::RunSlave: f->CmdChangeStatoEcu->click(); break;
            case Domanda::Chiave: f->ChkSingleChComm->click(); break;
            }
            banco.caselle.allaComparsa = nullptr;
            EXPECT_EQ(banco.caselle.boxes.size(), 1u);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The page is gone once the click's handler has returned, after exactly one question
            // was shown.
            EXPECT_TRUE(f.isNull());
            EXPECT_TRUE(nienteDaScrivere());
            EXPECT_EQ(RitardoScritturaBlk2, 0);
            EXPECT_FALSE(RichiestaCambioStatoEcu);
        }
    }
    DatiRT.Key = 0;
}

TEST_F(PaginaExpert, RunSlaveAsksAndTheProgramGivesTheEcuBackInRun)
{
    ASSERT_TRUE(banco.connetti());
    FirmwareVerificato = true;
    apri();
    sblocca(2);
    // The No answer requests nothing; the second click is answered Yes and requests the RUN/SLAVE
    // change.
    banco.caselle.answers = {MsgResult::No};
    f->CmdChangeStatoEcu->click();
    EXPECT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_FALSE(RichiestaCambioStatoEcu);
    f->CmdChangeStatoEcu->click(); // answered Yes
    EXPECT_TRUE(RichiestaCambioStatoEcu);
    // Block 2 shows the ECU in RUN, so the scheduler's pass switches it to SLAVE and clears the
    // request.
    Blk2.StatoEcu = 0;
    GestioneRichiesteEcu(banco.comm);
    EXPECT_FALSE(RichiestaCambioStatoEcu);
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Slave);
    // Held with the car it was given to.
    EXPECT_TRUE(SlaveDallExpert.tenuto);
    EXPECT_EQ(SlaveDallExpert.ecu, EcuDeiValori);
    EXPECT_FALSE(SlaveDallExpert.forse);
    // Going offline (as closing the program) puts the ECU back in RUN, and
    // reads its block 2 to see that it took.
    VistaPrincipale vista;
    LogicaPrincipale logica{vista};
    // RilasciaSlave runs with the offline flag raised, as when the program goes offline; the flag
    // is lowered again right after.
    RichiestaOffline = true;
    logica.RilasciaSlave();
    RichiestaOffline = false;
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_EQ(Blk2.StatoEcu, 0);
    EXPECT_FALSE(SlaveDallExpert.tenuto);
    // The two boxes are the No and Yes questions; giving the ECU back adds no box.
    EXPECT_EQ(banco.caselle.boxes.size(), 2u); // the two questions: nothing named
    // Switching back to RUN from the page gives nothing to hold either.
    SlaveDallExpert = {true, EcuDeiValori, false};
    Blk2.StatoEcu = 1;
    banco.ecu.impostaModo(ModoEcu::Slave);
    RichiestaCambioStatoEcu = true;
    GestioneRichiesteEcu(banco.comm);
    EXPECT_EQ(banco.ecu.modo(), ModoEcu::Run);
    EXPECT_FALSE(SlaveDallExpert.tenuto);
}

TEST_F(PaginaExpert, LayoutFileHidesForTheLockedPageAndLevel1Only)
{
    // Positions in the file are fifteen units per pixel here: Left 150 puts LblPw at x 10. &HFF as
    // ForeColor gives pure red. The file hides CmbBadBit and the level-2 frame.
    banco.radice.write("LNG/exp.cfg",
                       "[Sessione pagina Expert]\r\n[Name]\r\nCmbBadBit\r\n[Index]\r\n\r\n[Visible]\r\nFalse\r\n[EndName]\r\n"
                       "[Name]\r\nFrmTrueExpert\r\n[Index]\r\n0\r\n[Visible]\r\nFalse\r\n[EndName]\r\n"
                       "[Name]\r\nLblPw\r\n[Index]\r\n0\r\n[Left]\r\n150\r\n[ForeColor]\r\n&HFF\r\n[EndName]\r\n"
                       "[Fine pagina Expert]\r\n");
    apri();
    EXPECT_EQ(f->LblPw->x(), 10);
    EXPECT_EQ(f->LblPw->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // What the file hides stays hidden at level 1 only; level 2 shows both controls, and going
    // back to level 1 hides CmbBadBit again.
    sblocca(1);
    EXPECT_TRUE(f->CmbBadBit->isHidden());
    EXPECT_TRUE(f->FrmTrueExpert->isHidden());
    sblocca(2);
    EXPECT_FALSE(f->CmbBadBit->isHidden());
    EXPECT_FALSE(f->FrmTrueExpert->isHidden());
    sblocca(1);
    EXPECT_TRUE(f->CmbBadBit->isHidden());
}

// A layout file that would put the password box (or the first level's frame)
// out of sight is not used at all: the page keeps its own layout, says so
// once, and opens with its passwords.
TEST_F(PaginaExpert, LayoutThatWouldHideWhatUnlocksThePageIsRefusedAndSaid)
{
    apri();
    // The page's own geometry and colour without any layout file, which each refused file must
    // leave unchanged.
    const QRect casella = f->TxtPw->geometry();
    const QColor colore = f->LblPw->palette().color(QPalette::WindowText);
    delete f;
    struct Caso { const char* nome; const char* controllo; const char* proprieta; const char* valore; };
    // Each case breaks one rule: the box off the window on any side, below the locked window,
    // hidden, with no width, or the level-1 frame hidden (with "0" as well as "False").
    const Caso casi[] = {
        {"off the window to the right", "TxtPw", "[Left]", "99999"},
        {"off the window upwards", "TxtPw", "[Top]", "-600"},
        {"below the locked window", "TxtPw", "[Top]", "1200"},
        {"hidden", "TxtPw", "[Visible]", "False"},
        {"no width", "TxtPw", "[Width]", "0"},
        {"first level's frame hidden", "FrmExp", "[Visible]", "0"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Each file also recolours LblPw, so an unchanged colour shows that no part of a refused
        // file was applied.
        banco.radice.write("LNG/exp.cfg",
                           QByteArray("[Sessione pagina Expert]\r\n[Name]\r\nLblPw\r\n[Index]\r\n0\r\n"
                                      "[ForeColor]\r\n&HFF\r\n[EndName]\r\n[Name]\r\n")
                               + c.controllo + "\r\n[Index]\r\n0\r\n" + c.proprieta + "\r\n" + c.valore
                               + "\r\n[EndName]\r\n[Fine pagina Expert]\r\n");
        banco.caselle.boxes.clear();
        apri();
        EXPECT_EQ(f->TxtPw->geometry(), casella);
        EXPECT_FALSE(f->TxtPw->isHidden());
        EXPECT_EQ(f->LblPw->palette().color(QPalette::WindowText), colore); // nothing of the file taken
        ASSERT_EQ(banco.caselle.boxes.size(), 1u);
        // The refusal names both the file and the control that would be lost.
        EXPECT_TRUE(banco.caselle.boxes[0].text.contains(QStringLiteral("exp.cfg")));
        EXPECT_TRUE(banco.caselle.boxes[0].text.contains(QString::fromLatin1(c.controllo)))
            << banco.caselle.boxes[0].text.toStdString();
        sblocca(1);
        EXPECT_FALSE(f->FrmExp->isHidden());
        sblocca(2);
        EXPECT_EQ(banco.caselle.boxes.size(), 1u); // said once per window
    }
}

// A layout that keeps the password box in the locked window is taken whole.
TEST_F(PaginaExpert, LayoutThatMovesThePasswordBoxWithinTheWindowIsTaken)
{
    // 1200 and 2100 give x 80 and width 140 pixels, which keeps the box inside the locked window,
    // so the layout is taken with no box and the page still unlocks.
    banco.radice.write("LNG/exp.cfg", "[Sessione pagina Expert]\r\n[Name]\r\nTxtPw\r\n[Index]\r\n0\r\n"
                                      "[Left]\r\n1200\r\n[Width]\r\n2100\r\n[EndName]\r\n[Fine pagina Expert]\r\n");
    apri();
    EXPECT_EQ(f->TxtPw->x(), 80);
    EXPECT_EQ(f->TxtPw->width(), 140);
    EXPECT_TRUE(banco.caselle.boxes.empty());
    sblocca(1);
}

TEST_F(PaginaExpert, LayoutRefusalIsSaidInItalian)
{
    banco.radice.write("LNG/exp.cfg", "[Sessione pagina Expert]\r\n[Name]\r\nTxtPw\r\n[Index]\r\n0\r\n"
                                      "[Visible]\r\nFalse\r\n[EndName]\r\n[Fine pagina Expert]\r\n");
    // The message text is built in the language set when the page opens; switching back to English
    // afterwards does not change it.
    ImpostaLinguaTestiPropri(QStringLiteral("Italiano"));
    apri();
    ImpostaLinguaTestiPropri(QStringLiteral("English"));
    ASSERT_EQ(banco.caselle.boxes.size(), 1u);
    EXPECT_TRUE(banco.caselle.boxes[0].text.startsWith(QStringLiteral("Il file di disposizione")))
        << banco.caselle.boxes[0].text.toStdString();
    EXPECT_TRUE(banco.caselle.boxes[0].text.contains(QStringLiteral("TxtPw")));
}

} // namespace
