// The main window's captions from the dictionary: which entry each named
// control receives, how each kind of control takes its text, and the switch
// of language in the window itself.

#include "core/ErroriEcu.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/FakePortDriver.h"
#include "link/TrafficLog.h"
#include "mainwindow/ContaAttese.h"
#include "mainwindow/FrmZB316.h"
#include "mainwindow/PannelliPrincipali.h"
#include "mainwindow/PannelloValori.h"
#include "mainwindow/TestiLingua.h"
#include "support/FinestraPorteFinte.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"
#include "util/Lingue.h"
#include "viewer/FrmView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

// Languages "A" and "B": entry n holds "<lang><n>", with the given number of
// error texts before the end marker; language B stops after fineB entries.
QByteArray Dizionario(int errori, int fineB = 1000)
{
    QByteArray d;
    for (const char* l : {"A", "B"}) {
        d += "###\r\n#";
        d += l;
        d += "\r\n";
        QList<QByteArray> voci;
        for (int n = 0; n < 72; ++n)
            voci << l + QByteArray::number(n);
        for (int i = 0; i < errori; ++i)
            voci << l + QByteArray("err") + QByteArray::number(i) + "?x|y";
        voci << "[END_ERROR_ECU]";
        for (int n = 72 + errori + 1; n < 72 + errori + 70; ++n)
            voci << l + QByteArray::number(n);
        if (l[0] == 'B' && fineB < voci.size())
            voci = voci.mid(0, fineB);
        for (const QByteArray& v : voci)
            d += v + "\r\n";
    }
    return d;
}

std::map<QString, QString> PerNome(const QList<TestoControllo>& testi)
{
    std::map<QString, QString> m;
    for (const TestoControllo& t : testi)
        m[t.controllo] = t.testo;
    return m;
}

TEST(TestiControlli, EachControlGetsItsEntryAndTheLaterOnesFollowTheErrorList)
{
    TempRoot root;
    // Entry of some controls: before the error list fixed, after it counted
    // from the end marker E.
    struct Voce { const char* controllo; int voce; bool dopoErrori; };
    const Voce voci[] = {
        {"MnuFileLoadConf", 1, false}, {"MnuViewTab_2", 5, false}, {"MnuViewTab_1", 9, false},
        {"MnuLng", 12, false},         {"LblParGradi_0", 20, false}, {"LblParGradi_1", 20, false},
        {"LblSupVoltage", 25, false},  {"CmdCalStart", 43, false},   {"CmdErrInj", 1, true},
        {"CkbeV_01", 2, true},         {"CkbStatoEcu", 6, true},     {"LblShoRpm", 8, true},
        {"FrmRPM", 8, true},           {"OptTypFuel_1", 16, true},   {"LblTypInj", 20, true},
        {"CmdReserVar", 28, true},     {"TxtGasMod", 29, true},      {"TxtMapPetrol", 30, true},
        {"TxtMapPressure", 37, true},  {"LblCalLambda", 53, true},
    };
    for (int errori : {3, 5}) {
        root.write("LNG/V5.diz", Dizionario(errori));
        root.caricaDizionario();
        const int E = 72 + errori;
        for (int L : {0, 1}) {
            SCOPED_TRACE(errori * 10 + L);
            const auto testi = TestiControlliLingua(L, E);
            const auto m = PerNome(testi);
            for (const Voce& v : voci) {
                const int n = v.dopoErrori ? E + v.voce : v.voce;
                EXPECT_EQ(m.at(QString::fromLatin1(v.controllo)), QString(L ? "B" : "A") + QString::number(n))
                    << v.controllo;
            }
            // Every target gets a text of this language; nothing from the
            // error list or a message of the layout lands on a control.
            for (const TestoControllo& t : testi) {
                EXPECT_TRUE(t.testo.startsWith(L ? "B" : "A")) << t.controllo.toStdString();
                EXPECT_FALSE(t.testo.contains("err")) << t.controllo.toStdString();
            }
        }
    }
    // A language whose entries stop early gives its controls' names (their
    // keys) from there on: no caption is left empty.
    root.write("LNG/V5.diz", Dizionario(3, 11));
    root.caricaDizionario();
    const auto m = PerNome(TestiControlliLingua(1, 75));
    EXPECT_EQ(m.at("MnuPjct"), "B10");
    EXPECT_EQ(m.at("MnuDevice"), "MnuDevice");
    EXPECT_EQ(m.at("LblCalLambda"), "LblCalLambda");
    EXPECT_EQ(m.at("CkbeV_01"), ""); // a tool tip stays empty
}

TEST(TestiControlli, EachKindOfControlTakesItsText)
{
    guiApp();
    QWidget radice;
    auto* menu = new QMenu(&radice);
    menu->setObjectName("MnuView");
    QAction* azione = menu->addAction("x");
    azione->setObjectName("MnuViewTab_2");
    auto* cornice = new QGroupBox(&radice);
    cornice->setObjectName("FrmSwitch");
    auto* etichetta = new QLabel(cornice);
    etichetta->setObjectName("LblSwtchRpm");
    auto* pulsante = new QPushButton(&radice);
    pulsante->setObjectName("CmdMapRead");
    auto* spunta = new QCheckBox("EV 1", &radice);
    spunta->setObjectName("CkbeV_01");
    auto* casella = new QLineEdit(&radice);
    casella->setObjectName("TxtGasMod");
    auto* doppia = new QLabel(&radice); // two controls of one name both get it
    doppia->setObjectName("LblSwtchRpm");

    ApplicaTestiControlli(&radice, {
        {"MnuView", ProprietaTesto::Didascalia, "View"},
        {"MnuViewTab_2", ProprietaTesto::Didascalia, "Calibration"},
        {"FrmSwitch", ProprietaTesto::Didascalia, "Switch"},
        {"LblSwtchRpm", ProprietaTesto::Didascalia, "Rpm"},
        {"CmdMapRead", ProprietaTesto::Didascalia, "Read"},
        {"CkbeV_01", ProprietaTesto::Suggerimento, "Valve 1"},
        {"TxtGasMod", ProprietaTesto::Contenuto, "Gas"},
        {"NotThere", ProprietaTesto::Didascalia, "nothing"},
    });
    EXPECT_EQ(menu->title(), "View");
    EXPECT_EQ(azione->text(), "Calibration");
    EXPECT_EQ(cornice->title(), "Switch");
    EXPECT_EQ(etichetta->text(), "Rpm");
    EXPECT_EQ(doppia->text(), "Rpm");
    EXPECT_EQ(pulsante->text(), "Read");
    EXPECT_EQ(spunta->text(), "EV 1"); // only the tool tip is translated
    EXPECT_EQ(spunta->toolTip(), "Valve 1");
    EXPECT_EQ(casella->text(), "Gas");
}

// What a control shows of the given kind of text.
QString Mostrato(QObject* o, ProprietaTesto p)
{
    if (auto* a = qobject_cast<QAction*>(o))
        return p == ProprietaTesto::Suggerimento ? a->toolTip() : a->text();
    auto* w = qobject_cast<QWidget*>(o);
    if (p == ProprietaTesto::Suggerimento)
        return w->toolTip();
    if (auto* m = qobject_cast<QMenu*>(w))
        return m->title();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    return w->windowTitle();
}

struct FinestraLingua : FinestraPorteFinte {
    // The dictionary again, as the test left the tree's language files.
    void carica()
    {
        root.caricaDizionario();
        FinestraPorteFinte::carica();
    }
    QStringList didascalie() const
    {
        QStringList d{w->windowTitle(), w->MnuFileLoadConf->text(), w->MnuFileSaveConf->text(),
                      w->MnuFileEsc->text(), w->MnuView->title(), w->MnuPjct->title(), w->MnuDevice->title(),
                      w->MnuLng->title(), w->CmdErrInj->text()};
        for (QAction* a : w->MnuViewTab)
            d << a->text();
        return d;
    }
};

TEST_F(FinestraLingua, SwitchingLanguageChangesTheCaptionsAndWritesNothingToTheEcu)
{
    carica();
    ASSERT_EQ(ObjLingue.IdLingua(), 0);
    const QStringList inglese = didascalie();
    const QString erroriInglese = MsgErrori;
    const QStringList testiErrori = TestiErroriEcu;
    EXPECT_EQ(inglese[0], ObjLingue.VoceDizionario(0, 0));
    EXPECT_EQ(inglese[1], ObjLingue.VoceDizionario(0, 1));

    AzzeraRichiesteScrittura();
    RichiestaScritturaBlk2 = RichiestaScritturaBlk3 = RichiestaScritturaBlk5 = false;
    RitardoScritturaBlk2 = RitardoScritturaBlk3 = RitardoScritturaBlk5 = RitardoScritturaTabCorr = 0;
    const QByteArray scritto = porte.com.written + porte.usb.written;

    w->MnuLngT[1]->trigger();
    const QStringList italiano = didascalie();
    EXPECT_EQ(italiano[0], ObjLingue.VoceDizionario(1, 0)); // the title reads the same in both
    for (int i = 1; i < inglese.size(); ++i) {
        EXPECT_FALSE(italiano[i].isEmpty()) << i;
        EXPECT_NE(italiano[i], inglese[i]) << italiano[i].toStdString();
    }
    EXPECT_NE(MsgErrori, erroriInglese);
    EXPECT_EQ(w->CmdErrInj->text(), MsgErrori);
    EXPECT_NE(TestiErroriEcu, testiErrori);
    EXPECT_TRUE(w->MnuLngT[1]->isChecked());
    EXPECT_FALSE(w->MnuLngT[0]->isChecked());
    // The tabs read like the View items that select them.
    for (int t = 0; t < w->SstMain->count(); ++t)
        EXPECT_EQ(w->SstMain->tabText(t), w->MnuViewTab[4 - t]->text().remove('&'));
    EXPECT_EQ(root.read("LNG/V5.con").trimmed(), "1"); // in force at the next start

    // Every named control of the window shows its entry of the new language.
    const int E = ApplicaMessaggiLingua(1);
    int trovati = 0;
    for (const TestoControllo& t : TestiControlliLingua(1, E)) {
        for (QObject* o : w->findChildren<QObject*>(t.controllo)) {
            ++trovati;
            EXPECT_EQ(Mostrato(o, t.proprieta), t.testo) << t.controllo.toStdString();
            EXPECT_FALSE(t.testo.isEmpty()) << t.controllo.toStdString();
        }
    }
    EXPECT_GT(trovati, 0);

    // Nothing went to the ECU and no write is pending.
    EXPECT_EQ(porte.com.written + porte.usb.written, scritto);
    EXPECT_FALSE(RichiestaScritturaBlk2 || RichiestaScritturaBlk3 || RichiestaScritturaBlk5);
    EXPECT_EQ(RitardoScritturaBlk2 + RitardoScritturaBlk3 + RitardoScritturaBlk5 + RitardoScritturaTabCorr, 0);

    // And back.
    w->MnuLngT[0]->trigger();
    EXPECT_EQ(didascalie(), inglese);
    EXPECT_TRUE(boxes.boxes.empty());
}

// The parameter panel's captions read what the boxes under them show, and
// the viewer's channels take the same names, in every language: the gas
// pressure is never called vacuum.
TEST_F(FinestraLingua, ParameterCaptionsAndViewerChannelsNameTheirValues)
{
    carica();
    w->show();
    struct Caso {
        int lingua;
        // R.P.M., pressure, petrol time, gas time, vaporiser and gas
        // temperatures, vacuum, lambda
        std::array<const char*, 8> nomi;
    };
    const Caso casi[] = {
        {0, {"R.P.M.", "Pressure", "Petrol time", "Gas time", "Vap. temp.", "Gas temp.", "Vacuum", "Lambda"}},
        {1, {"R.P.M.", "Pressione", "Tempo benzina", "Tempo gas", "Temp. riduttore", "Temp. gas", "Depressione", "Lambda"}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.lingua);
        w->MnuLngT[c.lingua]->trigger();
        const PannelloValori& v = *w->Pannelli->Valori;
        const std::array<QWidget*, 8> caselle{v.TxtRpm[1], v.TxtPressure[1], v.TxtInjTimePet[1], v.TxtInjTimeGas[1],
                                              v.TxtTmpVap[1], v.TxtTmpGas[1], v.TxtVacuum, v.TxtLambda[1]};
        // The caption right above a box, in the same column.
        auto sopra = [](QWidget* casella) {
            const QLabel* vicina = nullptr;
            for (const QLabel* l : casella->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
                const int centro = l->geometry().center().x();
                if (centro < casella->x() || centro > casella->geometry().right() || l->y() >= casella->y())
                    continue;
                if (!vicina || l->y() > vicina->y())
                    vicina = l;
            }
            return vicina ? vicina->text().trimmed().toStdString() : std::string();
        };
        for (size_t k = 0; k < caselle.size(); ++k)
            EXPECT_EQ(sopra(caselle[k]), c.nomi[k]) << caselle[k]->objectName().toStdString();
        // The General page calls the gas pressure the same.
        EXPECT_EQ(v.LblParPressure->text().toStdString(), c.nomi[1]);

        // The viewer's channels, by their fixed keys.
        std::map<std::string, std::string> canali;
        setMostraFrmView([&](QWidget* owner) {
            FrmView viewer(owner);
            for (int k = 0; k < NumCanaliView; ++k)
                canali[viewer.ChkSignal[size_t(k)]->text().toStdString()] =
                    viewer.TxtSignal[size_t(k)]->text().toStdString();
        });
        w->ApriOscilloscopio();
        setMostraFrmView({});
        const std::map<std::string, std::string> attesi{
            {"T Inj Gas", c.nomi[3]}, {"T Inj Benz", c.nomi[2]}, {"Vacuum", c.nomi[6]}, {"Press", c.nomi[1]},
            {"Lambda", c.nomi[7]},    {"Rpm", c.nomi[0]},         {"Temp Inj", c.nomi[5]}, {"Temp Gas", c.nomi[4]},
        };
        EXPECT_EQ(canali, attesi);
    }
    w->MnuLngT[0]->trigger();
}

TEST_F(FinestraLingua, ALanguageIndexBeyondTheDictionaryFallsBackToTheFirst)
{
    for (const QByteArray& indice : {QByteArray("7"), QByteArray("-3")}) {
        SCOPED_TRACE(indice.toStdString());
        root.write("LNG/V5.con", indice + "\r\n");
        carica();
        EXPECT_EQ(w->windowTitle(), ObjLingue.VoceDizionario(0, 0));
        EXPECT_FALSE(w->windowTitle().isEmpty());
        EXPECT_FALSE(MsgErrori.isEmpty());
        EXPECT_TRUE(w->MnuLngT[0]->isChecked());
        EXPECT_EQ(ObjLingue.IdLingua(), 0);
        w.reset();
        ChiudiLogRxTx();
    }
}

TEST_F(FinestraLingua, PortItemInTheWindowOpensThatPort)
{
    VirtualTime tempo;
    porte.com.presenti = {1, 3};
    carica();
    tempo.waiter.onStep = [this] { w->logica.TickTimer1(); };
    ObjComm->ComState = ComPronto; // settled on the previous port
    w->MnuDevCom[3]->trigger();
    EXPECT_EQ(ObjComm->ComPort(), 3);
    EXPECT_EQ(ObjComm->UsbCom, 0);
    EXPECT_TRUE(w->MnuDevCom[3]->isChecked());
    EXPECT_FALSE(w->MnuDevCom[1]->isChecked());
    EXPECT_TRUE(QString::fromLatin1(root.read("BIN/SetCom.ini")).contains("[Comport]\r\n3\r\n"));
    for (int i = 0; i < 5 && porte.com.opened != 3; ++i)
        w->logica.TickTimer1();
    EXPECT_EQ(porte.com.opened, 3);
    // The status line shows the link state of that tick.
    EXPECT_FALSE(w->TxtStatusBar[1]->text().isEmpty());
    w->Timer1->stop();
    w->Timer2->stop();
    tempo.waiter.onStep = nullptr;
}

} // namespace
