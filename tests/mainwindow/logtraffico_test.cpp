// The traffic log after a failed write, with the main window's timer logic
// and the viewer against the simulated ECU on the link bench: a recording cut
// by a full disk stays cut while it runs, the main window says that the log
// is not written while it is not, and the log goes on with its header soon
// after room is back.

#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/DiscoPieno.h"
#include "link/Frames.h"
#include "link/TrafficLog.h"
#include "mainwindow/LogicaPrincipale.h"
#include "mainwindow/StatoCom.h"
#include "support/GuiApp.h"
#include "support/LogicaSuBanco.h"
#include "util/LineFiles.h"
#include "viewer/FrmView.h"
#include "viewer/SvegliaManuale.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct LogTraffico : ::testing::Test {
    BancoLink banco;
    VistaPrincipale vista;
    LogicaPrincipale logica{vista};
    qint64 spazio = 1 << 30;
    int scritture = 0; // writes the log tried

    void SetUp() override
    {
        guiApp();
        setFabbricaSvegliaPoll([](QObject*) { return std::make_unique<SvegliaManuale>(); });
        setScritturaLogRxTx([this, disco = DiscoCheSiRiempie(spazio)](QFile& f, const char* d, qint64 n, QString* e) {
            ++scritture;
            return disco(f, d, n, e);
        });
        AvviaLogicaSuBanco(banco, logica);
        ASSERT_TRUE(banco.finoA([this] { return FirmwareVerificato && !LetturaIniziale && !logica.Timer2Occupato; },
                                20'000'000));
    }
    void TearDown() override
    {
        banco.aOgniPasso = nullptr;
        setScritturaLogRxTx({});
        setFabbricaSvegliaPoll({});
        ObjComm = nullptr;
    }
    QString nonScritto() const { return IngressiStatoCom::Da(banco.comm, false).LogNonScritto; }
    QStringList righe() const { return RigheTesto(banco.radice.read(QStringLiteral("BIN/RxTx.TXT")), false); }
};

TEST_F(LogTraffico, ARecordingCutByAFullDiskStaysCutAndTheLogGoesOnOnceThereIsRoomAgain)
{
    {
        // The viewer, as the main window opens it: its scheduler stopped.
        banco.aOgniPasso = [this] { logica.TickTimer1(); };
        FrmView w(nullptr);
        ASSERT_TRUE(w.Live());
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(w.acquisizione->Timer1_Timer());
        spazio = 2000;
        for (int i = 0; i < 1000 && !w.RegistrazioneIncompleta; ++i)
            w.acquisizione->Timer1_Timer();
        ASSERT_TRUE(w.RegistrazioneIncompleta);
        ASSERT_EQ(banco.caselle.boxes.size(), 1u);
        EXPECT_EQ(nonScritto(), QStringLiteral("No space left on device"));
        // Room again while it runs: the recording stays as cut.
        const QStringList cut = righe();
        spazio = 1 << 30;
        for (int i = 0; i < 300; ++i)
            w.acquisizione->Timer1_Timer();
        EXPECT_GT(banco.ecu.richieste(CMD_READ_MEM1), 300);
        EXPECT_EQ(righe(), cut);
        // The disk full once more, STOP, No: the recording is reviewed.
        spazio = 0;
        QTest::mouseClick(w.OptRun[1], Qt::LeftButton);
        banco.caselle.answers = {MsgResult::No};
        w.acquisizione->Timer1_Timer();
        EXPECT_FALSE(w.Live());
        EXPECT_EQ(w.FileCorrente, banco.radice.path(QStringLiteral("BIN/RxTx.TXT")));
    }

    // The viewer closed, the main window's timers run on a full disk.
    AvviaTimerSuBanco(banco, logica);
    const int prima = scritture;
    banco.corri(10'000'000);
    EXPECT_EQ(nonScritto(), QStringLiteral("No space left on device")) << "the status line says it";
    EXPECT_GE(scritture - prima, 4);
    EXPECT_LE(scritture - prima, 1 + 5) << "a try every 2 s, not at every entry";
    const QStringList pieno = righe();
    ASSERT_FALSE(pieno.isEmpty());

    // Room again: within one interval the log goes on, its header first,
    // and the polls follow it.
    spazio = 1 << 30;
    ASSERT_TRUE(banco.finoA([this] { return nonScritto().isEmpty(); }, IntervalloRipresaLogRxTx_us + 100'000));
    banco.corri(500'000);
    const QStringList dopo = righe();
    ASSERT_GT(dopo.size(), pieno.size() + 3);
    EXPECT_EQ(dopo.mid(0, pieno.size()), pieno);
    EXPECT_TRUE(dopo[pieno.size()].contains(QStringLiteral(" O "))) << dopo[pieno.size()].toStdString();
    EXPECT_TRUE(dopo.mid(pieno.size() + 1).contains(QStringLiteral("\"CMD_READ_MEM1\"")));
}

} // namespace
