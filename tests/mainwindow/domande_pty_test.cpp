// Enter on a question: every box of the program is a real QMessageBox whose
// default button is the answer that starts nothing, so that a reflex Enter, a
// Space on the button that has the focus, or a key held from the last field
// never writes into the ECU, erases or switches it. Only a question whose Yes
// keeps the user's work keeps Yes as its default. Against the simulated ECU,
// Enter on each question that guards a write leaves the ECU and the program's
// pending writes as they were.

#include "support/ExpertSbloccato.h"
#include "core/ModelLine.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/Frames.h"
#include "mainwindow/MessaggiQt.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "mainwindow/PannelliPrincipali.h"
#include "mapmodel/PagineGrafici.h"
#include "mapmodel/PaginaModello.h"
#include "service/DialoghiFile.h"
#include "service/FrmSetExpert.h"
#include "service/TestiPropri.h"
#include "support/FinestraEcuPty.h"
#include "util/MessageService.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <map>

namespace {

// Answers the boxes the program shows from now on, in turn, as a user at the
// keyboard: the first `siPrima` with a click on Yes, the next with the key,
// pressed where the box has its focus (where a real key goes). A box the key
// does not close is closed after a while, and the test fails.
class Tastiera {
public:
    explicit Tastiera(Qt::Key tasto, int siPrima = 0)
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this, tasto, siPrima] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (box != aperto_) {
                aperto_ = box;
                ++mostrate_;
                testi_ << box->text();
                tick_ = 0;
            }
            if (mostrate_ <= siPrima) {
                box->button(QMessageBox::Yes)->click();
            } else if (tick_++ == 0) {
                QWidget* dove = box->focusWidget() ? box->focusWidget() : box;
                QTest::keyClick(dove, tasto);
            } else if (tick_ > 100) {
                rimasta_ = true;
                box->done(QMessageBox::Cancel);
            }
        });
        timer_.start();
    }
    const QStringList& Testi() const { return testi_; }
    bool Rimasta() const { return rimasta_; }

private:
    QTimer timer_;
    QPointer<QMessageBox> aperto_;
    int mostrate_ = 0, tick_ = 0;
    QStringList testi_;
    bool rimasta_ = false;
};

TEST(Domande, EnterAndSpaceGiveTheAnswerThatStartsNothing)
{
    guiApp();
    struct Caso {
        const char* nome;
        MsgButtons pulsanti;
        bool conserva; // asked as a question whose Yes only keeps the user's work
        MsgResult attesa;
    };
    const Caso casi[] = {
        {"Yes/No", MsgButtons::YesNo, false, MsgResult::No},
        {"Yes/No/Cancel", MsgButtons::YesNoCancel, false, MsgResult::Cancel},
        {"Retry/Cancel", MsgButtons::RetryCancel, false, MsgResult::Cancel},
        {"OK/Cancel", MsgButtons::OkCancel, false, MsgResult::Cancel},
        {"OK", MsgButtons::Ok, false, MsgResult::Ok},
        {"Yes/No that keeps the user's work", MsgButtons::YesNo, true, MsgResult::Yes},
    };
    auto chiedi = [](const Caso& c) {
        return c.conserva ? MostraDomandaCheConserva(QStringLiteral("?"), {}, MsgIcon::Question, c.pulsanti)
                          : MostraMessaggio(QStringLiteral("?"), {}, MsgIcon::Question, c.pulsanti);
    };
    MessaggiQt caselle(true);
    setMessageService(&caselle);
    const std::pair<Qt::Key, const char*> tasti[] = {
        {Qt::Key_Return, "Return"}, {Qt::Key_Enter, "keypad Enter"}, {Qt::Key_Space, "Space"}};
    for (const auto& [tasto, nomeTasto] : tasti)
        for (const Caso& c : casi) {
            SCOPED_TRACE(testing::Message() << c.nome << ", " << nomeTasto);
            Tastiera tastiera(tasto);
            EXPECT_EQ(chiedi(c), c.attesa);
            EXPECT_FALSE(tastiera.Rimasta());
        }
    // Where no box can be shown, the answer is the same.
    MessaggiQt senzaSchermo;
    setMessageService(&senzaSchermo);
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(chiedi(c), c.attesa);
    }
    setMessageService(nullptr);
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(chiedi(c), c.attesa);
    }
}

class DomandeConEcu : public FinestraEcuPty {
protected:
    MessaggiQt caselleVere{true};

    void SetUp() override
    {
        FinestraEcuPty::SetUp();
        setMessageService(&caselleVere);
    }
    void TearDown() override
    {
        setDialogoFile({});
        PassWord01.clear();
        FinestraEcuPty::TearDown();
    }
};

// What the ECU received of each request that writes or switches it.
std::map<int, int> Scritture(EcuSimPty& ecu)
{
    return ecu.conSim([](EcuSim& sim) {
        std::map<int, int> n;
        for (const int c : {CMD_WRT_MEM_ZONE, CMD_SET_ECU_SLAVE, CMD_SET_ECU_RUN, CMD_SET_ECU_PRG, CMD_ERASE_FLASH,
                            CMD_WRT_FLASH_ZONE, CMD_WRT_FLASH_END, CMD_WRT_MEM1, CMD_WRT_MEM2, CMD_WRT_MEM3,
                            CMD_WRT_TBL_COR, CMD_CANC_ERR, CMD_SAVE_FLASH, CMD_WRT_TBL_ADT, CMD_WRT_MEM4,
                            CMD_CANC_SMPL_BNZ, CMD_CANC_SMPL_GAS, CMD_WRIT_DCOL, CMD_WRT_MEM5})
            n[c] = sim.richieste(uint8_t(c));
        return n;
    });
}

bool StessaLinea(const TipoLineaMod& a, const TipoLineaMod& b)
{
    return a.X == b.X && a.Y == b.Y && a.DeltaX == b.DeltaX && a.DeltaY == b.DeltaY && a.Alfa == b.Alfa
        && a.Offset == b.Offset;
}

TEST_F(DomandeConEcu, EnterOnAQuestionThatWritesSendsNothing)
{
    avvia(); // the engine runs
    FrmZB316* w = FinestraPrincipale;
    PaginaConfigurazione* configurazione = w->Pannelli->Configurazione;
    PaginaModello* modello = w->Grafici->Modello;

    // The Expert page at its second level, where the RUN/SLAVE switch is.
    QPointer<FrmSetExpert> expert = ApriExpertSecondoLivello(w);
    ASSERT_TRUE(expert);
    ASSERT_EQ(expert->Livello(), 2);

    // A configuration file that a save would replace.
    const QString esistente = radice.path("esistente.xar");
    radice.write("esistente.xar", "kept");
    QString sceltoNelDialogo;
    setDialogoFile([&](QWidget*, const RichiestaDialogo&) { return sceltoNelDialogo; });

    struct Caso {
        const char* nome;
        std::function<void()> azione;
        QString domanda;     // the text of the box Enter answers
        int siPrima = 0;     // boxes answered Yes before it
        QString dialogo = {}; // what the file dialog returns
    };
    const Caso casi[] = {
        {"work-hour clear", [&] { expert->CmdClearHoursCnt->click(); }, TestoPropri(TestoProprio::ExpertAzzeraOre)},
        {"switch to SLAVE", [&] { expert->CmdChangeStatoEcu->click(); }, TestoPropri(TestoProprio::ExpertInSlave)},
        {"injector type while the engine runs",
         [&] {
             QComboBox* c = configurazione->CmbTpyInj;
             const int altro = c->currentIndex() == 1 ? 2 : 1;
             c->setCurrentIndex(altro);
             emit c->activated(altro);
         },
         MsgMotore},
        {"model reset", [&] { modello->CmdReset->click(); }, MsgResetModello},
        {"model points back on the line", [&] { modello->CmdResetLine->click(); }, MsgResetLinea},
        {"factory configuration", [&] { modello->CmdReserVar->click(); }, MsgConfigFabbrica},
        {"factory configuration, save first", [&] { modello->CmdReserVar->click(); }, MsgSalvaPrimaDiFabbrica, 1,
         radice.path("salvata.xar")},
        {"save over an existing file", [&] { modello->CmdModSave->click(); },
         TestoPropri(TestoProprio::FileEsistente).arg(QStringLiteral("esistente.xar")), 0, esistente},
    };
    // Once the program has brought the ECU's injector times in line with its
    // type, nothing is pending.
    auto nullaInSospeso = [] {
        return Blk2DaScrivere == DaScrivereVuoto2() && Blk3DaScrivere == DaScrivereVuoto3()
            && Blk5DaScrivere == DaScrivereVuoto5() && RitardoScritturaBlk2 == 0 && RitardoScritturaBlk3 == 0
            && RitardoScritturaBlk5 == 0 && RitardoScritturaTabCorr == 0 && !RichiestaCambioStatoEcu
            && FileConfigInAttesa.isEmpty();
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(AttendiEventi(nullaInSospeso, 15000));
        LasciaGirare(300);
        sceltoNelDialogo = c.dialogo;
        const std::map<int, int> scrittePrima = Scritture(ecu);
        const TipoLineaMod linea = LineaMod;
        const int tipoInj = configurazione->CmbTpyInj->currentIndex();
        {
            Tastiera tastiera(Qt::Key_Return, c.siPrima);
            c.azione();
            ASSERT_EQ(tastiera.Testi().size(), c.siPrima + 1) << tastiera.Testi().join(u'|').toStdString();
            EXPECT_EQ(tastiera.Testi().back(), c.domanda);
            EXPECT_FALSE(tastiera.Rimasta());
        }
        // Nothing armed, queued or changed...
        EXPECT_TRUE(nullaInSospeso());
        EXPECT_TRUE(StessaLinea(LineaMod, linea));
        EXPECT_EQ(configurazione->CmbTpyInj->currentIndex(), tipoInj);
        EXPECT_EQ(radice.read("esistente.xar"), "kept");
        EXPECT_FALSE(QFile::exists(radice.path("salvata.xar")));
        // ...and nothing sent while the program goes on polling.
        LasciaGirare(1500);
        EXPECT_EQ(Scritture(ecu), scrittePrima);
        EXPECT_EQ(Blk2.StatoEcu, 0); // still in RUN
    }
    expert->close();
}

} // namespace
