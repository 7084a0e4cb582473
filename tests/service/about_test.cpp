// The About box: when the update button is offered and blinks, what pressing
// it asks of the firmware check, and the picture.

#include "core/Records.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Firmware.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/LogicaPrincipale.h"
#include "support/LogicaSuBanco.h"
#include "mainwindow/Menu.h"
#include "service/FrmStartUp.h"
#include "link/Frames.h"
#include "service/FrmUpdate.h"
#include "service/TestiPropri.h"
#include "service/WindowUtils.h"
#include "support/GuiApp.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The blink colour, compared with what ColoreAggiornamento reports and, through ColoreVb, with the
// update button's palette.
constexpr quint32 Arancio = 33023;

// Each descriptor starts with a four-digit version and a DDMMYYYY date; the file's is 0135 of
// 15/03/2010. In these cases the button is offered only with the link at ComPronto, the same
// version, and an earlier ECU date (14/03/2010 or 15/03/2009), not for 15/03/2010, 16/03/2010 or
// version 0134.
TEST(About, UpdateButtonIsOfferedAndBlinksOnlyForALaterFileOfTheSameVersionWithTheLinkRunning)
{
    guiApp();
    TempRoot radice;
    struct Caso {
        const char* nome;
        const char* ecu;
        uint8_t stato;
        bool offerto;
    };
    // The file: version 0135 of 15 March 2010.
    const Caso casi[] = {
        {"same version, file a day later", "013514032010", ComPronto, true},
        {"same version, file a year later", "013515032009", ComPronto, true},
        {"same version and date", "013515032010", ComPronto, false},
        {"file dated earlier", "013516032010", ComPronto, false},
        {"older ECU version", "013414032010", ComPronto, false},
        {"link stopped", "013514032010", ComFermo, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        ClsComm comm;
        comm.FirmwareFle = QStringLiteral("013515032010 TQL16 VESKAR 6W4410");
        comm.FirmwareEcu = QString::fromLatin1(c.ecu) + QStringLiteral(" TQL16 VESKAR 6W4410");
        comm.ComState = c.stato;
        QPointer<FrmStartUp> box = new FrmStartUp(nullptr);
        // OffriAggiornamentoFirmware decides from the descriptors and link state whether Apri
        // shows CmdUpdateFrm; Command1 is shown in every case.
        box->Apri(QStringLiteral("text"), OffriAggiornamentoFirmware(comm));
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->Command1->isHidden());
        EXPECT_EQ(!box->CmdUpdateFrm->isHidden(), c.offerto);
        // The face colour before any tick, kept to check that a fourth tick puts it back.
        const QColor faccia = box->Command1->palette().color(QPalette::Button);
        std::vector<quint32> colori;
        // When offered, the ticks alternate orange and the system face, starting with orange; when
        // not, every tick reports the face colour.
        for (int i = 0; i < 3; ++i) {
            box->Timer1_Timer();
            colori.push_back(box->ColoreAggiornamento());
        }
        if (c.offerto) {
            EXPECT_EQ(colori, (std::vector<quint32>{Arancio, ColoreSistemaFacciaPulsante, Arancio}));
            EXPECT_EQ(box->CmdUpdateFrm->palette().color(QPalette::Button), ColoreVb(Arancio));
            box->Timer1_Timer();
            EXPECT_EQ(box->CmdUpdateFrm->palette().color(QPalette::Button), faccia);
        } else {
            EXPECT_EQ(colori, std::vector<quint32>(3, ColoreSistemaFacciaPulsante));
        }
        EXPECT_EQ(box->Timer1->interval(), 500);
        delete box;
    }
}

// Replaces the update window: it counts the runs and reports a completed, verified update without
// touching the link.
struct VistaAggiornamento : VistaPrincipale {
    int aggiornamenti = 0;
    EsitoAggiornamento EseguiAggiornamento(bool, const PianoRecupero&, FineAggiornamento*) override
    {
        ++aggiornamenti;
        FirmwareVerificato = true;
        return EsitoAggiornamento::Completato;
    }
};

TEST(About, UpdateButtonMakesTheNextFirmwareCheckOpenTheUpdateWindow)
{
    guiApp();
    BancoLink banco;
    VistaAggiornamento vista;
    LogicaPrincipale logica{vista};
    ObjComm = &banco.comm;
    PathFirmwareDefault = banco.radice.path("BIN/6W4410_C.frh");
    // Cleared so the first firmware check starts unverified, with nothing forcing the update or
    // asking the program to end.
    FirmwareVerificato = RichiestaUscita = AggiornamentoForzato = false;
    ImpostaDefaultRecord();
    logica.StatoIniziale();
    AvviaTimerSuBanco(banco, logica);
    // Same identity as the file: accepted without the window.
    ASSERT_TRUE(banco.finoA([] { return FirmwareVerificato; }, 3'000'000));
    EXPECT_EQ(vista.aggiornamenti, 0);

    QPointer<FrmStartUp> box = new FrmStartUp(nullptr);
    box->Apri(QStringLiteral("text"), true);
    // Pressing update withdraws the verification, sets AggiornamentoForzato and closes the box.
    // The next firmware check then runs the update once, clears the flag and verifies again, with
    // no exit requested.
    box->CmdUpdateFrm->click();
    EXPECT_FALSE(FirmwareVerificato);
    EXPECT_TRUE(AggiornamentoForzato);
    EXPECT_FALSE(box && box->isVisible());
    ASSERT_TRUE(banco.finoA([&] { return vista.aggiornamenti > 0; }, 3'000'000));
    EXPECT_EQ(vista.aggiornamenti, 1);
    EXPECT_FALSE(AggiornamentoForzato);
    EXPECT_TRUE(FirmwareVerificato);
    EXPECT_FALSE(RichiestaUscita);
    banco.aOgniPasso = nullptr;
    ObjComm = nullptr;
}

// The real update window, left with two presses of the Escape key as soon
// as it shows.
struct VistaFinestraVera : VistaPrincipale {
    int aperture = 0;
    // A 10 ms timer looks for a visible FrmUpdate, stops, and presses Escape twice on it. Being
    // local, it can only fire before MostraFrmUpdate returns, so the window is left as soon as it
    // shows.
    EsitoAggiornamento EseguiAggiornamento(bool recupero, const PianoRecupero& piano, FineAggiornamento* fine) override
    {
        ++aperture;
        QTimer premi;
        QObject::connect(&premi, &QTimer::timeout, [&premi] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<FrmUpdate*>(w); f && f->isVisible()) {
                    premi.stop();
                    QTest::keyClick(f, Qt::Key_Escape);
                    QTest::keyClick(f, Qt::Key_Escape);
                }
        });
        premi.start(10);
        return MostraFrmUpdate(nullptr, recupero, piano, fine);
    }
    int scariche = 0;
    // Counted, because the test expects it only in the case where the program must end.
    void Scarica() override { ++scariche; }
};

TEST(About, LeavingTheUpdateWithEscEscKeepsTheProgramUnlessAnOlderEcuMustEndIt)
{
    guiApp();
    struct Caso {
        const char* nome;
        int versione; // the ECU's (the file's is 135 of 15 March 2010)
        bool forzato; // asked for from the About box
        bool accettata;
        int aperture;
    };
    // The ECU date 14/03/2010 makes the file a day later. At 135, the start opens the window and
    // leaving keeps the program, and the About press opens it a second time. At 132, leaving must
    // end the program with one UscitaNonAggiornata message.
    const Caso casi[] = {
        // At start the later file opens the window (accepted whatever the
        // user does); then the About box asks for it again.
        {"equal versions, update from About", 135, true, true, 2},
        {"older ECU", 132, false, false, 1},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        BancoLink banco;
        VistaFinestraVera vista;
        LogicaPrincipale logica{vista};
        PreparaLogicaSuBanco(banco);
        ImpostaDefaultRecord();
        logica.StatoIniziale();
        banco.ecu.chiave = banco.ecu.motoreAcceso = false;
        banco.ecu.impostaIdentita(c.versione, 14, 3, 2010, QByteArray(" TQL16 VESKAR 6W4410"));
        AvviaTimerSuBanco(banco, logica);
        // Waits for the start's check to be accepted before pressing update, so the second opening
        // comes from that press.
        if (c.forzato) {
            ASSERT_TRUE(banco.finoA([] { return FirmwareVerificato; }, 3'000'000));
            EXPECT_EQ(vista.aperture, 1);
            QPointer<FrmStartUp> box = new FrmStartUp(nullptr);
            box->Apri(QStringLiteral("text"), true);
            QTest::mouseClick(box->CmdUpdateFrm, Qt::LeftButton);
            ASSERT_TRUE(AggiornamentoForzato);
        }
        // Waits until the expected openings are reached and the check has ended either way, within
        // 3'000'000 on the bench's clock.
        ASSERT_TRUE(banco.finoA([&] { return vista.aperture == c.aperture && (FirmwareVerificato || RichiestaUscita); },
                                3'000'000));
        if (c.accettata) { // the polling goes on
            // Reads of the first memory block show that the polling resumed after the window.
            EXPECT_TRUE(banco.finoA([&] { return banco.ecu.richieste(CMD_READ_MEM1) > 0; }, 5'000'000));
        }
        banco.aOgniPasso = nullptr;
        EXPECT_EQ(vista.aperture, c.aperture);
        EXPECT_EQ(FirmwareVerificato, c.accettata);
        EXPECT_EQ(RichiestaUscita, !c.accettata);
        EXPECT_EQ(vista.scariche > 0, !c.accettata);
        if (c.accettata) {
            EXPECT_TRUE(banco.caselle.boxes.empty());
        } else {
            // The message says that the program ends, before it does.
            ASSERT_EQ(banco.caselle.boxes.size(), 1u);
            EXPECT_EQ(banco.caselle.boxes[0].text, TestoPropri(TestoProprio::UscitaNonAggiornata));
        }
        // Escape leaves before any write, so the ECU never receives CMD_SET_ECU_PRG.
        EXPECT_EQ(banco.ecu.richieste(CMD_SET_ECU_PRG), 0);
        banco.aOgniPasso = nullptr;
        ObjComm = nullptr;
    }
}

// CaricaImmagineAbout reads LNG/IMG.IMG under the root. Once that file is removed, both the loader
// and a new FrmStartUp's Image1 give a null pixmap, and no message box is raised.
TEST(About, PictureIsReadByItsContentAndAMissingOneLeavesThePlaceEmpty)
{
    guiApp();
    TempRoot radice;
    RecordingMessages caselle;
    EXPECT_FALSE(CaricaImmagineAbout().isNull()); // the shipped picture (PNG content)
    {
        // Scoped so that this box is gone before the picture file is removed.
        FrmStartUp box(nullptr);
        ASSERT_FALSE(box.Image1->pixmap().isNull());
    }
    radice.remove("LNG/IMG.IMG");
    EXPECT_TRUE(CaricaImmagineAbout().isNull());
    FrmStartUp box(nullptr);
    EXPECT_TRUE(box.Image1->pixmap().isNull());
    EXPECT_TRUE(caselle.boxes.empty());
}

} // namespace
