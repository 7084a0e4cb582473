// The injector window: rows per cylinder, offsets, mode requests, the
// sensitivity slider and the live times; alone and against the simulated ECU.

#include "core/InjectorModes.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Frames.h"
#include "mainwindow/LogicaPrincipale.h"
#include "requests/Scheduler.h"
#include "service/FrmInjSet.h"
#include "service/WindowUtils.h"
#include "support/GuiApp.h"
#include "support/LogicaSuBanco.h"
#include "support/TestSupport.h"
#include "util/GlobFunct.h"
#include "util/Lingue.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::array<double, 9> Bnz{3.45, 3.5, 4.0, 4.25, 0, 0, 0, 0, 0};
std::array<double, 9> GasAgg{0.5, 0.25, 1.0, 0.75, 0, 0, 0, 0, 0};

// A mode list's choice is served from the event loop, once the list is done.
void servoScelta()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void StatoPulito()
{
    ImpostaDefaultConfigScale();
    SeparatoreDecimale = QStringLiteral(",");
    Blk2 = {};
    Blk3 = {};
    DatiRT = {};
    AzzeraRichiesteScrittura();
    RitardoScritturaBlk3 = 0;
    ModoInjRichiesta = 0;
    InjRichiesto = 0;
    ModoInjTarget = -1;
    MsgModoIniettore = QStringLiteral("Only on gas");
}

class Iniettori : public ::testing::Test {
protected:
    TempRoot radice;
    RecordingMessages caselle;

    void SetUp() override
    {
        guiApp();
        radice.caricaDizionario();
        StatoPulito();
        Blk3.Cilindri = 4;
        Blk3.BadBit = 5;
    }
    void TearDown() override { StatoPulito(); }

    std::unique_ptr<FrmInjSet> apri(const QString& tipo = QStringLiteral("FAST 2 Ohm"))
    {
        return std::make_unique<FrmInjSet>(nullptr, tipo, &Bnz, &GasAgg);
    }
};

TEST_F(Iniettori, RowsFollowTheCylinderCountWithTheirColours)
{
    const quint32 colori[8] = {0x808080, 0xFFFF, 0xFF00FF, 0xFF0000, 0xFF00, 0xFF, 0x80FF, 0xC0C0FF};
    struct Caso { int cilindri; int righe; };
    for (const Caso& c : {Caso{4, 4}, Caso{8, 8}, Caso{1, 1}, Caso{0, 1}, Caso{9, 1}, Caso{-3, 1}}) {
        SCOPED_TRACE(c.cilindri);
        Blk3.Cilindri = int16_t(c.cilindri);
        auto f = apri();
        ASSERT_EQ(int(f->Righe().size()), c.righe);
        const bool valido = c.cilindri >= 1 && c.cilindri <= 8;
        for (int i = 0; i < c.righe; ++i) {
            const auto& r = f->Righe()[size_t(i)];
            EXPECT_EQ(r.LblInj->text(), valido ? QStringLiteral("Inj #%1").arg(i + 1) : QStringLiteral("Inj ##"));
            EXPECT_EQ(r.ShpBack->palette().color(QPalette::Window), ColoreVb(colori[i])) << i;
            EXPECT_FALSE(r.CmbSelect->isHidden());
            if (i > 0) { // each row 285 + 330 twips below the previous one
                EXPECT_EQ(r.LblInj->y() - f->Righe()[size_t(i - 1)].LblInj->y(), TwipToPixel(615));
            }
        }
        const int n = valido ? c.cilindri : 1;
        EXPECT_EQ(f->AltezzaFrame(), n * (f->AltezzaEtichetta() + 330) + 1275);
        EXPECT_EQ(f->FrmInj->height(), TwipToPixel(f->AltezzaFrame()));
        // The sensitivity strip lies inside the frame's border, as far from
        // its bottom edge as from its sides, and holds the slider whole.
        const QRect striscia = f->LblBadBit[0]->geometry();
        EXPECT_EQ(f->FrmInj->height() - (striscia.bottom() + 1), TwipToPixel(90));
        EXPECT_TRUE(f->FrmInj->contentsRect().contains(striscia));
        EXPECT_TRUE(striscia.contains(f->SldBadBit->geometry()));
    }
}

TEST_F(Iniettori, TextsComeFromTheDictionaryOrStayEmpty)
{
    auto f = apri();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Injectors - FAST 2 Ohm"));
    EXPECT_EQ(f->LblInjNum->text(), QStringLiteral("Injector"));
    EXPECT_EQ(f->LblBadBit[1]->text(), QStringLiteral(" Sensitivity"));
    EXPECT_EQ(f->Righe()[1].CmbSelect->itemText(2), QStringLiteral("Petrol"));

    QByteArray diz = radice.read("LNG/V5.diz");
    diz.replace("[FrmInj]", "[FrmAltro]");
    radice.write("LNG/V5.diz", diz);
    radice.caricaDizionario();
    auto senza = apri(QStringLiteral("TYPE"));
    EXPECT_EQ(senza->windowTitle(), QStringLiteral(" - TYPE"));
    EXPECT_TRUE(senza->LblInjNum->text().isEmpty());
    EXPECT_EQ(senza->Righe()[1].CmbSelect->count(), 3);
    EXPECT_TRUE(senza->Righe()[1].CmbSelect->itemText(0).isEmpty());
}

TEST_F(Iniettori, OffsetBarsStoreTheWholeOffsetAndShowTheBlock)
{
    // The block's offset as bar steps: halves to even, held at the bar's ends.
    struct Caso { double ms; int passi; };
    for (const Caso& c : {Caso{0.2, 2}, Caso{0.28, 4}, Caso{-0.2, -2}, Caso{0.24, 3}, Caso{5.0, 50}, Caso{-9.0, -50}}) {
        Blk3.OffsetGasInj[1] = c.ms;
        auto f = apri();
        EXPECT_EQ(f->Righe()[1].HScrTime->value(), c.passi) << c.ms;
        EXPECT_EQ(Blk3DaScrivere.OffsetGasInj[1], NessunaModificaSegnato) << "filling is no edit";
        EXPECT_EQ(RitardoScritturaBlk3, 0.0);
    }

    Blk3.OffsetGasInj[2] = 0;
    auto f = apri();
    const auto& r = f->Righe()[2];
    EXPECT_EQ(r.TxtInjGas->text(), QStringLiteral("0"));
    r.HScrTime->setValue(3);
    EXPECT_DOUBLE_EQ(Blk3DaScrivere.OffsetGasInj[2], 0.24);
    EXPECT_EQ(r.TxtInjGas->text(), QStringLiteral("0,24"));
    EXPECT_EQ(RitardoScritturaBlk3, 4.0);
    EXPECT_TRUE(r.HScrTime->isEnabled());
    RitardoScritturaBlk3 = 0;
    r.CmdDefaultTime->click();
    EXPECT_EQ(r.HScrTime->value(), 0);
    EXPECT_EQ(Blk3DaScrivere.OffsetGasInj[2], 0.0);
    EXPECT_EQ(r.TxtInjGas->text(), QStringLiteral("0"));
    EXPECT_EQ(RitardoScritturaBlk3, 4.0);

    // The window's poll, due while the bar's handler lets events run, leaves
    // the move to it: the bar keeps its new place and that is stored.
    QTimer::singleShot(0, f.get(), [&f] { f->Timer1_Timer(); });
    r.HScrTime->setValue(-2);
    EXPECT_EQ(r.HScrTime->value(), -2);
    EXPECT_DOUBLE_EQ(Blk3DaScrivere.OffsetGasInj[2], -0.16);
    f->Timer1_Timer();
    EXPECT_EQ(r.HScrTime->value(), -2);
}

TEST_F(Iniettori, SelectorsShowTheModeAndRow0CannotLeaveGas)
{
    struct Caso { int riga; uint8_t modo; int voce; int voci; };
    const Caso casi[] = {
        {0, 0, -1, 2}, {0, 3, 0, 2}, {0, 4, 1, 2}, {1, 0, 2, 3}, {1, 1, 0, 3}, {2, 2, 0, 3}, {3, 4, 1, 3},
    };
    for (const Caso& c : casi) {
        Blk3.ModoInj = {};
        Blk3.ModoInj[size_t(c.riga)] = c.modo;
        auto f = apri();
        const QComboBox* cmb = f->Righe()[size_t(c.riga)].CmbSelect;
        EXPECT_EQ(cmb->currentIndex(), c.voce) << c.riga << int(c.modo);
        EXPECT_EQ(cmb->count(), c.voci);
    }
}

TEST_F(Iniettori, ModeChoicesPostRequestsOrAreRefused)
{
    // What a choice posts, by item, mode and fuel in use.
    struct Caso { int voce; uint8_t modo; uint8_t stato; int target; bool rifiuto; };
    const Caso casi[] = {
        {0, 3, 0, 3, false},  // item 0 posts even when already in mode 3
        {1, 3, 3, 4, false},  // second gas mode while on gas
        {1, 3, 0, -1, true},  // not on gas: refused
        {1, 4, 0, -1, false}, // already in mode 4: nothing
        {2, 0, 3, -1, false}, // already off gas: nothing
        {2, 3, 0, 0, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(testing::Message() << c.voce << " " << int(c.modo) << " " << int(c.stato));
        StatoPulito();
        Blk3.Cilindri = 4;
        Blk3.ModoInj = {3, 3, 3, 3};
        Blk3.ModoInj[2] = c.modo;
        Blk2.StatoAlim = c.stato;
        caselle.boxes.clear();
        auto f = apri();
        QComboBox* cmb = f->Righe()[2].CmbSelect;
        cmb->setCurrentIndex(c.voce);
        emit cmb->activated(c.voce);
        servoScelta();
        EXPECT_EQ(ModoInjTarget, c.target);
        EXPECT_EQ(ModoInjRichiesta, c.target >= 0 ? 1 : 0);
        if (c.target >= 0) {
            EXPECT_EQ(InjRichiesto, 2);
        }
        ASSERT_EQ(caselle.boxes.size(), c.rifiuto ? 1u : 0u);
        if (c.rifiuto) {
            EXPECT_EQ(caselle.boxes[0].text, MsgModoIniettore);
            EXPECT_EQ(caselle.boxes[0].icon, MsgIcon::Critical);
            EXPECT_EQ(caselle.boxes[0].title, f->windowTitle());
            EXPECT_EQ(cmb->currentIndex(), 0); // back to the current mode
        }
    }
}

// The window closed while its refusal box is open, or while its offset bar
// lets the events run (its close box, or its owner gone; no key closes it):
// it goes once the handler has returned, and the handler leaves it alone.
TEST_F(Iniettori, ClosedWhileItsBoxOrItsBarWaitsTheHandlerLeavesItAlone)
{
    enum class Via { CasellaChiusura, Proprietario };
    for (bool barra : {false, true}) {
        for (Via via : {Via::CasellaChiusura, Via::Proprietario}) {
            SCOPED_TRACE(testing::Message() << (barra ? "bar" : "box") << " " << int(via));
            StatoPulito();
            Blk3.Cilindri = 4;
            Blk3.ModoInj = {3, 3, 3, 3};
            Blk2.StatoAlim = 0; // on petrol: the second gas mode is refused
            caselle.boxes.clear();
            auto proprietario = std::make_unique<QWidget>();
            QPointer<FrmInjSet> f = new FrmInjSet(proprietario.get(), QStringLiteral("FAST 2 Ohm"), &Bnz, &GasAgg);
            f->show();
            bool chiusa = false;
            auto chiudi = [&] {
                if (chiusa || !f)
                    return;
                chiusa = true;
                if (via == Via::CasellaChiusura)
                    f->close();
                else
                    proprietario.reset();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            };
            if (!barra) {
                caselle.allaComparsa = chiudi;
                // Chosen with the keyboard: the list itself is at work below
                // the handler.
                QComboBox* cmb = f->Righe()[2].CmbSelect;
                ASSERT_EQ(cmb->currentIndex(), 0);
                QTest::keyClick(cmb, Qt::Key_Down);
                servoScelta();
                caselle.allaComparsa = nullptr;
                EXPECT_EQ(caselle.boxes.size(), 1u);
            } else {
                VirtualTime tempo;
                tempo.waiter.onStep = chiudi;
                f->Righe()[2].HScrTime->setValue(3);
                tempo.waiter.onStep = nullptr;
                // What the bar was doing went with the window.
                EXPECT_EQ(Blk3DaScrivere.OffsetGasInj[2], NessunaModificaSegnato);
                EXPECT_EQ(RitardoScritturaBlk3, 0);
            }
            EXPECT_TRUE(chiusa);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(f.isNull());
            EXPECT_EQ(ModoInjRichiesta, 0);
        }
    }
}

TEST_F(Iniettori, NoSecondChoiceWhileARequestIsServed)
{
    Blk3.ModoInj = {3, 3, 3, 3};
    Blk2.StatoAlim = 3;
    auto f = apri();
    f->show();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    QComboBox* cmb = f->Righe()[1].CmbSelect;
    cmb->setCurrentIndex(1);
    emit cmb->activated(1);
    servoScelta();
    ASSERT_EQ(ModoInjRichiesta, 1);
    EXPECT_EQ(QApplication::focusWidget(), f->Righe()[0].TxtInjFuelGas);

    // Any selector passes the focus on, and a click opens nothing.
    QComboBox* altro = f->Righe()[3].CmbSelect;
    altro->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), f->Righe()[0].TxtInjFuelGas);
    QTest::mouseClick(altro, Qt::LeftButton);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(altro->currentIndex(), 0);

    // The scheduler serves the request (mode 3 to 4 on gas in one step).
    GestioneModoIniettori();
    ASSERT_EQ(ModoInjRichiesta, 0);
    EXPECT_EQ(Blk3DaScrivere.ModoInj[1], 4);
    altro->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), altro);

    // The main window's cylinder choice in course is served alone as well.
    f->Righe()[0].TxtInjFuelGas->setFocus();
    ModoInjRichiesta = 2;
    altro->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), f->Righe()[0].TxtInjFuelGas);
    f->close();
}

// The sensitivity slider moved by keys or by the mouse and left somewhere:
// the label and the to-write copy say where it stopped; back at the code
// read, nothing is to be written (a write armed for it alone is dropped; one
// armed for another edit goes on) and the label reads the code read again.
TEST_F(Iniettori, SensitivitySliderWritesWhereItStopsAndNothingBackAtTheCodeRead)
{
    struct Caso {
        const char* nome;
        std::vector<int> tasti;  // keys pressed on the focused slider
        std::vector<int> mouse;  // or the handle dragged through these codes
        bool altraModifica;      // an offset edit already pending
        int fine;                // where the slider stops
    };
    const Caso casi[] = {
        {"Right", {Qt::Key_Right}, {}, false, 6},
        {"Right, Left", {Qt::Key_Right, Qt::Key_Left}, {}, false, 5},
        {"Right, Right, Left", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}, {}, false, 6},
        {"Left, Right with an offset pending", {Qt::Key_Left, Qt::Key_Right}, {}, true, 5},
        {"drag 5 to 9", {}, {7, 9}, false, 9},
        {"drag 5 to 9 and back", {}, {7, 9, 5}, false, 5},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        StatoPulito();
        Blk3.Cilindri = 4;
        Blk3.BadBit = 5;
        auto f = apri();
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        EXPECT_EQ(f->LblBadBit[2]->text(), QStringLiteral("0,4"));
        if (c.altraModifica) {
            f->Righe()[1].HScrTime->setValue(2);
            RitardoScritturaBlk3 = 4.0;
        }
        QSlider* s = f->SldBadBit;
        s->setFocus();
        for (int t : c.tasti)
            QTest::keyClick(s, Qt::Key(t));
        if (!c.mouse.empty()) {
            // The handle's centre at a code, as the style places it.
            const auto punto = [s](int codice) {
                QStyleOptionSlider o;
                o.initFrom(s);
                o.orientation = s->orientation();
                o.minimum = s->minimum();
                o.maximum = s->maximum();
                o.sliderPosition = o.sliderValue = codice;
                return s->style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, s).center();
            };
            QTest::mousePress(s, Qt::LeftButton, {}, punto(s->value()));
            for (int codice : c.mouse) {
                QMouseEvent mossa(QEvent::MouseMove, punto(codice), s->mapToGlobal(punto(codice)), Qt::NoButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(s, &mossa);
            }
            QTest::mouseRelease(s, Qt::LeftButton, {}, punto(c.mouse.back()));
        }
        ASSERT_EQ(s->value(), c.fine);
        EXPECT_EQ(f->LblBadBit[2]->text(), TestoSensibilitaInj(c.fine));
        if (c.fine == 5) {
            EXPECT_EQ(Blk3DaScrivere.BadBit, NessunaModificaByte);
            EXPECT_EQ(RitardoScritturaBlk3 > 0, c.altraModifica);
        } else {
            EXPECT_EQ(Blk3DaScrivere.BadBit, c.fine);
            EXPECT_EQ(RitardoScritturaBlk3, 1.0);
        }
        EXPECT_FALSE(RichiestaScritturaBlk3);
        // The poll shows the same: what the car holds with that edit.
        f->Timer1_Timer();
        EXPECT_EQ(s->value(), c.fine);
        EXPECT_EQ(f->LblBadBit[2]->text(), TestoSensibilitaInj(c.fine));
        f->close();
    }

    // Codes outside 1..25 (0 before any read): one more position at that end
    // of the slider stands for the code the car holds, with no sensitivity.
    // The slider moved off it writes the code it stops at; moved back there,
    // nothing is written. A read that brings a code inside 1..25 takes the
    // extra position away, and writes nothing.
    Blk3.Cilindri = 4;
    struct Fuori { uint8_t codice; int posizione; Qt::Key via; int passo; Qt::Key indietro; };
    for (const Fuori& c : {Fuori{0, 0, Qt::Key_Right, 1, Qt::Key_Left}, Fuori{26, 26, Qt::Key_Left, 25, Qt::Key_Right},
                           Fuori{255, 26, Qt::Key_Left, 25, Qt::Key_Right}}) {
        SCOPED_TRACE(int(c.codice));
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = 0;
        Blk3.BadBit = c.codice;
        auto g = apri();
        g->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g.get()));
        QSlider* s = g->SldBadBit;
        EXPECT_EQ(s->value(), c.posizione);
        EXPECT_EQ(g->LblBadBit[2]->text(), QStringLiteral("-"));
        EXPECT_EQ(Blk3DaScrivere.BadBit, NessunaModificaByte);
        EXPECT_EQ(RitardoScritturaBlk3, 0.0);
        s->setFocus();
        QTest::keyClick(s, c.via);
        EXPECT_EQ(s->value(), c.passo);
        EXPECT_EQ(g->LblBadBit[2]->text(), TestoSensibilitaInj(c.passo));
        EXPECT_EQ(Blk3DaScrivere.BadBit, c.passo);
        EXPECT_EQ(RitardoScritturaBlk3, 1.0);
        QTest::keyClick(s, c.indietro);
        EXPECT_EQ(s->value(), c.posizione);
        EXPECT_EQ(g->LblBadBit[2]->text(), QStringLiteral("-"));
        EXPECT_EQ(Blk3DaScrivere.BadBit, NessunaModificaByte);
        EXPECT_EQ(RitardoScritturaBlk3, 0.0);
        g->Timer1_Timer();
        EXPECT_EQ(s->value(), c.posizione);

        Blk3.BadBit = 5;
        g->Timer1_Timer();
        EXPECT_EQ(s->minimum(), 1);
        EXPECT_EQ(s->maximum(), 25);
        EXPECT_EQ(s->value(), 5);
        EXPECT_EQ(g->LblBadBit[2]->text(), TestoSensibilitaInj(5));
        EXPECT_EQ(Blk3DaScrivere.BadBit, NessunaModificaByte);
        EXPECT_EQ(RitardoScritturaBlk3, 0.0);
        g->close();
    }
}

TEST_F(Iniettori, ActivationRefreshesSelectorsAndOffsets)
{
    Blk3.ModoInj = {3, 3, 3, 3};
    auto f = apri();
    f->show();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    // The ECU reports a new mode and offset while another window is active.
    Blk3.ModoInj[2] = 4;
    Blk3.OffsetGasInj[2] = 0.4;
    QWidget altra;
    altra.show();
    altra.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&altra));
    EXPECT_EQ(f->Righe()[2].CmbSelect->currentIndex(), 0);
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    EXPECT_EQ(f->Righe()[2].CmbSelect->currentIndex(), 1);
    EXPECT_EQ(f->Righe()[2].HScrTime->value(), 5);
    EXPECT_EQ(f->Righe()[2].TxtInjGas->text(), QStringLiteral("0,4"));
    EXPECT_EQ(Blk3DaScrivere.OffsetGasInj[2], NessunaModificaSegnato);
    EXPECT_EQ(ModoInjRichiesta, 0);
    f->close();
}

// The rows follow the car's cylinder count while the window is open (another
// car, a configuration loaded): a row beyond it goes out of sight and takes
// nothing; back to four, it shows its injector again.
TEST_F(Iniettori, RowsFollowTheCylinderCountAndARowBeyondItTakesNothing)
{
    Blk3.ModoInj = {3, 3, 3, 3};
    Blk3.OffsetGasInj[3] = 0.4;
    auto f = apri();
    f->show();
    ASSERT_EQ(f->RigheMostrate(), 4);
    const int altezza = f->height();

    Blk3.Cilindri = 3;
    Blk3.ModoInj[3] = 0;
    f->Timer1_Timer();
    ASSERT_EQ(f->RigheMostrate(), 3);
    const auto& quarta = f->Righe()[3];
    for (QWidget* w : {static_cast<QWidget*>(quarta.CmbSelect), static_cast<QWidget*>(quarta.HScrTime),
                       static_cast<QWidget*>(quarta.LblInj), static_cast<QWidget*>(quarta.CmdDefaultTime)})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_LT(f->height(), altezza);
    // Nothing reaches the fourth injector, whatever its hidden controls get.
    quarta.CmbSelect->setCurrentIndex(0);
    emit quarta.CmbSelect->activated(0);
    servoScelta();
    quarta.HScrTime->setValue(10);
    quarta.CmdDefaultTime->click();
    EXPECT_EQ(ModoInjRichiesta, 0);
    EXPECT_EQ(Blk3DaScrivere, DaScrivereVuoto3());
    EXPECT_EQ(RitardoScritturaBlk3, 0.0);

    Blk3.Cilindri = 4;
    Blk3.ModoInj[3] = 3;
    f->Timer1_Timer();
    ASSERT_EQ(f->RigheMostrate(), 4);
    EXPECT_FALSE(quarta.CmbSelect->isHidden());
    EXPECT_EQ(quarta.CmbSelect->currentIndex(), 0);
    EXPECT_EQ(quarta.HScrTime->value(), 5);
    EXPECT_EQ(f->height(), altezza);
    EXPECT_EQ(Blk3DaScrivere, DaScrivereVuoto3());
    f->close();
}

TEST_F(Iniettori, LiveTimesFollowKeyFuelAndMode)
{
    Blk3.ModoInj = {3, 4, 0, 1};
    struct Caso { uint8_t key; uint8_t richiesta; QStringList petrol, gas; };
    const Caso casi[] = {
        {0, 3, {"0", "0", "0", "0"}, {"0", "0", "0", "0"}},
        {1, 0, {"03,45", "03,50", "04,00", "04,25"}, {"0", "0", "0", "0"}},
        {1, 3, {"03,45", "03,50", "04,00", "04,25"}, {"03,95", "03,75", "0", "0"}},
    };
    auto f = apri();
    EXPECT_EQ(f->Timer1->interval(), 500);
    EXPECT_TRUE(f->Timer1->isActive());
    for (const Caso& c : casi) {
        DatiRT.Key = c.key;
        Blk2.RichiestaAlim = c.richiesta;
        f->Timer1_Timer();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(f->Righe()[size_t(i)].TxtInjFuelPetrol->text(), c.petrol[i]) << int(c.key) << i;
            EXPECT_EQ(f->Righe()[size_t(i)].TxtInjFuelGas->text(), c.gas[i]) << int(c.key) << i;
        }
    }
}

TEST_F(Iniettori, EscapeLeavesTheWindowOpenAndCloseDeletesIt)
{
    QPointer<FrmInjSet> f = new FrmInjSet(nullptr, QString(), &Bnz, &GasAgg);
    f->show();
    QTest::keyClick(f, Qt::Key_Escape);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isVisible());
    f->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull());
}

// ------------------------------------------------------------------ with the ECU

class IniettoriSuEcu : public ::testing::Test {
protected:
    BancoLink b;

    void SetUp() override
    {
        guiApp();
        b.radice.caricaDizionario();
        StatoPulito();
        ObjComm = &b.comm;
        ASSERT_TRUE(b.connetti());
        FirmwareVerificato = true;
    }
    void TearDown() override
    {
        FirmwareVerificato = false;
        ObjComm = nullptr;
        RichiestaLetturaBlk2 = RichiestaLetturaBlk3 = RichiestaScritturaBlk3 = false;
        StatoPulito();
    }
    bool servi(const std::function<bool()>& fine) { return ServiSchedulerSuBanco(b, fine); }
    bool leggiBlocchi()
    {
        RichiestaLetturaBlk2 = RichiestaLetturaBlk3 = true;
        return servi([] { return !RichiestaLetturaBlk2 && !RichiestaLetturaBlk3; });
    }
};

TEST_F(IniettoriSuEcu, AnOffsetReachesTheEcuInTheNextBlockWrite)
{
    ASSERT_TRUE(leggiBlocchi());
    ASSERT_EQ(Blk3.Cilindri, 4);
    FrmInjSet f(nullptr, QString(), &Bnz, &GasAgg);
    for (int i : {2, 0}) {
        const int scritture = b.ecu.richieste(CMD_WRT_MEM3);
        f.Righe()[size_t(i)].HScrTime->setValue(3);
        ASSERT_TRUE(servi([&] { return b.ecu.richieste(CMD_WRT_MEM3) > scritture && !RichiestaScritturaBlk3; }));
        const QByteArray blocco = b.ecu.blocco3;
        EXPECT_EQ(blocco.mid(22 + 2 * (7 - i), 2), QByteArray::fromHex("1E00")) << i;
    }
}

// Petrol chosen by keys for an injector on gas: on petrol the request ends
// without a change and the list shows the mode the car holds (gas) again at
// the next poll; on gas the injector goes to petrol and the list keeps
// showing it.
TEST_F(IniettoriSuEcu, AModeListShowsTheModeTheCarHoldsOnceItsRequestEnds)
{
    for (const bool suGas : {false, true}) {
        SCOPED_TRACE(suGas ? "on gas" : "on petrol");
        b.ecu.blocco2[0] = b.ecu.blocco2[1] = char(suGas ? 3 : 0);
        ASSERT_TRUE(leggiBlocchi());
        ASSERT_EQ(Blk2.StatoAlim, suGas ? 3 : 0);
        ASSERT_EQ(Blk3.ModoInj[1], 3);
        FrmInjSet f(nullptr, QString(), &Bnz, &GasAgg);
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        QComboBox* cmb = f.Righe()[1].CmbSelect;
        cmb->setFocus();
        QTest::keyClick(cmb, Qt::Key_End); // the last item: Petrol
        servoScelta();
        ASSERT_EQ(cmb->currentIndex(), 2);
        ASSERT_EQ(ModoInjRichiesta, 1);
        ASSERT_TRUE(servi([] { return ModoInjRichiesta == 0; }));
        f.Timer1_Timer();
        EXPECT_EQ(cmb->currentIndex(), suGas ? 2 : 0);
        ASSERT_TRUE(servi([] { return RitardoScritturaBlk3 == 0 && !RichiestaScritturaBlk3; }));
        EXPECT_EQ(int(b.ecu.blocco3[14 + (7 - 1)]), suGas ? 0 : 3);
        f.Timer1_Timer();
        EXPECT_EQ(cmb->currentIndex(), suGas ? 2 : 0);
        f.close();
        b.ecu.blocco3[14 + (7 - 1)] = 3;
    }
}

TEST_F(IniettoriSuEcu, OpeningDuringACylinderChangeLetsItFinish)
{
    // Four cylinders, injectors 5..8 off gas, on petrol.
    b.ecu.blocco3[1] = 4;
    for (int i = 4; i < 8; ++i)
        b.ecu.blocco3[14 + (7 - i)] = 0;
    ASSERT_TRUE(leggiBlocchi());
    ASSERT_EQ(Blk2.StatoAlim, 0);
    // The main window's cylinder choice: six cylinders, the new injectors on gas.
    Blk3DaScrivere.Cilindri = 6;
    ModoInjTarget = 3;
    InjRichiesto = 6;
    ModoInjRichiesta = 2;

    FrmInjSet f(nullptr, QString(), &Bnz, &GasAgg);
    EXPECT_EQ(ModoInjRichiesta, 2);
    EXPECT_EQ(ModoInjTarget, 3);

    ASSERT_TRUE(servi([] { return ModoInjRichiesta == 0 && RitardoScritturaBlk3 == 0 && !RichiestaScritturaBlk3
                                   && !RichiestaLetturaBlk3; }));
    EXPECT_EQ(int(b.ecu.blocco3[1]), 6);
    for (int i = 4; i < 6; ++i)
        EXPECT_NE(int(b.ecu.blocco3[14 + (7 - i)]), 0) << i; // on its way to gas
    for (int i = 6; i < 8; ++i)
        EXPECT_EQ(int(b.ecu.blocco3[14 + (7 - i)]), 0) << i;
}

} // namespace
