// The viewer window: review-only offline, live at once online, the close
// while live, the hidden frames, the fuel switch, the traffic log's restart;
// a recording kept whole through keys, clicks during a save or a load, and a
// clock that has run for weeks.

#include "core/Codecs.h"
#include "core/Records.h"
#include "core/ScaleSettings.h"
#include "link/BancoLink.h"
#include "link/Frames.h"
#include "link/DiscoPieno.h"
#include "link/TrafficLog.h"
#include "service/DialoghiFile.h"
#include "service/TestiPropri.h"
#include "support/GuiApp.h"
#include "support/SolaLettura.h"
#include "support/ViewSuBanco.h"
#include "util/GlobFunct.h"
#include "util/LineFiles.h"
#include "viewer/FrmView.h"
#include "viewer/SvegliaManuale.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include <cmath>
#include <cstring>
#include <deque>
#include <optional>

namespace {

struct FinestraView : ViewSuBanco {
    // The files the save and open dialogs give, front first ("" cancels).
    std::deque<QString> scelte;

    void SetUp() override
    {
        ViewSuBanco::SetUp();
        setDialogoFile([this](QWidget*, const RichiestaDialogo&) {
            const QString p = scelte.empty() ? QString() : scelte.front();
            if (!scelte.empty())
                scelte.pop_front();
            return p;
        });
    }
    void TearDown() override
    {
        setDialogoFile({});
        ViewSuBanco::TearDown();
    }
    // Online, with the ECU's counts of requests from here on.
    void online(double inizioUs = 0)
    {
        ViewSuBanco::online(inizioUs);
        banco->ecu.azzeraConteggi();
    }
    TempRoot& radice() { return banco->radice; }
    RecordingMessages& caselle() { return banco->caselle; }

    // Live ticks for about ms of the virtual clock; the samples taken.
    static int registra(FrmView& w, double ms)
    {
        const double fine = TempoMicrosecondi() + ms * 1000.0;
        int presi = 0;
        while (TempoMicrosecondi() < fine) {
            if (w.acquisizione->Timer1_Timer())
                ++presi;
            else
                AttesaMicrosecondi(AttesaSenzaRisposta_us);
        }
        return presi;
    }
    // Live ticks for about ms, then the samples of the sweep as shown; some
    // with an engine speed.
    static std::vector<DatiRealTime> registraMostrati(FrmView& w, double ms)
    {
        EXPECT_GT(registra(w, ms), 5);
        const auto& b = w.campioni.BufferCampioni;
        std::vector<DatiRealTime> mostrati(b.begin(), b.begin() + w.campioni.NumeroCampioni + 1);
        EXPECT_TRUE(std::any_of(mostrati.begin(), mostrati.end(), [](const DatiRealTime& d) { return d.Giri > 0; }));
        return mostrati;
    }
    // STOP clicked, then the tick that asks whether to save, answered.
    void ferma(FrmView& w, MsgResult risposta, const QString& file = QString())
    {
        QTest::mouseClick(w.OptRun[1], Qt::LeftButton);
        caselle().answers = {risposta};
        if (!file.isEmpty())
            scelte = {file};
        w.acquisizione->Timer1_Timer();
    }
    // The sample of v taken at ms (within 1 ms, as a log keeps it); none.
    static const DatiRealTime* campioneAl(const std::vector<DatiRealTime>& v, double ms)
    {
        const auto d = std::find_if(v.begin(), v.end(), [&](const DatiRealTime& x) { return std::abs(x.TimeMs - ms) <= 1.0; });
        return d == v.end() ? nullptr : &*d;
    }
    // The samples of a found in b (within 1 ms), each with b's engine speed;
    // how many were found.
    static size_t stessiGiri(const std::vector<DatiRealTime>& a, const std::vector<DatiRealTime>& b)
    {
        size_t trovati = 0;
        for (const DatiRealTime& x : a) {
            const DatiRealTime* y = campioneAl(b, x.TimeMs);
            if (!y)
                continue;
            ++trovati;
            EXPECT_EQ(x.Giri, y->Giri) << x.TimeMs;
        }
        return trovati;
    }
    // The samples of a saved recording.
    static std::vector<DatiRealTime> campioniDi(const QString& file)
    {
        PosizioneLog p;
        const CostantiLog k = CaricaCostantiRxTx(file);
        return CaricaLogRxTx(file, 0, p, k.KGm, k.KLambda).campioni;
    }
};

// A clock that moves on at every reading, so that a long save or load lets
// the window's events run now and then.
class OrologioCheCorre final : public MicroClock {
public:
    explicit OrologioCheCorre(double da) : now(da) {}
    double now;
    double micros() override { return now += 60000; }
    double secondsOfDay() override { return now / 1e6; }
};

TEST_F(FinestraView, OfflineIsReviewOnly)
{
    offline();
    FrmView w(nullptr);
    EXPECT_FALSE(w.Live());
    EXPECT_TRUE(w.OptRun[1]->isChecked());
    EXPECT_FALSE(w.OptRun[0]->isEnabled());
    EXPECT_FALSE(w.OptRun[1]->isEnabled());
    EXPECT_EQ(w.campioni.BufferCampioni.size(), 1u);
    EXPECT_FALSE(w.acquisizione->Abilitato());
    EXPECT_TRUE(w.CmdOpen->isEnabled());
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(caselle().boxes.empty()) << "no prompt at close";
}

TEST_F(FinestraView, OnlineGoesLiveAtOnceAndClosingAsksThenClosesInTheSameTick)
{
    online();
    FrmView w(nullptr);
    EXPECT_TRUE(w.Live());
    EXPECT_TRUE(w.acquisizione->Abilitato());
    EXPECT_EQ(w.campioni.BufferCampioni.size(), size_t(UltimoIndiceLive) + 1);
    EXPECT_EQ(banco->ecu.richieste(CMD_READ_MEM1), 1);
    EXPECT_FALSE(w.CmdOpen->isEnabled());
    EXPECT_TRUE(w.SldSample->isHidden());
    EXPECT_TRUE(w.acquisizione->Timer1_Timer());
    EXPECT_EQ(w.campioni.NumeroCampioni, 1);

    int chiusa = 0;
    QObject::connect(&w, &QDialog::finished, [&] { ++chiusa; });
    w.show();
    EXPECT_FALSE(w.close()) << "the live timer closes it";
    EXPECT_TRUE(caselle().boxes.empty());
    caselle().answers = {MsgResult::No};
    EXPECT_TRUE(w.acquisizione->Timer1_Timer()) << "the tick takes its sample first";
    ASSERT_EQ(caselle().boxes.size(), 1u);
    EXPECT_EQ(caselle().boxes[0].text, "DO YOU WANT SAVE LAST DATA?");
    EXPECT_EQ(caselle().boxes[0].title, "View");
    EXPECT_EQ(caselle().boxes[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(caselle().boxes[0].predefinito, MsgResult::Yes); // Yes only keeps the recording
    EXPECT_EQ(chiusa, 1);
    EXPECT_FALSE(w.acquisizione->Abilitato());
    EXPECT_FALSE(w.SldSample->isHidden());
}

TEST_F(FinestraView, FuelPictureFromItsFileNoneWhenMissingAndSaidWhenDamaged)
{
    offline();
    {
        FrmView w(nullptr);
        EXPECT_FALSE(w.PctCommutatore->pixmap().isNull()) << "the shipped picture";
    }
    for (const QByteArray& danno : {QByteArray(), QByteArray("not a picture")}) {
        caselle().boxes.clear();
        if (danno.isEmpty())
            radice().remove(QStringLiteral("LNG/img4.img"));
        else
            radice().write(QStringLiteral("LNG/img4.img"), danno);
        FrmView w(nullptr);
        EXPECT_TRUE(w.PctCommutatore->pixmap().isNull());
        // A missing picture is no fault; one that cannot be shown is said,
        // naming it.
        if (danno.isEmpty()) {
            EXPECT_TRUE(caselle().boxes.empty());
        } else {
            ASSERT_EQ(caselle().boxes.size(), 1u);
            EXPECT_TRUE(caselle().boxes[0].text.contains(QStringLiteral("img4.img")));
        }
    }
}

TEST_F(FinestraView, SettingFrameOnlyWithShiftCtrlAlt)
{
    offline();
    struct Caso { Qt::KeyboardModifiers m; int tasto; bool apre; };
    const Qt::KeyboardModifiers tutti = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    const Caso casi[] = {
        {tutti, Qt::Key_S, true},
        {Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_S, false},
        {Qt::ShiftModifier | Qt::AltModifier, Qt::Key_S, false},
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_S, false},
        {tutti, Qt::Key_X, false},
    };
    for (const Caso& c : casi) {
        FrmView w(nullptr);
        QTest::keyRelease(&w, Qt::Key(c.tasto), c.m);
        EXPECT_EQ(!w.Frame1->isHidden(), c.apre) << int(c.m);
        if (c.apre) {
            EXPECT_EQ(w.Frame1->pos(), QPoint(1, 2));
        }
    }
}

TEST_F(FinestraView, CylinderFrameOnlyOnARightClickOfRpm)
{
    offline();
    Blk3.Cilindri = 7;
    Blk3.Bobine = 2;
    struct Caso { int canale; Qt::MouseButton tasto; bool apre; };
    for (const Caso c : {Caso{5, Qt::RightButton, true}, Caso{5, Qt::LeftButton, false}, Caso{4, Qt::RightButton, false}}) {
        FrmView w(nullptr);
        QTest::mouseRelease(w.LblSignal[size_t(c.canale)], c.tasto);
        EXPECT_EQ(!w.Frame2->isHidden(), c.apre) << c.canale;
        if (c.apre) {
            EXPECT_EQ(w.CmbCyl->currentText(), "8") << "7 cylinders preselect 8";
            EXPECT_EQ(w.CmbCoil->currentText(), "2");
            EXPECT_EQ(w.Frame2->pos(), QPoint(w.LblSignal[5]->geometry().right() + 1, w.LblSignal[5]->y()));
        }
    }
}

// Cylinders chosen during a recording: the counts and the factor go to block
// 3 and K_gm, the trace starts again; with another factor the recording
// starts again too (its header holds one factor), so that, saved, it replays
// every speed as shown, what came before going to RxTx_Last.TXT; with the
// same factor it goes on. Closed, the viewer gives block 3 its counts back.
TEST_F(FinestraView, CylinderFrameSetsTheFactorAndTheCountsComeBackAtClose)
{
    struct Caso { const char* nome; int16_t cilindri, bobine; bool daCapo; };
    for (const Caso c : {Caso{"the same factor", 8, 4, false}, Caso{"another factor", 8, 2, true}}) {
        SCOPED_TRACE(c.nome);
        online();
        Blk3.Cilindri = 4;
        Blk3.Bobine = 2;
        K_gm = FattoreGiri(2, 4);
        {
            FrmView w(nullptr);
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(w.acquisizione->Timer1_Timer());
            const double primaMs = w.campioni.BufferCampioni[size_t(w.campioni.NumeroCampioni)].TimeMs;
            const QByteArray ultimo = radice().read(QStringLiteral("BIN/RxTx_Last.TXT"));
            w.ApriFrame2();
            w.CmbCyl->setCurrentText(QString::number(c.cilindri));
            w.CmbCoil->setCurrentText(QString::number(c.bobine));
            w.CmdEscCylCoil->click();
            EXPECT_TRUE(w.Frame2->isHidden());
            EXPECT_EQ(K_gm, FattoreGiri(c.bobine, c.cilindri));
            EXPECT_EQ(Blk3.Cilindri, c.cilindri);
            EXPECT_EQ(Blk3.Bobine, c.bobine);
            EXPECT_EQ(w.campioni.NumeroCampioni, -1) << "live: the sweep starts again";
            ASSERT_TRUE(w.acquisizione->Timer1_Timer());
            EXPECT_EQ(w.campioni.NumeroCampioni, 0);

            const std::vector<DatiRealTime> live = registraMostrati(w, 2000);
            const QString file = radice().path(QStringLiteral("SAMPLES/cilindri.vfl"));
            scelte.clear();
            ferma(w, MsgResult::Yes, file);
            const std::vector<DatiRealTime> riaperti = campioniDi(file);
            ASSERT_GT(riaperti.size(), 1u);
            EXPECT_EQ(riaperti[1].TimeMs > primaMs, c.daCapo) << "the recording starts at the change";
            EXPECT_EQ(radice().read(QStringLiteral("BIN/RxTx_Last.TXT")) != ultimo, c.daCapo);
            EXPECT_GE(stessiGiri(riaperti, live) + 2, live.size()) << "every sample shown is in the file";
        }
        EXPECT_EQ(Blk3.Cilindri, 4);
        EXPECT_EQ(Blk3.Bobine, 2);
    }
}

// Cylinders changed during a recording, as the installer does it (a right
// click on the Rpm label, End in the cylinder list, Esc clicked): the
// recording starts again with the new factor, and the question says so and
// offers the part before, moved whole to RxTx_Last.TXT. Yes saves it where
// the installer chooses, replaying the speeds shown before the change (a
// part cut by a full disk keeps its mark and says so); No, or no file
// chosen, leaves it in RxTx_Last.TXT, as the question says.
TEST_F(FinestraView, ACylinderChangeDuringARecordingOffersThePartBefore)
{
    struct Caso { const char* nome; MsgResult risposta; bool scelto; bool discoPieno; };
    const Caso casi[] = {
        {"Yes", MsgResult::Yes, true, false},
        {"No", MsgResult::No, false, false},
        {"Yes, no file chosen", MsgResult::Yes, false, false},
        {"Yes, the part cut by a full disk", MsgResult::Yes, true, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        online();
        caselle().boxes.clear();
        scelte.clear();
        Blk3.Cilindri = 4;
        Blk3.Bobine = 2;
        K_gm = FattoreGiri(2, 4);
        FrmView w(nullptr);
        w.show();
        const std::vector<DatiRealTime> prima = registraMostrati(w, 2000);
        qint64 spazio = 3000;
        if (c.discoPieno) {
            setScritturaLogRxTx(DiscoCheSiRiempie(spazio));
            for (int i = 0; i < 1000 && !GuastoScritturaLogRxTx().guasto; ++i)
                if (!w.acquisizione->Timer1_Timer())
                    AttesaMicrosecondi(AttesaSenzaRisposta_us);
            setScritturaLogRxTx({});
            ASSERT_EQ(caselle().boxes.size(), 1u) << "the cut, said at once";
            caselle().boxes.clear();
        }
        const QByteArray parte = radice().read(QStringLiteral("BIN/RxTx.TXT"));

        QTest::mouseClick(w.LblSignal[5], Qt::RightButton);
        ASSERT_FALSE(w.Frame2->isHidden());
        QTest::keyClick(w.CmbCyl, Qt::Key_End);
        ASSERT_EQ(w.CmbCyl->currentText(), "8");
        const QString file = radice().path(QStringLiteral("SAMPLES/before.vfl"));
        caselle().answers = {c.risposta};
        scelte = {c.scelto ? file : QString()};
        QTest::mouseClick(w.CmdEscCylCoil, Qt::LeftButton);
        EXPECT_TRUE(w.Frame2->isHidden());
        EXPECT_EQ(K_gm, FattoreGiri(2, 8));

        ASSERT_GE(caselle().boxes.size(), 1u);
        EXPECT_EQ(caselle().boxes[0].text,
                  QStringLiteral("The cylinders or coils chosen change the engine-speed factor: the recording starts "
                                 "again with the new factor, so that it replays as shown.\r\n\r\n"
                                 "Save the part recorded before the change?\r\n"
                                 "(No: it is kept only in %1, until the next recording or change of cylinders "
                                 "replaces it.)")
                      .arg(radice().path(QStringLiteral("BIN/RxTx_Last.TXT"))));
        EXPECT_EQ(caselle().boxes[0].title, "View");
        EXPECT_EQ(caselle().boxes[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(caselle().boxes[0].predefinito, MsgResult::Yes) << "Yes only keeps the part";
        EXPECT_EQ(scelte.empty(), c.risposta == MsgResult::Yes) << "the save dialog after Yes only";
        EXPECT_EQ(radice().read(QStringLiteral("BIN/RxTx_Last.TXT")), parte);
        ASSERT_EQ(QFile::exists(file), c.scelto);
        if (c.scelto && !c.discoPieno) {
            EXPECT_EQ(caselle().boxes.size(), 1u);
            const std::vector<DatiRealTime> salvati = campioniDi(file);
            EXPECT_GE(stessiGiri(prima, salvati) + 1, prima.size()) << "every sample shown before the change";
            EXPECT_LE(salvati.back().TimeMs, prima.back().TimeMs + 1.0) << "none after it";
        }
        if (c.discoPieno) {
            EXPECT_TRUE(radice().read(QStringLiteral("SAMPLES/before.vfl")).contains(" INCOMPLETE No space left on device\"\r\n"));
            ASSERT_EQ(caselle().boxes.size(), 2u);
            EXPECT_TRUE(caselle().boxes[1].text.startsWith(
                QStringLiteral("before.vfl is saved, but the recording is incomplete")))
                << caselle().boxes[1].text.toStdString();
        }
        // The recording goes on, with the new factor in its header.
        ASSERT_GT(registra(w, 500), 3);
        EXPECT_EQ(CaricaCostantiRxTx(radice().path(QStringLiteral("BIN/RxTx.TXT"))).KGm, FattoreGiri(2, 8));
        ferma(w, MsgResult::No);
        QFile::remove(file);
    }
}

// The cylinder and coil frame's title reads as written (an "&" in it is no
// shortcut mark) in the language chosen.
TEST_F(FinestraView, CylinderFrameTitleReadsAsWrittenInEachLanguage)
{
    offline();
    const auto inglese = qScopeGuard([] { ImpostaLinguaTestiPropri(QStringLiteral("English")); });
    struct Caso { const char* lingua; const char* titolo; };
    for (const Caso c : {Caso{"English", " Cylinders & Coils "}, Caso{"Italiano", " Cilindri e bobine "}}) {
        ImpostaLinguaTestiPropri(QString::fromLatin1(c.lingua));
        FrmView w(nullptr);
        const QString titolo = w.Frame2->title();
        EXPECT_TRUE(QKeySequence::mnemonic(titolo).isEmpty()) << c.lingua;
        EXPECT_EQ(QString(titolo).replace(QStringLiteral("&&"), QStringLiteral("&")), QString::fromLatin1(c.titolo));
    }
}

TEST_F(FinestraView, TwoReleasesOfTheFuelPictureGiveOneBlock2Write)
{
    online();
    Blk2.RichiestaAlim = 3;
    FrmView w(nullptr);
    QTest::mousePress(w.PctCommutatore, Qt::LeftButton);
    EXPECT_EQ(w.PctCommutatore->frameShadow(), QFrame::Raised);
    QTest::mouseRelease(w.PctCommutatore, Qt::LeftButton);
    EXPECT_EQ(w.PctCommutatore->frameShadow(), QFrame::Plain);
    QTest::mouseRelease(w.PctCommutatore, Qt::LeftButton);
    EXPECT_EQ(banco->ecu.richieste(CMD_WRT_MEM2), 0) << "only the live tick writes";
    w.acquisizione->Timer1_Timer();
    w.acquisizione->Timer1_Timer();
    EXPECT_EQ(banco->ecu.richieste(CMD_WRT_MEM2), 1);
}

TEST_F(FinestraView, OpeningOnlineRotatesTheLogOnceWithItsHeader)
{
    online();
    ScriviRigaLogRxTx(QStringLiteral("before the viewer"));
    // A stale engine-speed factor gives way to block 3's.
    Blk3.Cilindri = 4;
    Blk3.Bobine = 4;
    K_gm = 0.5;
    K_Lambda = 0.002;
    TitoloApplicazione = QStringLiteral("TITLE");
    {
        FrmView w(nullptr);
    }
    EXPECT_TRUE(radice().read(QStringLiteral("BIN/RxTx_Last.TXT")).contains("\"before the viewer\""));
    const QStringList righe = RigheTesto(radice().read(QStringLiteral("BIN/RxTx.TXT")), false);
    ASSERT_GE(righe.size(), 7);
    EXPECT_TRUE(righe[0].startsWith(QLatin1Char('"')) && righe[0].endsWith(QLatin1Char('"')));
    EXPECT_TRUE(righe[0].contains(QStringLiteral(" O  Rel. #2.03 (20090714) TITLE "))) << righe[0].toStdString();
    EXPECT_EQ(righe.mid(1, 4), (QStringList{"\"[K_gm]\"", " 15000000 ", "\"[K_Lambda]\"", " 0,002 "}));
    EXPECT_TRUE(righe.mid(5).contains(QStringLiteral("\"CMD_READ_MEM1\""))) << "then the first poll";
    EXPECT_FALSE(righe.mid(5).join(QString()).contains(QStringLiteral("[K_gm]"))) << "one header";
}

// A recording of another car reviewed between two runs: the live data, the
// new recording's header and the traffic log after the close keep the
// connected car's engine-speed factor; reopened, the new recording shows
// the speeds seen live.
TEST_F(FinestraView, ARecordingOfAnotherCarLeavesLiveDataAndNewRecordingsTheCarsFactor)
{
    online();
    Blk3.Cilindri = 4;
    Blk3.Bobine = 4;
    K_gm = FattoreGiri(4, 4);
    const double kAuto = K_gm;
    {
        FrmView w(nullptr);
        ASSERT_GT(registra(w, 1000), 3);
        const QString altra = radice().path(QStringLiteral("SAMPLES/altra.vfl"));
        ferma(w, MsgResult::Yes, altra);
        const std::vector<DatiRealTime> primo = campioniDi(altra);
        // The same run as another car's: half this car's factor in its header.
        QByteArray b = radice().read(QStringLiteral("SAMPLES/altra.vfl"));
        ASSERT_TRUE(b.contains("\"[K_gm]\"\r\n 15000000 \r\n"));
        b.replace("\"[K_gm]\"\r\n 15000000 \r\n", "\"[K_gm]\"\r\n 7500000 \r\n");
        radice().write(QStringLiteral("SAMPLES/altra.vfl"), b);
        scelte = {altra};
        QTest::mouseClick(w.CmdOpen, Qt::LeftButton);
        ASSERT_EQ(w.FileCorrente, altra);
        ASSERT_EQ(w.campioni.BufferCampioni.size(), primo.size());
        for (size_t i = 1; i < primo.size(); ++i)
            EXPECT_NEAR(w.campioni.BufferCampioni[i].Giri, primo[i].Giri / 2.0, 1.0) << "reviewed as recorded " << i;

        QTest::mouseClick(w.OptRun[0], Qt::LeftButton);
        ASSERT_TRUE(w.Live());
        const std::vector<DatiRealTime> live = registraMostrati(w, 2000);
        ASSERT_FALSE(HasFailure());
        const QString nuova = radice().path(QStringLiteral("SAMPLES/nuova.vfl"));
        ferma(w, MsgResult::Yes, nuova);
        const QStringList testata = RigheTesto(radice().read(QStringLiteral("SAMPLES/nuova.vfl")), false);
        const qsizetype chiave = testata.indexOf(QStringLiteral("\"[K_gm]\""));
        ASSERT_GE(chiave, 0);
        EXPECT_EQ(testata.value(chiave + 1), QStringLiteral(" 15000000 "));
        // The replies decode with this car's factor to the speeds shown live,
        // and so does the file reopened.
        PosizioneLog p;
        const std::vector<DatiRealTime> conAuto = CaricaLogRxTx(nuova, 0, p, kAuto, K_Lambda).campioni;
        const std::vector<DatiRealTime> riaperti = campioniDi(nuova);
        ASSERT_EQ(conAuto.size(), riaperti.size());
        size_t confrontati = 0;
        const std::vector<DatiRealTime> senzaPrimo(live.begin() + 1, live.end());
        for (size_t i = 0; i < riaperti.size(); ++i) {
            const DatiRealTime* d = campioneAl(senzaPrimo, riaperti[i].TimeMs);
            if (!d)
                continue;
            ++confrontati;
            EXPECT_EQ(conAuto[i].Giri, d->Giri) << i;
            EXPECT_EQ(riaperti[i].Giri, d->Giri) << i;
        }
        EXPECT_GE(confrontati + 2, live.size()) << "every sample shown live is in the file";
    }
    EXPECT_EQ(RigheTesto(radice().read(QStringLiteral("BIN/RxTx.TXT")), false).mid(1, 2),
              (QStringList{"\"[K_gm]\"", " 15000000 "}))
        << "the log the program goes on writing after the viewer";
}

// A disk that fills while a recording runs (the log's write fails at its
// seam): said at the tick of the failed write, the recording marked
// incomplete, and its save says up to which time it holds.
TEST_F(FinestraView, ARecordingCutByAFullDiskIsSaidAtOnceAndSavedAsIncomplete)
{
    online();
    FrmView w(nullptr);
    ASSERT_GT(registra(w, 1500), 3);
    qint64 spazio = 3000;
    setScritturaLogRxTx(DiscoCheSiRiempie(spazio));
    const auto ripristina = qScopeGuard([] { setScritturaLogRxTx({}); });
    for (int i = 0; i < 1000 && !GuastoScritturaLogRxTx().guasto; ++i) {
        if (!w.acquisizione->Timer1_Timer())
            AttesaMicrosecondi(AttesaSenzaRisposta_us);
        ASSERT_EQ(caselle().boxes.size(), GuastoScritturaLogRxTx().guasto ? 1u : 0u) << "at the failed write's tick";
    }
    ASSERT_TRUE(GuastoScritturaLogRxTx().guasto);
    const QByteArray log = radice().read(QStringLiteral("BIN/RxTx.TXT"));
    ASSERT_TRUE(log.endsWith("\"\r\n")) << "whole lines only";
    // The time the log holds, from its first reply to its last line.
    int64_t inizio = 0;
    ASSERT_TRUE(TempoInizioLogRxTx(radice().path(QStringLiteral("BIN/RxTx.TXT")), &inizio));
    const QByteArray ultima = log.chopped(3).mid(log.chopped(3).lastIndexOf("\r\n") + 3);
    const int64_t secondi = (ultima.left(ultima.indexOf(' ')).toLongLong() - inizio) / 1000;
    ASSERT_GE(secondi, 1);
    EXPECT_EQ(caselle().boxes[0].text, QStringLiteral("The traffic log could not be written (No space left on device): "
                                                      "the recording is incomplete and holds only its first %1 s. The "
                                                      "live trace goes on, but what follows is not recorded.")
                                           .arg(secondi));
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" - INCOMPLETE RECORDING")));

    ASSERT_GT(registra(w, 2000), 10) << "the live trace goes on";
    EXPECT_EQ(caselle().boxes.size(), 1u);
    EXPECT_EQ(radice().read(QStringLiteral("BIN/RxTx.TXT")), log) << "nothing after the cut";

    const QString salvato = radice().path(QStringLiteral("SAMPLES/cut.vfl"));
    ferma(w, MsgResult::Yes, salvato);
    ASSERT_EQ(caselle().boxes.size(), 3u);
    EXPECT_EQ(caselle().boxes[2].text, QStringLiteral("cut.vfl is saved, but the recording is incomplete: the traffic "
                                                      "log could not be written (No space left on device), so it "
                                                      "holds only its first %1 s.")
                                           .arg(secondi));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("View 1.1 - [") + salvato + QStringLiteral("] - INCOMPLETE RECORDING"));
    const std::vector<DatiRealTime> letti = campioniDi(salvato);
    EXPECT_LT(letti.back().TimeMs - double(inizio), double(secondi + 1) * 1000.0);

    // The file carries its mark, last, in the form of the log's lines: the
    // time of the last entry written whole and why. Readers that know no
    // such line read the file as they read it without the mark.
    const QByteArray file = radice().read(QStringLiteral("SAMPLES/cut.vfl"));
    const QByteArray marca = "\"" + ultima.left(ultima.indexOf(' ')) + " INCOMPLETE No space left on device\"\r\n";
    ASSERT_TRUE(file.endsWith(marca)) << file.right(200).toStdString();
    radice().write(QStringLiteral("SAMPLES/senza.vfl"), file.chopped(marca.size()));
    const QString senza = radice().path(QStringLiteral("SAMPLES/senza.vfl"));
    EXPECT_EQ(TipoFileRegistrazione(salvato), TipoRegistrazione::LogRxTx);
    EXPECT_EQ(CaricaCostantiRxTx(salvato).KGm, CaricaCostantiRxTx(senza).KGm);
    const std::vector<DatiRealTime> senzaMarca = campioniDi(senza);
    ASSERT_EQ(letti.size(), senzaMarca.size());
    for (size_t i = 0; i < letti.size(); ++i)
        EXPECT_TRUE(std::memcmp(&letti[i], &senzaMarca[i], sizeof(DatiRealTime)) == 0) << i;
    bool cambiato = true;
    EXPECT_TRUE(CleanLogRxTx(salvato, &cambiato));
    EXPECT_FALSE(cambiato) << "cleaning keeps the mark";

    // The next run is whole again.
    setScritturaLogRxTx({});
    QTest::mouseClick(w.OptRun[0], Qt::LeftButton);
    ASSERT_TRUE(w.Live());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("View 1.1 - [- - -]"));
    registra(w, 500);
    EXPECT_EQ(caselle().boxes.size(), 3u);

    // Opened again, the cut recording says so; saved under another name, it
    // keeps its one mark.
    ferma(w, MsgResult::No);
    scelte = {salvato};
    QTest::mouseClick(w.CmdOpen, Qt::LeftButton);
    ASSERT_EQ(w.FileCorrente, salvato);
    ASSERT_EQ(caselle().boxes.size(), 5u);
    EXPECT_EQ(caselle().boxes[4].text, QStringLiteral("cut.vfl is an incomplete recording: the traffic log could not "
                                                      "be written (No space left on device), so it holds only its "
                                                      "first %1 s.")
                                           .arg(secondi));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("View 1.1 - [") + salvato + QStringLiteral("] - INCOMPLETE RECORDING"));
    EXPECT_EQ(w.campioni.BufferCampioni.size(), letti.size());
    const QString copia = radice().path(QStringLiteral("SAMPLES/copy.vfl"));
    scelte = {copia};
    QTest::mouseClick(w.CmdSaveLogOsc, Qt::LeftButton);
    EXPECT_EQ(radice().read(QStringLiteral("SAMPLES/copy.vfl")), file);
    // A whole recording opened after it is not called cut.
    scelte = {senza};
    QTest::mouseClick(w.CmdOpen, Qt::LeftButton);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("View 1.1 - [") + senza + QLatin1Char(']'));
}

// A run whose traffic log cannot keep it (BIN read-only with the old log
// left in it, BIN and its files read-only, a disk already full): the first
// tick says that nothing can be recorded; its end asks nothing, saves
// nothing, and shows nothing of the sweep in review; Save says there is no
// recording.
TEST_F(FinestraView, ARunWhoseLogCannotKeepItIsSaidAtOnceAndSavesNothing)
{
    enum class Guasto { CartellaSolaLettura, TuttoSolaLettura, DiscoPieno };
    struct Caso { const char* nome; Guasto guasto; QString perche; };
    const Caso casi[] = {
        {"BIN read-only", Guasto::CartellaSolaLettura, qt_error_string(EACCES)},
        {"BIN and its files read-only", Guasto::TuttoSolaLettura, qt_error_string(EACCES)},
        {"a full disk", Guasto::DiscoPieno, QStringLiteral("No space left on device")},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        online();
        scelte.clear();
        ASSERT_TRUE(radice().read(QStringLiteral("BIN/RxTx.TXT")).contains("\"CMD_")) << "a log from before";
        std::optional<CartellaSolaLettura> bin;
        qint64 spazio = 0;
        if (c.guasto == Guasto::DiscoPieno)
            setScritturaLogRxTx(DiscoCheSiRiempie(spazio));
        else
            bin.emplace(radice().path(QStringLiteral("BIN")), c.guasto == Guasto::TuttoSolaLettura);
        const auto ripristina = qScopeGuard([] { setScritturaLogRxTx({}); });
        FrmView w(nullptr);
        ASSERT_TRUE(w.Live());
        EXPECT_TRUE(caselle().boxes.empty());
        registra(w, 30);
        ASSERT_EQ(caselle().boxes.size(), 1u) << "said at the first tick";
        EXPECT_EQ(caselle().boxes[0].text,
                  QStringLiteral("Nothing can be recorded: the traffic log %1 cannot be written anew (%2). The live "
                                 "trace goes on, but none of it is kept or saved.")
                      .arg(radice().path(QStringLiteral("BIN/RxTx.TXT")), c.perche));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("View 1.1 - [- - -] - NOT RECORDED"));
        ASSERT_GT(registra(w, 1000), 3) << "the live trace goes on";
        EXPECT_EQ(caselle().boxes.size(), 1u);

        const QString x = radice().path(QStringLiteral("SAMPLES/x.vfl"));
        ferma(w, MsgResult::Yes, x);
        EXPECT_EQ(caselle().boxes.size(), 1u) << "no question";
        EXPECT_EQ(scelte.size(), 1u) << "no dialog";
        EXPECT_FALSE(QFile::exists(x));
        EXPECT_TRUE(w.FileCorrente.isEmpty());
        EXPECT_EQ(w.campioni.BufferCampioni.size(), 1u);
        // The cursor over where the sweep was reads no sample.
        w.AggiornaValoriCursore(60.0);
        EXPECT_EQ(w.LblSample->text(), QString());
        EXPECT_FALSE(w.LblSignal[5]->text().contains(QLatin1Char('\n')));

        QTest::mouseClick(w.CmdSaveLogOsc, Qt::LeftButton);
        ASSERT_EQ(caselle().boxes.size(), 2u);
        EXPECT_EQ(caselle().boxes[1].text, QStringLiteral("There is no recording to save."));
        EXPECT_EQ(scelte.size(), 1u);
        EXPECT_FALSE(QFile::exists(x));
    }
}

TEST_F(FinestraView, LogThatCannotBeOpenedLeavesTheViewerWorking)
{
    online();
    ChiudiLogRxTx();
    QFile::remove(radice().path(QStringLiteral("BIN/RxTx.TXT")));
    QDir().mkpath(radice().path(QStringLiteral("BIN/RxTx.TXT"))); // a folder where the log goes
    FrmView w(nullptr);
    EXPECT_FALSE(LogRxTxAperto());
    EXPECT_TRUE(w.Live());
    EXPECT_TRUE(w.acquisizione->Timer1_Timer());
}

TEST_F(FinestraView, EscapeWhileLiveAsksAndYesKeepsTheRecordingInSamples)
{
    online();
    FrmView w(nullptr);
    w.show();
    ASSERT_GT(registra(w, 500), 3);
    const int32_t n = w.campioni.NumeroCampioni;
    const std::vector<DatiRealTime> live(w.campioni.BufferCampioni.begin(), w.campioni.BufferCampioni.begin() + n + 1);
    int chiusa = 0;
    QObject::connect(&w, &QDialog::finished, [&] { ++chiusa; });

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Escape);
    EXPECT_EQ(chiusa, 0) << "no close before the question";
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(caselle().boxes.empty());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(chiusa, 0);

    const QString salvato = radice().path(QStringLiteral("SAMPLES/esc.vfl"));
    caselle().answers = {MsgResult::Yes};
    scelte = {salvato};
    EXPECT_TRUE(w.acquisizione->Timer1_Timer()) << "the tick takes its sample first";
    ASSERT_EQ(caselle().boxes.size(), 1u);
    EXPECT_EQ(caselle().boxes[0].text, "DO YOU WANT SAVE LAST DATA?");
    EXPECT_EQ(chiusa, 1);
    EXPECT_FALSE(w.isVisible());

    // The file holds every sample of the run, and the last tick's.
    const std::vector<DatiRealTime> letti = campioniDi(salvato);
    ASSERT_EQ(letti.size(), live.size() + 1);
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_NEAR(letti[i].TimeMs, live[i].TimeMs, 1.0) << i;
        EXPECT_EQ(letti[i].Giri, live[i].Giri) << i;
    }
}

// Closed (Esc, its close box) while a live tick waits for the ECU's slow
// reply: the tick goes on to its end, and there the close it deferred asks
// whether to save and closes the window, once.
TEST_F(FinestraView, ClosedWhileALiveTickWaitsTheTickEndsThenClosesOnce)
{
    for (bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "close box");
        online();
        FrmView w(nullptr);
        w.show();
        ASSERT_GT(registra(w, 300), 1);
        int chiusa = 0;
        QObject::connect(&w, &QDialog::finished, [&] { ++chiusa; });
        banco->ecu.ritardoRispostaUs = 300'000; // slow, within the reply wait
        const int prima = banco->ecu.richieste(CMD_READ_MEM1);
        bool chiusura = false;
        banco->aOgniPasso = [&] {
            if (chiusura || banco->ecu.richieste(CMD_READ_MEM1) == prima)
                return;
            chiusura = true;
            if (esc)
                QTest::keyClick(&w, Qt::Key_Escape);
            else
                w.close();
            EXPECT_EQ(chiusa, 0) << "not under the tick's wait";
        };
        caselle().answers = {MsgResult::No};
        w.acquisizione->Timer1_Timer();
        banco->aOgniPasso = nullptr;
        EXPECT_TRUE(chiusura);
        EXPECT_EQ(banco->ecu.richieste(CMD_READ_MEM1), prima + 1);
        ASSERT_EQ(caselle().boxes.size(), 1u);
        EXPECT_EQ(caselle().boxes[0].text, "DO YOU WANT SAVE LAST DATA?");
        EXPECT_EQ(chiusa, 1);
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(w.acquisizione->Abilitato());
        caselle().boxes.clear();
    }
}

TEST_F(FinestraView, EnterSpaceAndRecAgainWhileLiveLeaveTheRecordingAlone)
{
    online();
    FrmView w(nullptr);
    w.show();
    ASSERT_GT(registra(w, 1000), 3);
    const std::vector<DatiRealTime> buffer = w.campioni.BufferCampioni;
    const int32_t n = w.campioni.NumeroCampioni;
    const QByteArray log = radice().read(QStringLiteral("BIN/RxTx.TXT"));
    const QByteArray precedente = radice().read(QStringLiteral("BIN/RxTx_Last.TXT"));
    auto intatta = [&](const QString& dove) {
        EXPECT_TRUE(w.Live()) << dove.toStdString();
        EXPECT_TRUE(w.OptRun[0]->isChecked()) << dove.toStdString();
        EXPECT_FALSE(w.OptRun[1]->isChecked()) << dove.toStdString();
        EXPECT_TRUE(w.acquisizione->Abilitato()) << dove.toStdString();
        EXPECT_EQ(w.campioni.NumeroCampioni, n) << dove.toStdString();
        EXPECT_TRUE(w.campioni.BufferCampioni == buffer) << dove.toStdString();
        EXPECT_EQ(radice().read(QStringLiteral("BIN/RxTx.TXT")), log) << dove.toStdString();
        EXPECT_EQ(radice().read(QStringLiteral("BIN/RxTx_Last.TXT")), precedente) << dove.toStdString();
    };
    // Enter and Return wherever the focus is: no button is pressed.
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        if (!b->isVisible() || !b->isEnabled())
            continue;
        b->setFocus();
        for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, k);
        intatta(b->objectName());
    }
    // REC chosen again, by the mouse or by Space on it.
    QTest::mouseClick(w.OptRun[0], Qt::LeftButton);
    intatta(QStringLiteral("REC clicked"));
    w.OptRun[0]->setFocus();
    QTest::keyClick(w.OptRun[0], Qt::Key_Space);
    intatta(QStringLiteral("Space on REC"));
    EXPECT_TRUE(caselle().boxes.empty());

    // STOP stops it; REC before the save prompt does not start another.
    QTest::mouseClick(w.OptRun[1], Qt::LeftButton);
    EXPECT_FALSE(w.Live());
    QTest::mouseClick(w.OptRun[0], Qt::LeftButton);
    EXPECT_FALSE(w.Live()) << "the prompt comes first";
    EXPECT_TRUE(w.OptRun[1]->isChecked());
    caselle().answers = {MsgResult::No};
    w.acquisizione->Timer1_Timer();
    ASSERT_EQ(caselle().boxes.size(), 1u);
    EXPECT_EQ(radice().read(QStringLiteral("BIN/RxTx_Last.TXT")), precedente) << "the run is still the log";
}

TEST_F(FinestraView, RecDuringTheSaveAndTheLoadChangesNothingAndTheNextRunSavesItsOwnSamples)
{
    online();
    FrmView w(nullptr);
    w.show();
    ASSERT_GT(registra(w, 25000), 100);

    // The save and the load of the end of the run let events run: REC (and
    // a close) are tried at every chance.
    OrologioCheCorre corre(TempoMicrosecondi());
    std::vector<QString> fasi;
    banco->aOgniPasso = [&] {
        if (!w.FileInCaricamento)
            return;
        fasi.push_back(w.caricamento.testo);
        QTest::mouseClick(w.OptRun[0], Qt::LeftButton);
        QTest::keyClick(&w, Qt::Key_Escape);
        w.close();
    };
    const QString a = radice().path(QStringLiteral("SAMPLES/a.vfl"));
    QTest::mouseClick(w.OptRun[1], Qt::LeftButton);
    caselle().answers = {MsgResult::Yes};
    scelte = {a};
    // From the dialog on, the clock runs.
    setDialogoFile([&](QWidget*, const RichiestaDialogo&) {
        setMicroClock(&corre);
        return a;
    });
    w.acquisizione->Timer1_Timer();
    setMicroClock(&banco->tempo.clock);
    banco->tempo.clock.now = corre.now;
    banco->aOgniPasso = nullptr;
    EXPECT_TRUE(std::find(fasi.begin(), fasi.end(), QStringLiteral("SAVING")) != fasi.end());
    EXPECT_TRUE(std::find(fasi.begin(), fasi.end(), QStringLiteral("LOADING")) != fasi.end());
    EXPECT_FALSE(w.Live());
    EXPECT_FALSE(w.acquisizione->Abilitato());
    EXPECT_TRUE(w.isVisible()) << "no close under a save or a load";
    EXPECT_EQ(w.FileCorrente, a);
    const std::vector<DatiRealTime> primo = campioniDi(a);
    EXPECT_EQ(w.campioni.BufferCampioni.size(), primo.size()) << "the review shows the saved run";

    // The next run saves its own samples.
    setDialogoFile([this](QWidget*, const RichiestaDialogo&) {
        const QString p = scelte.empty() ? QString() : scelte.front();
        if (!scelte.empty())
            scelte.pop_front();
        return p;
    });
    QTest::mouseClick(w.OptRun[0], Qt::LeftButton);
    ASSERT_TRUE(w.Live());
    registra(w, 1000);
    const int32_t n = w.campioni.NumeroCampioni;
    const double ultimo = w.campioni.BufferCampioni[size_t(n)].TimeMs;
    const QString b = radice().path(QStringLiteral("SAMPLES/b.vfl"));
    ferma(w, MsgResult::Yes, b);
    const std::vector<DatiRealTime> secondo = campioniDi(b);
    EXPECT_NE(radice().read(QStringLiteral("SAMPLES/b.vfl")), radice().read(QStringLiteral("SAMPLES/a.vfl")));
    ASSERT_GE(secondo.size(), size_t(n));
    EXPECT_GT(secondo.front().TimeMs, primo.back().TimeMs) << "none of the first run";
    EXPECT_TRUE(std::any_of(secondo.begin(), secondo.end(),
                            [&](const DatiRealTime& d) { return std::abs(d.TimeMs - ultimo) <= 1.0; }))
        << "the second run's last sample";
}

TEST_F(FinestraView, RunsAfterWeeksOfUptimeScrollFromFirstToLastSampleAndReloadAsRecorded)
{
    for (const double inizioMs : {2147483648.0 + 1000, 4294967296.0 + 1000}) {
        online(inizioMs * 1000.0);
        scelte.clear();
        FrmView w(nullptr);
        ASSERT_GT(registra(w, 20000), 100);
        const int32_t n = w.campioni.NumeroCampioni;
        const std::vector<DatiRealTime> live(w.campioni.BufferCampioni.begin(),
                                             w.campioni.BufferCampioni.begin() + n + 1);
        ASSERT_GT(live[0].TimeMs, inizioMs);
        const QString file = radice().path(QStringLiteral("SAMPLES/uptime.vfl"));
        ferma(w, MsgResult::Yes, file);
        ASSERT_EQ(w.FileCorrente, file);
        // Two seconds a division: a screen of 12 s.
        w.CmdSecDivM_Click();
        ASSERT_EQ(w.SecondiDivisione, 2.0);

        auto controlla = [&](const std::string& dove) {
            const auto& b = w.campioni.BufferCampioni;
            ASSERT_EQ(b.size(), live.size() + 1) << dove;
            for (size_t i = 0; i < live.size(); ++i)
                ASSERT_NEAR(b[i].TimeMs, live[i].TimeMs, 1.0) << dove << " " << i;
            EXPECT_EQ(w.TempoPrimoCampione, qint64(b.front().TimeMs)) << dove;
            EXPECT_EQ(w.TempoUltimoCampione, qint64(b.back().TimeMs)) << dove;
            // Up to one screen before the end.
            EXPECT_EQ(w.SldSample->maximum(), w.TempoUltimoCampione - w.TempoPrimoCampione - 12000) << dove;
            EXPECT_GT(w.SldSample->maximum(), 7000) << dove;
            // From the first sample...
            w.SldSample->setValue(0);
            EXPECT_EQ(w.campioni.NumeroCampioni, 1) << dove;
            // ... to the last, at the slider's end.
            w.SldSample->setValue(w.SldSample->maximum());
            ASSERT_GT(w.campioni.TabIndiciCampioni.size(), 1u) << dove;
            EXPECT_EQ(w.campioni.TabIndiciCampioni.back(), int32_t(b.size()) - 1) << dove;
        };
        controlla("after the save");
        QTest::mouseClick(w.CmdReload, Qt::LeftButton);
        controlla("reloaded");
    }
}

// The read-out at the end of a run, the cursor where it starts (x 0, the
// first sample): while the save question is open it reads no sample of the
// sweep (whose times are the live clock's), then the recording reviewed.
TEST_F(FinestraView, TheReadOutAtTheEndOfARunReadsNoSampleOfTheSweep)
{
    online();
    FrmView w(nullptr);
    ASSERT_GT(registra(w, 2000), 10);
    ASSERT_EQ(w.PctSignal->cursore(), 0.0);
    std::optional<QString> allaDomanda;
    caselle().allaComparsa = [&] { allaDomanda = w.LblSample->text(); };
    ferma(w, MsgResult::No);
    caselle().allaComparsa = nullptr;
    ASSERT_EQ(caselle().boxes.size(), 1u);
    ASSERT_TRUE(allaDomanda.has_value());
    EXPECT_EQ(allaDomanda->toStdString(), "");
    // Reviewed: element 0 of the recording, at its whole ms.
    ASSERT_GT(w.campioni.BufferCampioni.size(), 10u);
    EXPECT_EQ(w.LblSample->text().toStdString(),
              QStringLiteral("0 %1").arg(qint64(w.campioni.BufferCampioni[0].TimeMs)).toStdString());
}

TEST_F(FinestraView, EachNewRunIsReviewedFromItsStart)
{
    online();
    FrmView w(nullptr);
    registra(w, 40000);
    ferma(w, MsgResult::No);
    ASSERT_FALSE(w.Live());
    ASSERT_GT(w.SldSample->maximum(), 5000);
    w.SldSample->setValue(w.SldSample->maximum() - 2000);

    QTest::mouseClick(w.OptRun[0], Qt::LeftButton);
    ASSERT_TRUE(w.Live());
    EXPECT_EQ(w.SldSample->value(), 0) << "the live start puts the slider to 0";
    registra(w, 20000);
    ferma(w, MsgResult::No);
    EXPECT_EQ(w.SldSample->value(), 0);
    EXPECT_EQ(w.campioni.NumeroCampioni, 1) << "drawn from its first samples";
    EXPECT_EQ(w.PosizioneFinestra, 1);

    // A recording opened that spans 1 ms, too short to set the slider up,
    // is not shown from the last one's position either.
    w.SldSample->setValue(w.SldSample->maximum() - 2000);
    const QByteArray s = "1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12\r\n";
    radice().write(QStringLiteral("SAMPLES/breve.txt"), "h\r\n>1000\r\n" + s + s + ">1\r\n" + s + "last\r\n");
    scelte = {radice().path(QStringLiteral("SAMPLES/breve.txt"))};
    QTest::mouseClick(w.CmdOpen, Qt::LeftButton);
    ASSERT_EQ(w.campioni.BufferCampioni.size(), 3u);
    EXPECT_EQ(w.SldSample->value(), 0);
    EXPECT_EQ(w.campioni.NumeroCampioni, 1);
    EXPECT_EQ(w.campioni.TabIndiciCampioni.size(), 2u) << "its one segment drawn";
}

} // namespace
