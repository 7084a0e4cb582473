// The gas level sensor window: thresholds in the type's orientation, the
// clamped bars, volts, lamps, Default and a type change; alone and against
// the simulated ECU.

#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "core/TypeTables.h"
#include "link/BancoLink.h"
#include "link/Frames.h"
#include "mainwindow/LogicaPrincipale.h"
#include "requests/Scheduler.h"
#include "service/FrmLevelSetting.h"
#include "service/WindowUtils.h"
#include "support/GuiApp.h"
#include "support/LogicaSuBanco.h"
#include "support/TestSupport.h"
#include "util/GlobFunct.h"
#include "util/Lingue.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Ids of the shipped table: 0 normal 0..1023 over 5 V, 1 its inverted twin.
constexpr uint8_t Normale = 0, Invertito = 1;

// Resets the shared globals these tests read and write: scale defaults, a comma as the decimal
// separator (hence texts like "1,25"), both blocks, pending write requests and the write delay.
// Calling it in both SetUp and TearDown keeps one test's edits out of the next.
void StatoPulito()
{
    ImpostaDefaultConfigScale();
    SeparatoreDecimale = QStringLiteral(",");
    Blk3 = {};
    DatiRT = {};
    AzzeraRichiesteScrittura();
    RitardoScritturaBlk3 = 0;
}

// Reads the four rows' scroll bar values, row 0 first, in screen-row order rather than
// block-element order.
std::array<int, 4> Barre(const FrmLevelSetting& f)
{
    std::array<int, 4> v{};
    for (int k = 0; k < 4; ++k)
        v[size_t(k)] = f.Righe()[size_t(k)].HScrLevel->value();
    return v;
}

class Livello : public ::testing::Test {
protected:
    // A temporary root holding the dictionary and the LNG files, among them ConfigScale.ini, which
    // Default reads again.
    TempRoot radice;
    // Records the message boxes shown, so a test can count them and read their text.
    RecordingMessages caselle;

    void SetUp() override
    {
        guiApp();
        radice.caricaDizionario();
        StatoPulito();
        // The type table is cleared and filled from the file again, so edits a test makes to
        // TabLevelGasType cannot leak into the next test.
        TabLevelGasType.clear();
        IniziaLevelGasType();
        // The cases rely on type 0 being normal and type 1 inverted.
        ASSERT_GE(TabLevelGasType.size(), 2);
        ASSERT_EQ(TabLevelGasType[1].Invertito, 1);
        // Elements 1 to 4 are the four bars' thresholds; elements 0 and 5 are the scale's ends.
        Blk3.SoglieLivello = {0, 204, 409, 618, 823, 1023, 0};
    }
    void TearDown() override { StatoPulito(); }

    // Each call builds a new window with no parent, which the unique_ptr destroys at the end of
    // the case.
    static std::unique_ptr<FrmLevelSetting> apri() { return std::make_unique<FrmLevelSetting>(nullptr); }
};

TEST_F(Livello, BarsShowTheThresholdsInTheTypesOrientation)
{
    struct Caso { uint8_t tipo; std::array<int, 4> barre; QString titolo; };
    // The normal type shows elements 1 to 4 on rows 0 to 3. The inverted type reverses this, so
    // row 0 shows element 4 (823).
    const Caso casi[] = {
        {Normale, {204, 409, 618, 823}, "Level"}, // the table's first row keeps the design title
        {Invertito, {823, 618, 409, 204}, "Level - Resistive 90-0 Ohm"},
    };
    for (const Caso& c : casi) {
        Blk3.TpyGLS = c.tipo;
        auto f = apri();
        EXPECT_TRUE(f->Pronti());
        EXPECT_EQ(Barre(*f), c.barre) << int(c.tipo);
        EXPECT_EQ(f->windowTitle(), c.titolo);
        for (int k = 0; k < 4; ++k) {
            const auto& r = f->Righe()[size_t(k)];
            EXPECT_EQ(r.LblLevel->text(), QStringLiteral("%1/4").arg(k + 1));
            // The rows show volts, like the live reading below them.
            EXPECT_EQ(r.LblMisura->text(), QStringLiteral("V"));
            EXPECT_FALSE(r.HScrLevel->isHidden());
        }
        // 4/4 on top, 1/4 at the bottom, one pitch (285 + 225 twips) apart.
        EXPECT_EQ(f->Righe()[0].LblLevel->y() - f->Righe()[1].LblLevel->y(), TwipToPixel(510));
        EXPECT_LT(f->Righe()[3].LblLevel->y(), f->Righe()[2].LblLevel->y());
        // Filling the bars on opening must not be taken as an edit: nothing is marked for writing
        // and no write delay starts.
        EXPECT_EQ(Blk3DaScrivere.SoglieLivello[1], NessunaModificaInteger) << "filling is no edit";
        EXPECT_EQ(RitardoScritturaBlk3, 0.0);
    }

    // Volts of a threshold: full-scale voltage / full-scale count x counts.
    struct Volt { int16_t fondo; double voltFondo; int16_t soglia; QString testo; };
    // Worked values: 5 / 1000 × 250 = 1.25 gives "1,25"; 5 / 1023 × 204 ≈ 0.997 shows as "0,99". A
    // full-scale count of 0 shows "-" instead of a division.
    for (const Volt& v : {Volt{1000, 5, 250, "1,25"}, Volt{1023, 5, 204, "0,99"}, Volt{0, 5, 250, "-"}}) {
        TabLevelGasType[0].Soglie[5] = v.fondo;
        TabLevelGasType[0].VoltFondoScala = v.voltFondo;
        Blk3.TpyGLS = Normale;
        Blk3.SoglieLivello[1] = v.soglia;
        auto f = apri();
        // Row 0 of the normal type shows element 1, the threshold set just above.
        EXPECT_EQ(f->Righe()[0].TxtLevel->text(), v.testo) << v.fondo;
    }
}

// The title in the language in use, with or without the type's name.
TEST_F(Livello, TitleInTheLanguageInUse)
{
    struct Caso { int lingua; uint8_t tipo; QString titolo; };
    const Caso casi[] = {
        {0, Normale, "Level"},
        {1, Normale, "Livello"},
        {1, Invertito, "Livello - Resistive 90-0 Ohm"},
    };
    for (const Caso& c : casi) {
        // Id 0 gives the English titles and id 1 the Italian ones.
        ObjLingue.setIdLingua(c.lingua);
        Blk3.TpyGLS = c.tipo;
        EXPECT_EQ(apri()->windowTitle(), c.titolo);
    }
    // English is set back so later tests find the titles they expect.
    ObjLingue.setIdLingua(0);
}

TEST_F(Livello, AMovedBarIsHeldBetweenItsNeighboursAndStored)
{
    // Bars (row 0 first) 100, 300, 500, 700 for the normal type and 700, 500,
    // 300, 100 for the inverted one: the same block thresholds.
    Blk3.SoglieLivello = {0, 100, 300, 500, 700, 1023, 0};
    struct Caso { uint8_t tipo; int tira; int resta; int elemento; };
    // Row 1 of the normal type shows element 2 (300), held between 100 and 500: 600 stops at 500,
    // 50 at 100, and 400 stays. In the inverted type it shows element 3 (500), between 700 and
    // 300: 800 stops at 700 and 50 at 300.
    const Caso casi[] = {
        {Normale, 600, 500, 2}, {Normale, 50, 100, 2}, {Normale, 400, 400, 2},
        {Invertito, 800, 700, 3}, {Invertito, 50, 300, 3}, {Invertito, 400, 400, 3},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(testing::Message() << int(c.tipo) << " " << c.tira);
        // Pending writes and the delay are reset for each case, so each check sees only this
        // case's edit.
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = 0;
        Blk3.TpyGLS = c.tipo;
        auto f = apri();
        const std::array<int, 4> prima = Barre(*f);
        f->Righe()[1].HScrLevel->setValue(c.tira);
        std::array<int, 4> attese = prima;
        attese[1] = c.resta;
        EXPECT_EQ(Barre(*f), attese);
        EXPECT_EQ(Blk3DaScrivere.SoglieLivello[size_t(c.elemento)], c.resta);
        // Only the moved bar's element is written; the scale ends and element 6 stay unchanged.
        for (int e : {0, 1, 5, 6})
            EXPECT_EQ(Blk3DaScrivere.SoglieLivello[size_t(e)], NessunaModificaInteger) << e;
        EXPECT_EQ(f->Righe()[1].TxtLevel->text(), TestoVoltSoglia(*TipoLivelloCorrente(), c.resta));
        // A moved bar sets the block write delay to 4.
        EXPECT_EQ(RitardoScritturaBlk3, 4.0);
        EXPECT_TRUE(f->Righe()[1].HScrLevel->isEnabled());
    }

    // Out of order neighbours: the upper one wins.
    EXPECT_EQ(ClampaBarraLivello({100, 50, 400, 300}, 2, false), 300);
    EXPECT_EQ(ClampaBarraLivello({500, 900, 100, 300}, 2, true), 300);
}

// A bar moved and moved back to the threshold the car holds leaves nothing
// to write; another edit pending keeps its write.
TEST_F(Livello, ABarMovedBackToTheThresholdReadLeavesNothingToWrite)
{
    Blk3.SoglieLivello = {0, 100, 300, 500, 700, 1023, 0};
    struct Caso { uint8_t tipo; bool altraModifica; int elemento; };
    for (const Caso& c : {Caso{Normale, false, 2}, Caso{Invertito, false, 3}, Caso{Normale, true, 2}}) {
        SCOPED_TRACE(testing::Message() << int(c.tipo) << " " << c.altraModifica);
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = 0;
        Blk3.TpyGLS = c.tipo;
        auto f = apri();
        // The window must be shown and exposed so that key clicks reach the focused scroll bar.
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        // Another pending edit, with a delay of its own, which the bar's round trip must leave in
        // place.
        if (c.altraModifica) {
            Blk3DaScrivere.SwtchTemp = 45;
            RitardoScritturaBlk3 = 1.0;
        }
        QScrollBar* b = f->Righe()[1].HScrLevel;
        const int letto = b->value();
        // Right steps the bar up one step and Left steps it back to the value read from the car.
        for (Qt::Key k : {Qt::Key_Right, Qt::Key_Left}) {
            b->setFocus();
            QTest::keyClick(b, k);
        }
        EXPECT_EQ(b->value(), letto);
        EXPECT_EQ(f->Righe()[1].TxtLevel->text(), TestoVoltSoglia(*TipoLivelloCorrente(), letto));
        EXPECT_EQ(Blk3DaScrivere.SoglieLivello[size_t(c.elemento)], NessunaModificaInteger);
        // The delay stays running only because of the other edit; with nothing else pending it is
        // cleared.
        EXPECT_EQ(RitardoScritturaBlk3 > 0, c.altraModifica);
        EXPECT_FALSE(RichiestaScritturaBlk3);
    }
}

TEST_F(Livello, DefaultTakesTheTypesThresholdsFromTheFileAgain)
{
    Blk3.TpyGLS = Invertito;
    Blk3.SoglieLivello = {1, 2, 3, 4, 5, 6, 0};
    auto f = apri();
    // The row is cleared so that the expected values can only come from reading the file again.
    TabLevelGasType[1].Soglie = {}; // read again from the file by Default
    f->CmdDefaultLevel->click();
    const std::array<int16_t, 6> attese{0, 204, 409, 618, 823, 1023};
    EXPECT_EQ(TabLevelGasType[1].Soglie, attese);
    for (size_t e = 0; e < 6; ++e)
        EXPECT_EQ(Blk3DaScrivere.SoglieLivello[e], attese[e]) << e;
    EXPECT_EQ(Blk3DaScrivere.SoglieLivello[6], NessunaModificaInteger);
    EXPECT_EQ(Barre(*f), (std::array<int, 4>{823, 618, 409, 204}));
    EXPECT_EQ(RitardoScritturaBlk3, 1.0);
    EXPECT_TRUE(f->Pronti());
    EXPECT_TRUE(caselle.boxes.empty());

    // A damaged file: the reader's one box; the row keeps what it held.
    AzzeraRichiesteScrittura();
    // Damages the section for type 1: reading fails with a box, the table row keeps its earlier
    // values, and Default still writes them.
    radice.write("LNG/ConfigScale.ini", "[GasLevel_01]\r\nBroken\r\nx\r\n");
    f->CmdDefaultLevel->click();
    EXPECT_EQ(caselle.boxes.size(), 1u);
    for (size_t e = 0; e < 6; ++e)
        EXPECT_EQ(Blk3DaScrivere.SoglieLivello[e], attese[e]) << e;

    // A missing file leaves the table as it is.
    AzzeraRichiesteScrittura();
    // With the file gone, Default writes the row it already held, so element 4 gets 823 again.
    radice.remove("LNG/ConfigScale.ini");
    f->CmdDefaultLevel->click();
    EXPECT_EQ(Blk3DaScrivere.SoglieLivello[4], 823);
}

TEST_F(Livello, LiveVoltageAndLamps)
{
    const std::array<int16_t, 7> s{0, 204, 409, 618, 823, 1023, 0};
    using L = StatoLampada;
    struct Caso { double r; bool invertito; std::array<L, 4> lampade; };
    // A reading between the second and third thresholds lights two lamps, and any reading past the
    // top threshold lights all four. A reading at the first threshold makes the bottom lamp blink.
    // An inverted type applies the same rules in reverse counts, so 823 there blinks and 100
    // lights all four.
    const Caso casi[] = {
        {500, false, {L::Accesa, L::Accesa, L::Spenta, L::Spenta}},
        {204, false, {L::Lampeggia, L::Spenta, L::Spenta, L::Spenta}},
        {900, false, {L::Accesa, L::Accesa, L::Accesa, L::Accesa}},
        {500, true, {L::Accesa, L::Accesa, L::Spenta, L::Spenta}},
        {823, true, {L::Lampeggia, L::Spenta, L::Spenta, L::Spenta}},
        {100, true, {L::Accesa, L::Accesa, L::Accesa, L::Accesa}},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(LampadeLivello(c.r, s, c.invertito), c.lampade) << c.r << c.invertito;

    Blk3.TpyGLS = Normale;
    auto f = apri();
    EXPECT_EQ(f->Timer1->interval(), 500);
    EXPECT_TRUE(f->Timer1->isActive());
    // A reading of 512 shows as 2,500 V: three decimals with the comma separator set by
    // StatoPulito.
    DatiRT.LivelloSens = 512;
    f->Timer1_Timer();
    EXPECT_EQ(f->LblSensVal->text(), QStringLiteral("2,500"));
    EXPECT_TRUE(f->LampadaAccesa(0));
    EXPECT_TRUE(f->LampadaAccesa(1));
    EXPECT_FALSE(f->LampadaAccesa(2));
    EXPECT_FALSE(f->LampadaAccesa(3));
    // Below the first quarter the bottom lamp blinks, one change a poll.
    DatiRT.LivelloSens = 100;
    bool prima = f->LampadaAccesa(0);
    // Each poll flips the bottom lamp, so four polls alternate it four times while lamp 1 stays
    // off.
    for (int poll = 0; poll < 4; ++poll) {
        f->Timer1_Timer();
        EXPECT_NE(f->LampadaAccesa(0), prima);
        prima = f->LampadaAccesa(0);
        EXPECT_FALSE(f->LampadaAccesa(1));
    }
}

TEST_F(Livello, ATypeChangeRefillsTheBarsWithinOnePoll)
{
    Blk3.TpyGLS = Invertito;
    auto f = apri();
    EXPECT_EQ(Barre(*f), (std::array<int, 4>{823, 618, 409, 204}));
    // Type 2 is made normal, with mV as its unit, so the refill after a poll shows both the new
    // orientation and the new unit.
    TabLevelGasType[2].Invertito = 0;
    TabLevelGasType[2].Misura = QStringLiteral("mV");
    Blk3.TpyGLS = 2;
    // Until the poll refills them, a bar edits the element it shows.
    f->Righe()[1].HScrLevel->setValue(700);
    EXPECT_EQ(Blk3DaScrivere.SoglieLivello[3], 700);
    EXPECT_EQ(Blk3DaScrivere.SoglieLivello[2], NessunaModificaInteger);
    Blk3.SoglieLivello = {0, 205, 410, 614, 819, 1023, 0};
    f->Timer1_Timer();
    // The bars show the thresholds the car will hold: the edit still on its
    // way (element 3) among them, in the new type's orientation and unit.
    EXPECT_EQ(Barre(*f), (std::array<int, 4>{205, 410, 700, 819}));
    EXPECT_EQ(f->Righe()[0].LblMisura->text(), QStringLiteral("mV"));
    EXPECT_EQ(Blk3DaScrivere.SoglieLivello[1], NessunaModificaInteger);
}

TEST_F(Livello, AnUnlistedTypeShowsNothingAndChangesNothing)
{
    // Type 77 is not in the table: the window shows no thresholds and ignores bars, Default and
    // polls.
    Blk3.TpyGLS = 77;
    auto f = apri();
    EXPECT_FALSE(f->Pronti());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Level"));
    // With no type found, the unit labels show ".." as a placeholder.
    EXPECT_EQ(f->Righe()[2].LblMisura->text(), QStringLiteral(".."));
    f->Righe()[2].HScrLevel->setValue(300);
    f->CmdDefaultLevel->click();
    DatiRT.LivelloSens = 10;
    f->Timer1_Timer();
    f->Timer1_Timer();
    EXPECT_FALSE(f->Pronti());
    for (int e = 0; e < 7; ++e)
        EXPECT_EQ(Blk3DaScrivere.SoglieLivello[size_t(e)], NessunaModificaInteger) << e;
    EXPECT_EQ(RitardoScritturaBlk3, 0.0);

    // Thresholds outside 0..1023 show at the bar's ends and write nothing.
    Blk3.TpyGLS = Normale;
    // -40 and 2000 are held at the bar ends 0 and 1023, but nothing is written, since no bar was
    // moved by hand.
    Blk3.SoglieLivello = {0, -40, 409, 618, 2000, 1023, 0};
    auto g = apri();
    EXPECT_EQ(Barre(*g), (std::array<int, 4>{0, 409, 618, 1023}));
    EXPECT_EQ(Blk3DaScrivere.SoglieLivello[1], NessunaModificaInteger);
}

TEST_F(Livello, EscapeClosesTheWindowWhereverTheFocusIs)
{
    // Real clicks first, then Esc pressed and released on whichever control
    // holds the focus; a threshold edit stays pending for the block write.
    Blk3.TpyGLS = Normale;
    // A click near the right end of bar 1 moves it up one step.
    auto clickBarra = [](FrmLevelSetting& f) {
        QScrollBar* b = f.Righe()[1].HScrLevel;
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() - 4, b->height() / 2)); // a step up
    };
    struct Caso {
        const char* nome;
        std::function<void(FrmLevelSetting&)> prima;
        // When null, any widget with focus is accepted.
        QWidget* (*fuocoAtteso)(FrmLevelSetting&);
        bool modifica;
    };
    const Caso casi[] = {
        {"just opened", [](FrmLevelSetting&) {}, nullptr, false},
        {"a click on the 2/4 bar", clickBarra,
         [](FrmLevelSetting& f) -> QWidget* { return f.Righe()[1].TxtLevel; }, true},
        {"a bar click, then a click elsewhere in the window",
         [&](FrmLevelSetting& f) {
             clickBarra(f);
             QTest::mouseClick(f.LblGasLevel, Qt::LeftButton);
         },
         [](FrmLevelSetting& f) -> QWidget* { return f.Righe()[1].TxtLevel; }, true},
        {"a click on Default", [](FrmLevelSetting& f) { QTest::mouseClick(f.CmdDefaultLevel, Qt::LeftButton); },
         [](FrmLevelSetting& f) -> QWidget* { return f.CmdDefaultLevel; }, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = 0;
        // Esc closes the window and it is deleted later, so a QPointer is used to see that it has
        // gone.
        QPointer<FrmLevelSetting> f = new FrmLevelSetting(nullptr);
        f->show();
        // The window must be active for the focus widget, and so the key click, to exist.
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        c.prima(*f);
        QWidget* fuoco = QApplication::focusWidget();
        ASSERT_NE(fuoco, nullptr);
        if (c.fuocoAtteso) {
            ASSERT_EQ(fuoco, c.fuocoAtteso(*f));
        }
        const int barra = f->Righe()[1].HScrLevel->value();
        QTest::keyClick(fuoco, Qt::Key_Escape);
        // Delivers the pending deferred delete, so the QPointer is cleared before it is checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(f.isNull());
        // Deleting a null pointer does nothing; if the window is still open after a failed check,
        // this removes it.
        delete f;
        if (c.modifica) {
            // The one-step click raised the bar above its read value of 409, and that value must
            // still be waiting in element 2 with the delay set to 4.
            EXPECT_GT(barra, 409);
            EXPECT_EQ(Blk3DaScrivere.SoglieLivello[2], barra);
            EXPECT_EQ(RitardoScritturaBlk3, 4.0);
        }
    }
}

TEST(LivelloSuEcu, AThresholdReachesTheEcuInTheNextBlockWrite)
{
    guiApp();
    BancoLink b;
    b.radice.caricaDizionario();
    StatoPulito();
    TabLevelGasType.clear();
    IniziaLevelGasType();
    ObjComm = &b.comm;
    ASSERT_TRUE(b.connetti());
    FirmwareVerificato = true;
    // Runs the scheduler against the bench until the condition holds, returning whether it did.
    const auto servi = [&](const std::function<bool()>& fine) { return ServiSchedulerSuBanco(b, fine); };
    // Thresholds 100, 300, 500, 700 of the normal type.
    b.ecu.blocco3[38] = char(Normale);
    // Thresholds are stored little-endian from byte 42, two bytes each: e = 1 puts 100 in bytes
    // 42–43, and e = 2 puts 300 in bytes 44–45.
    for (int e = 1; e <= 4; ++e) {
        b.ecu.blocco3[40 + 2 * e] = char(uint8_t((200 * e - 100) & 0xFF));
        b.ecu.blocco3[41 + 2 * e] = char(uint8_t((200 * e - 100) >> 8));
    }
    RichiestaLetturaBlk3 = true;
    ASSERT_TRUE(servi([] { return !RichiestaLetturaBlk3; }));
    ASSERT_EQ(Blk3.SoglieLivello[2], 300);

    FrmLevelSetting f(nullptr);
    // The write count before the edit, so the wait below can tell when a new block write has
    // happened.
    const int scritture = b.ecu.richieste(CMD_WRT_MEM3);
    // Row 1 shows element 2. Its upper neighbour is 500, so 600 is held at 500.
    f.Righe()[1].HScrLevel->setValue(600);
    EXPECT_EQ(RitardoScritturaBlk3, 4.0);
    ASSERT_TRUE(servi([&] { return b.ecu.richieste(CMD_WRT_MEM3) > scritture && !RichiestaScritturaBlk3; }));
    // Bytes 44–45 hold element 2 little-endian: F4 01 is 0x01F4, which is 500.
    EXPECT_EQ(b.ecu.blocco3.mid(44, 2), QByteArray::fromHex("F401"));

    // The globals set for this test are reset so later tests start without a link or pending
    // requests.
    FirmwareVerificato = false;
    ObjComm = nullptr;
    RichiestaLetturaBlk3 = RichiestaScritturaBlk3 = false;
    StatoPulito();
}

} // namespace
