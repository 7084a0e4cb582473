// Pictures of the firmware update window at its ready step and of the About
// box, over the real main window against the simulated ECU (see
// support/Schermate.h; scripts/screens.sh runs it); and of the recovery of an
// ECU that an update left in its boot loader, in English and Italian: the
// question at start and the window while it reads the written zones back.

#include "link/ClsComm.h"
#include "link/Frames.h"
#include "service/CopieAggiornamento.h"
#include "service/FrmStartUp.h"
#include "service/FrmUpdate.h"
#include "service/TestiPropri.h"
#include "support/Schermate.h"
#include "util/MessageService.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

TEST_F(Schermate, UpdateWindowReadyAndAboutBox)
{
    avvia([](EcuSim& sim) { sim.chiave = sim.motoreAcceso = false; });
    FinestraPrincipale->Timer2->stop();
    {
        FrmUpdate finestra(FinestraPrincipale, *ObjComm, false);
        finestra.show();
        LasciaGirare(300);
        salva(&finestra, QStringLiteral("update-start"));
        finestra.Logica.Avanti();
        ASSERT_EQ(finestra.Logica.PassoUpdate, 1) << finestra.Logica.Stato.messaggio.toStdString();
        LasciaGirare(300);
        salva(&finestra, QStringLiteral("update"));
    }
    FinestraPrincipale->Timer2->start();

    FinestraPrincipale->MnuInfoAbout_Click();
    auto* about = FinestraPrincipale->findChild<FrmStartUp*>();
    ASSERT_NE(about, nullptr);
    about->CmdUpdateFrm->show(); // as offered for a later file of the same version
    LasciaGirare(600);
    salva(about, QStringLiteral("about"));
}

namespace {

// Shows each box the program asks as a real message box, saves its picture
// and answers it.
class FotoCaselle final : public MessageService {
public:
    FotoCaselle(QString prefisso, std::function<void(QWidget*, const QString&)> salva)
        : prefisso_(std::move(prefisso)), salva_(std::move(salva))
    {
    }
    MsgResult show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) override
    {
        const auto icona = icon == MsgIcon::Question ? QMessageBox::Question
            : icon == MsgIcon::Critical              ? QMessageBox::Critical
                                                     : QMessageBox::Information;
        const auto pulsanti = buttons == MsgButtons::YesNoCancel
            ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
            : buttons == MsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
        QMessageBox box(icona, title, text, pulsanti, FinestraPrincipale);
        box.show();
        LasciaGirare(400);
        salva_(&box, QStringLiteral("%1-box%2").arg(prefisso_).arg(++n_));
        return PrimoPulsante(buttons); // Yes: the recovery runs
    }

private:
    QString prefisso_;
    std::function<void(QWidget*, const QString&)> salva_;
    int n_ = 0;
};

class SchermateRecupero : public Schermate {
protected:
    // An ECU that an update left in its boot loader, its settings and the
    // record of the update on disk: the recovery question at start, then the
    // window while it reads the written zones back.
    void recupero(int lingua, const QString& prefisso)
    {
        radice.write("LNG/V5.con", QByteArray::number(lingua) + "\r\n");
        EcuSim modello;
        CopieUpdate c;
        c.blk2 = modello.blocco2;
        c.blk3 = modello.blocco3;
        c.blk5 = modello.blocco5;
        c.tabella = QByteArray(384, '\0');
        c.datiCollaudo = CreaMsg(0x42, 0x01, CMD_READ_DCOL_FL, QByteArray(1, '\0') + modello.datiCollaudo);
        c.identita = QStringLiteral("013215032010 TQL16 VESKAR 6W4410");
        c.quando = QDateTime::currentDateTime();
        c.valide = true;
        ASSERT_TRUE(SalvaCopie(c, nullptr, nullptr));

        ecu.conSim([&](EcuSim& sim) {
            sim.baud = 38400;
            sim.caricaFirmware(radice.path("BIN/6W4410_C.frh"));
            sim.chiave = sim.motoreAcceso = false;
            sim.interrompiAggiornamento();
            return 0;
        });
        ASSERT_TRUE(ecu.avvia(radice.path("BIN/COM1")));
        InstallaAvvioFinestraPrincipale();
        Main(radice.path("BIN"));
        ASSERT_NE(FinestraPrincipale, nullptr);
        FotoCaselle caselle(prefisso, [](QWidget* w, const QString& n) { salva(w, n); });
        setMessageService(&caselle);
        bool fotografata = false;
        bool premuto = false;
        QTimer guarda;
        QObject::connect(&guarda, &QTimer::timeout, [&] {
            auto* f = FinestraPrincipale->findChild<FrmUpdate*>();
            if (!f)
                return;
            // The buttons are pressed outside this timer's call, so that the
            // update runs while the timer goes on looking.
            QPushButton* premi = nullptr;
            if (f->Logica.PassoUpdate <= 1 && !f->Logica.Occupato() && f->CmdUpdate->isEnabled()
                && !f->CmdUpdate->isHidden())
                premi = f->CmdUpdate; // Next, Next: the recovery runs
            else if (f->Logica.PassoUpdate == 4 && !f->CmdEsc->isHidden())
                premi = f->CmdEsc; // done
            if (premi && !premuto) {
                premuto = true;
                QTimer::singleShot(0, premi, [premi, &premuto] {
                    premuto = false;
                    premi->click();
                });
                return;
            }
            if (!fotografata && f->Logica.Stato.barraTesto == TestoPropri(TestoProprio::AggRilettura)
                && f->Logica.Stato.barraLarghezza > LarghezzaPienaBarra / 3) {
                fotografata = true;
                salva(f, prefisso + QStringLiteral("-readback"));
            }
        });
        guarda.start(20);
        // The question, the recovery and its read-back.
        EXPECT_TRUE(AttendiSchermata([&] { return FirmwareVerificato && fotografata; }, 120000))
            << QString::fromLatin1(radice.read("BIN/RxTx.TXT").right(3000)).toStdString();
        guarda.stop();
        setMessageService(nullptr);
    }
};

TEST_F(SchermateRecupero, RecoveryQuestionAndReadBackInEnglish)
{
    recupero(0, QStringLiteral("recovery-en"));
}

TEST_F(SchermateRecupero, RecoveryQuestionAndReadBackInItalian)
{
    recupero(1, QStringLiteral("recovery-it"));
}

} // namespace
