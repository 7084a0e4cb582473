// The viewer window: review-only offline, live at once online, the close
// while live, the hidden frames, the fuel switch, the traffic log's restart.

#include "core/Codecs.h"
#include "core/GlobFunct.h"
#include "core/LineFiles.h"
#include "core/Records.h"
#include "core/ScaleSettings.h"
#include "link/BancoLink.h"
#include "link/Frames.h"
#include "support/GuiApp.h"
#include "support/ViewSuBanco.h"
#include "viewer/FrmView.h"
#include "viewer/SvegliaManuale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct FinestraView : ViewSuBanco {
    // Online, with the ECU's counts of requests from here on.
    void online()
    {
        ViewSuBanco::online();
        banco->ecu.azzeraConteggi();
    }
    TempRoot& radice() { return banco->radice; }
    RecordingMessages& caselle() { return banco->caselle; }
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
    EXPECT_EQ(chiusa, 1);
    EXPECT_FALSE(w.acquisizione->Abilitato());
    EXPECT_FALSE(w.SldSample->isHidden());
}

TEST_F(FinestraView, FuelPictureFromItsFileOrNoneWithoutABox)
{
    offline();
    {
        FrmView w(nullptr);
        EXPECT_FALSE(w.PctCommutatore->pixmap().isNull()) << "the shipped picture";
    }
    for (const QByteArray& danno : {QByteArray(), QByteArray("not a picture")}) {
        if (danno.isEmpty())
            radice().remove(QStringLiteral("LNG/img4.img"));
        else
            radice().write(QStringLiteral("LNG/img4.img"), danno);
        FrmView w(nullptr);
        EXPECT_TRUE(w.PctCommutatore->pixmap().isNull());
    }
    EXPECT_TRUE(caselle().boxes.empty());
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

TEST_F(FinestraView, CylinderFrameSetsTheFactorAndTheCountsComeBackAtClose)
{
    online();
    Blk3.Cilindri = 4;
    Blk3.Bobine = 2;
    K_gm = FattoreGiri(2, 4);
    {
        FrmView w(nullptr);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(w.acquisizione->Timer1_Timer());
        w.ApriFrame2();
        w.CmbCyl->setCurrentText(QStringLiteral("8"));
        w.CmbCoil->setCurrentText(QStringLiteral("4"));
        w.CmdEscCylCoil->click();
        EXPECT_TRUE(w.Frame2->isHidden());
        EXPECT_EQ(K_gm, FattoreGiri(4, 8));
        EXPECT_EQ(Blk3.Cilindri, 8);
        EXPECT_EQ(Blk3.Bobine, 4);
        EXPECT_EQ(w.campioni.NumeroCampioni, -1) << "live: the sweep starts again";
        ASSERT_TRUE(w.acquisizione->Timer1_Timer());
        EXPECT_EQ(w.campioni.NumeroCampioni, 0);
    }
    EXPECT_EQ(Blk3.Cilindri, 4);
    EXPECT_EQ(Blk3.Bobine, 2);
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
    EXPECT_EQ(righe.mid(1, 4), (QStringList{"\"[K_gm]\"", " 0,5 ", "\"[K_Lambda]\"", " 0,002 "}));
    EXPECT_TRUE(righe.mid(5).contains(QStringLiteral("\"CMD_READ_MEM1\""))) << "then the first poll";
    EXPECT_FALSE(righe.mid(5).join(QString()).contains(QStringLiteral("[K_gm]"))) << "one header";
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

} // namespace
