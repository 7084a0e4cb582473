// The firmware update window over the update's steps: what it shows, its
// blinking margin, and that no close, Esc or Escape key takes it away while
// a request sequence runs.

#include "core/Records.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Firmware.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/TestiLingua.h"
#include "service/CopieAggiornamento.h"
#include "service/FrmUpdate.h"
#include "service/TestiPropri.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"
#include "util/Lingue.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The program pointed at the bench's link and firmware file, the ECU's key
// off and its engine stopped.
void PreparaBanco(BancoLink& banco)
{
    guiApp();
    ObjComm = &banco.comm;
    PathFirmwareDefault = banco.radice.path("BIN/6W4410_C.frh");
    ImpostaDefaultRecord();
    banco.ecu.chiave = banco.ecu.motoreAcceso = false;
}

TEST(FrmUpdate, ShowsTheStepsAndStaysOpenWhileRequestsRun)
{
    BancoLink banco;
    PreparaBanco(banco);
    MsgAggiornaPronto = QStringLiteral("READY");
    MsgAggiornaEsc = QStringLiteral("LEAVE?");
    ASSERT_TRUE(banco.connetti());
    ASSERT_TRUE(LeggiFirmware(banco.comm));
    FirmwareVerificato = true;

    FrmUpdate f(nullptr, banco.comm, false);
    f.show();
    EXPECT_EQ(f.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    EXPECT_EQ(f.LblRelEcu_Val->text(), banco.comm.FirmwareEcuVersStr() + " - " + banco.comm.FirmwareEcuDataStr());
    EXPECT_TRUE(f.LblBackBar->isHidden());
    EXPECT_EQ(f.Timer1->interval(), 200);

    // While Next's requests run, neither a close, nor Esc, nor the Escape
    // key does anything.
    int tentativi = 0;
    banco.aOgniPasso = [&] {
        if (!f.Logica.Occupato() || tentativi > 0)
            return;
        ++tentativi;
        f.close();
        f.CmdEsc->click();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&f, &esc);
    };
    f.CmdUpdate->click();
    banco.aOgniPasso = nullptr;
    EXPECT_EQ(tentativi, 1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.Logica.PassoUpdate, 1);
    EXPECT_EQ(f.LblMsg->text(), "READY");
    EXPECT_TRUE(f.CmdUpdate->isEnabled());

    // The margin blinks red and orange: three ticks of its timer, however
    // long a busy machine makes them.
    std::vector<quint32> colori;
    QObject::connect(f.Timer1, &QTimer::timeout, [&] { colori.push_back(f.ColoreBordo()); });
    ASSERT_TRUE(AttendiEventi([&] { return colori.size() >= 3; }, 10'000));
    for (size_t i = 1; i < colori.size(); ++i) {
        EXPECT_TRUE(colori[i] == 255 || colori[i] == 33023);
        EXPECT_NE(colori[i], colori[i - 1]);
    }

    // Esc asks first, then leaves; a close is refused until then.
    f.close();
    EXPECT_TRUE(f.isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&f, &esc);
    EXPECT_EQ(f.Logica.PassoUpdate, 5);
    EXPECT_TRUE(f.CmdUpdate->isHidden());
    EXPECT_EQ(f.LblMsg->text(), "LEAVE?");
    f.CmdEsc->click();
    QApplication::processEvents();
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(FirmwareVerificato);
    EXPECT_EQ(f.Logica.Esito(), EsitoAggiornamento::NonAvviato);

    // The prompts of every language name the button as it reads.
    banco.radice.caricaDizionario();
    for (int lingua = 0; lingua <= ObjLingue.UboundLingue(); ++lingua) {
        SCOPED_TRACE(lingua);
        ApplicaMessaggiLingua(lingua);
        for (const QString& prompt : {MsgAggiornaInizio, MsgAggiornaPronto})
            EXPECT_TRUE(prompt.contains(f.CmdUpdate->text())) << prompt.toStdString();
    }
    ApplicaMessaggiLingua(0);
    ObjComm = nullptr;
}

// An update whose read-back fails, left with Esc twice: the window tells the
// program which file holds the settings of the car it was for (the one it
// read from the car before the erase), for the words the program says after
// it.
TEST(FrmUpdate, AnUnfinishedUpdateTellsWhichFileHoldsTheCarsSettings)
{
    BancoLink banco;
    PreparaBanco(banco);
    banco.ecu.impostaIdentita(132, 15, 3, 2010, QByteArray(" TQL16 VESKAR 6W4410"));
    banco.ecu.impostaMatricola("0000000A01");
    banco.ecu.zonaMalScritta = 0xFF9000;
    ASSERT_TRUE(banco.connetti());
    ASSERT_TRUE(LeggiFirmware(banco.comm));
    QString percorso;
    QTimer premi;
    QObject::connect(&premi, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<FrmUpdate*>(w); f && f->isVisible() && !f->Logica.Occupato()) {
                premi.stop();
                f->CmdUpdate->click();
                f->CmdUpdate->click();
                percorso = f->Logica.PercorsoCopie();
                f->CmdEsc->click();
                f->CmdEsc->click();
            }
    });
    premi.start(10);
    FineAggiornamento fine;
    EXPECT_EQ(MostraFrmUpdate(nullptr, false, {}, &fine), EsitoAggiornamento::Interrotto);
    ASSERT_FALSE(percorso.isEmpty());
    EXPECT_EQ(fine.copieAuto, percorso);
    EXPECT_EQ(CopieInSospeso(), QStringList{percorso});
    EXPECT_TRUE(fine.nota.isEmpty()) << fine.nota.toStdString();
    ObjComm = nullptr;
}

TEST(FrmUpdate, UpdateAndRecoveryTextsAreInEveryLanguageWithTheSamePlaceholders)
{
    auto segnaposti = [](const QString& t) {
        QStringList l;
        for (const auto& m : QRegularExpression(QStringLiteral("%\\d")).globalMatch(t))
            l << m.captured();
        l.sort();
        return l;
    };
    for (int n = int(TestoProprio::AggCosaFare); n <= int(TestoProprio::UscitaStatoLasciato); ++n) {
        SCOPED_TRACE(n);
        ImpostaLinguaTestiPropri(QStringLiteral("English"));
        const QString inglese = TestoPropri(TestoProprio(n));
        ImpostaLinguaTestiPropri(QStringLiteral("Italiano"));
        const QString italiano = TestoPropri(TestoProprio(n));
        EXPECT_FALSE(inglese.isEmpty());
        EXPECT_NE(inglese, italiano);
        EXPECT_EQ(segnaposti(inglese), segnaposti(italiano));
    }
    ImpostaLinguaTestiPropri(QStringLiteral("English"));
}

} // namespace
