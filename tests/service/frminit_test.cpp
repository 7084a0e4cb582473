// The start-up message window: what it shows for the link's situation, and
// the block that slides under the message.

#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/FakePortDriver.h"
#include "mainwindow/TestiLingua.h"
#include "service/FrmInit.h"
#include "service/TestiPropri.h"
#include "service/WindowUtils.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"
#include "util/Lingue.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QFrame>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

TEST(FrmInit, MessageFollowsTheLink)
{
    guiApp();
    TempRoot root;
    root.caricaDizionario();
    ClsComm comm;
    ObjComm = &comm;
    ModoOffline = true;
    FrmInit f;
    EXPECT_FALSE(ModoOffline); // its load clears it
    EXPECT_EQ(f.size(), QSize(TwipToPixel(4695), TwipToPixel(1230)));
    const QString lettura = ObjLingue.VoceDizionario(0, ObjLingue.CercaSezione("[FrmInit]") + 1);
    ASSERT_FALSE(lettura.isEmpty());

    // Each step: the link's situation, then one scheduler tick; what the
    // label holds before the window's next tick, and after it.
    struct Caso { bool offline; uint8_t ricerca; bool connessione; bool visibile; int tipo; QString prima, dopo; };
    const Caso casi[] = {
        {false, 255, false, false, 0, "", ""},
        {false, 3, false, true, 3, "", "SEARCH COM"},
        {false, 255, true, true, 0, "SEARCH COM", lettura}, // reading: switched without hiding
        {false, 0, true, true, 3, lettura, "SEARCH COM"},   // a search starts while reading
        {true, 0, true, false, 3, "SEARCH COM", "SEARCH COM"}, // offline: hidden, text kept
        {false, 255, true, true, 0, "SEARCH COM", lettura},
        {false, 255, false, false, 0, "", ""},              // idle: hidden and emptied
    };
    for (const Caso& c : casi) {
        ModoOffline = c.offline;
        comm.FlagRicercaCom = c.ricerca;
        ConnessioneInCorso = c.connessione;
        f.ElaboraMsgCom();
        SCOPED_TRACE(testing::Message() << int(c.ricerca) << c.connessione << c.offline);
        EXPECT_EQ(!f.isHidden(), c.visibile);
        EXPECT_EQ(f.TipoMessaggio(), c.tipo);
        EXPECT_EQ(f.Messaggio(), c.prima);
        if (c.visibile) {
            EXPECT_TRUE(f.Timer1()->isActive());
            EXPECT_EQ(f.Timer1()->interval(), 100);
            f.Timer1_Timer();
            EXPECT_EQ(f.Messaggio(), c.dopo);
        }
    }
    // Nothing stops the timer once it ran.
    EXPECT_TRUE(f.Timer1()->isActive());

    // Only 0, 1 and 3 are message types.
    f.setTipoMessaggio(1);
    for (int tipo : {2, -1, 4}) {
        f.setTipoMessaggio(tipo);
        EXPECT_EQ(f.TipoMessaggio(), 1);
    }

    // Without the current-language file the texts come from the first language.
    ASSERT_TRUE(QFile::remove(root.path("LNG/V5.con")));
    ModoOffline = false;
    FrmInit senzaFile;
    comm.FlagRicercaCom = 255;
    ConnessioneInCorso = true;
    senzaFile.ElaboraMsgCom();
    senzaFile.Timer1_Timer();
    EXPECT_EQ(senzaFile.Messaggio(), lettura);
    ObjComm = nullptr;
    ConnessioneInCorso = false;
}

TEST(FrmInit, WhileNoEcuAnswersItSaysSoAndWhatToCheck)
{
    guiApp();
    TempRoot root;
    root.caricaDizionario();
    ClsComm comm;
    ObjComm = &comm;
    ModoOffline = false;
    FrmInit f;
    const QSize normale = f.size();
    const int k = ObjLingue.CercaSezione("[FrmInit]");
    struct Caso { const char* lingua; int l; const char* nessuna; const char* controlla; };
    const Caso casi[] = {
        {"English", 0, "No answer from the ECU.", "Check the cable and the ignition key."},
        {"Italiano", 1, "La centralina non risponde.", "Controllare il cavo e la chiave."},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.lingua);
        ImpostaLinguaTestiPropri(QString::fromLatin1(c.lingua));
        MsgComunicazione = ObjLingue.VoceDizionario(c.l, VociMain::PrimoMessaggio + 12);
        ASSERT_EQ(MsgComunicazione, QString::fromLatin1(c.nessuna));
        const QString lettura = ObjLingue.VoceDizionario(0, k + 1);
        // Reading after a connection, then searching, while no ECU answers.
        for (uint8_t ricerca : {uint8_t(255), uint8_t(1)}) {
            comm.FlagRicercaCom = ricerca;
            ConnessioneInCorso = true;
            comm.RispostaMancata = true;
            f.ElaboraMsgCom();
            f.Timer1_Timer();
            EXPECT_TRUE(f.NessunaRisposta());
            const QString prima = ricerca == 255 ? lettura : QStringLiteral("SEARCH COM");
            EXPECT_EQ(f.Messaggio(), prima + "\n" + c.nessuna + "\n" + QString::fromUtf8(c.controlla));
            EXPECT_GT(f.height(), normale.height());
            // The three lines fit the message area.
            const QLabel* etichetta = f.findChild<QLabel*>(QStringLiteral("LblMsg"));
            ASSERT_NE(etichetta, nullptr);
            EXPECT_LE(etichetta->heightForWidth(etichetta->width()), etichetta->height());
        }
        // A good reply: the message and the window as designed.
        comm.FlagRicercaCom = 255;
        comm.RispostaMancata = false;
        f.ElaboraMsgCom();
        f.Timer1_Timer();
        EXPECT_FALSE(f.NessunaRisposta());
        EXPECT_EQ(f.Messaggio(), ObjLingue.VoceDizionario(0, k + 1));
        EXPECT_EQ(f.size(), normale);
    }
    ImpostaLinguaTestiPropri(QStringLiteral("English"));
    ObjComm = nullptr;
    ConnessioneInCorso = false;
}

// A chosen COM port that does not exist, or the cable chosen and none
// plugged in: no cable or key can make the ECU answer there, and the window
// names what is missing.
TEST(FrmInit, AChosenPortOrCableThatIsNotThereIsNamed)
{
    guiApp();
    TempRoot root;
    root.caricaDizionario();
    FakePorts porte;
    porte.com.presenti = {1};
    porte.usb.presenti = {99};
    ClsComm comm;
    ObjComm = &comm;
    ModoOffline = false;
    FrmInit f;
    const QString lettura = ObjLingue.VoceDizionario(0, ObjLingue.CercaSezione("[FrmInit]") + 1);
    MsgComunicazione = QStringLiteral("No answer from the ECU.");
    struct Caso {
        const char* nome;
        uint8_t usb;
        int porta;
        QString atteso;
    };
    for (const char* lingua : {"English", "Italiano"}) {
        ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
        const Caso casi[] = {
            {"COM3, not there", 0, 3, TestoPropri(TestoProprio::PortaMancante).arg("COM3")},
            {"the cable, none plugged in", 1, 0, TestoPropri(TestoProprio::CavoMancante)},
            {"COM1, there and silent", 0, 1,
             MsgComunicazione + "\n" + TestoPropri(TestoProprio::ControllaCavoChiave)},
        };
        for (const Caso& c : casi) {
            SCOPED_TRACE(testing::Message() << lingua << ", " << c.nome);
            comm.FlagRicercaCom = 255;
            comm.UsbCom = c.usb;
            comm.SetComPort(int16_t(c.porta));
            comm.CloseComPort();
            comm.SetComm();
            comm.CloseComPort();
            comm.ComState = ComChiuso;
            comm.RispostaMancata = true;
            ConnessioneInCorso = true;
            f.ElaboraMsgCom();
            f.Timer1_Timer();
            EXPECT_EQ(f.Messaggio(), lettura + "\n" + c.atteso);
        }
    }
    // While searching, the ports are tried one after another: none is named.
    comm.FlagRicercaCom = 3;
    comm.UsbCom = 0;
    comm.SetComPort(3);
    comm.SetComm();
    f.ElaboraMsgCom();
    f.Timer1_Timer();
    EXPECT_FALSE(f.Messaggio().contains(QStringLiteral("COM3")));
    ImpostaLinguaTestiPropri(QStringLiteral("English"));
    ObjComm = nullptr;
    ConnessioneInCorso = false;
}

TEST(FrmInit, WithoutItsDictionarySectionOnlyTheSearchTextShows)
{
    guiApp();
    TempRoot root;
    QByteArray diz = root.read("LNG/V5.diz");
    diz.replace("[FrmInit]", "[FrmAltro]");
    root.write("LNG/V5.diz", diz);
    root.caricaDizionario();
    ClsComm comm;
    ObjComm = &comm;
    FrmInit f;
    struct Caso { uint8_t ricerca; QString testo; };
    for (const Caso& c : {Caso{255, ""}, Caso{5, "SEARCH COM"}}) {
        comm.FlagRicercaCom = c.ricerca;
        ConnessioneInCorso = true;
        f.ElaboraMsgCom();
        f.Timer1_Timer();
        EXPECT_FALSE(f.isHidden());
        EXPECT_EQ(f.Messaggio(), c.testo);
    }
    ObjComm = nullptr;
    ConnessioneInCorso = false;
}

TEST(FrmInit, BlockSweepsTheTrackAndTurnsInsideItsEnds)
{
    // The design track: 4335 twips from 180, a block of 4335 / 8 = 542.
    BloccoScorrevole b;
    std::vector<int> lefts;
    for (int i = 0; i < 45; ++i) {
        PassoBlocco(b, 180, 4335);
        lefts.push_back(b.left);
    }
    // Right in steps of 181 up to 3845, then put at 3943 and turned.
    EXPECT_EQ(lefts[0], 406);
    EXPECT_EQ(lefts[19], 3845);
    EXPECT_EQ(lefts[20], 3943);
    EXPECT_EQ(lefts[21], 3943 - 181);
    // Left down to 3943 - 20 * 181 = 323, then put at 210 and turned.
    EXPECT_EQ(lefts[40], 323);
    EXPECT_EQ(lefts[41], 210);
    EXPECT_EQ(lefts[42], 391);
    EXPECT_FALSE(b.versoSinistra);

    // The window's block starts at 225 with the track's eighth and moves one
    // step a tick.
    guiApp();
    TempRoot root;
    root.caricaDizionario();
    FrmInit f;
    EXPECT_EQ(f.Blocco().larghezza, 542);
    EXPECT_EQ(f.Blocco().left, 225);
    f.Timer1_Timer();
    EXPECT_EQ(f.Blocco().left, 406);
}

// The track and its block drawn by one widget look as the panel label with a
// styled frame over it that they replace, on the screen after any number of
// steps as well as rendered afresh; a step repaints the track once, and not
// the window and the background label under it.
TEST(FrmInit, TheSlidingBlockLooksAsBeforeAndAStepRepaintsTheTrackAlone)
{
    guiApp();
    TempRoot root;
    root.caricaDizionario();
    ClsComm comm;
    ObjComm = &comm;
    ConnessioneInCorso = true;
    FrmInit f;
    f.ElaboraMsgCom();
    // The test takes the steps itself: a tick of the window's own timer,
    // which comes whenever the machine lets the steps below take 100 ms,
    // would be a step of its own.
    ASSERT_TRUE(f.Timer1()->isActive());
    f.Timer1()->stop();
    auto passa = [] {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    };
    passa();
    auto* binario = f.findChild<BinarioInit*>(QStringLiteral("Label1"));
    auto* sfondo = f.findChild<QLabel*>(QStringLiteral("LblBackGrd"));
    ASSERT_TRUE(binario && sfondo);

    // The window as it was built before: the same style sheets, a sunken
    // panel label and a styled frame for the block over it.
    QWidget prima(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    prima.setObjectName(QStringLiteral("FrmInit"));
    prima.setFixedSize(f.size());
    prima.setAutoFillBackground(true);
    prima.setStyleSheet(f.styleSheet());
    auto* s = new QLabel(&prima);
    s->setStyleSheet(sfondo->styleSheet());
    s->setGeometry(sfondo->geometry());
    auto* l = new QLabel(&prima);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setGeometry(binario->geometry());
    auto* b = new QFrame(&prima);
    b->setStyleSheet(QStringLiteral("background-color: %1;").arg(ColoreVb(0x00A000).name()));
    prima.show();

    // The first step puts the message in its label, over the window.
    f.Timer1_Timer();
    passa();
    ContaDisegni sotto, sopra;
    auto conta = [&](bool si) {
        for (QObject* o : {static_cast<QObject*>(&f), static_cast<QObject*>(sfondo)})
            si ? o->installEventFilter(&sotto) : o->removeEventFilter(&sotto);
        si ? binario->installEventFilter(&sopra) : binario->removeEventFilter(&sopra);
    };
    const QRect r = binario->geometry();
    for (int passo = 2; passo <= 31; ++passo) {
        conta(true);
        f.Timer1_Timer();
        passa();
        conta(false);
        if (passo % 6 != 0)
            continue;
        b->setGeometry(binario->Blocco().translated(binario->pos()));
        const QImage atteso = prima.grab(r).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(f.grab(r).toImage().convertToFormat(QImage::Format_RGB32), atteso) << passo;
        const QImage schermo =
            f.screen()->grabWindow(f.winId(), r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(schermo, atteso) << passo;
    }
    EXPECT_EQ(sotto.disegni, 0);
    EXPECT_EQ(sopra.disegni, 30);
    ConnessioneInCorso = false;
    ObjComm = nullptr;
}

} // namespace
