// Every write goes only into the car it was made for: the real main window
// and its windows on the link bench, two cars' ECUs that hold the same
// blocks and table and tell different serials, and a cable moved between
// them. An edit of each kind, made with the window's own controls, is
// pending when the cable goes to the other car: nothing of it is written
// there, and it is named as dropped; the same car back gets it, once. A
// question's Yes given after the cable moved holds only for the car it was
// asked about. Offline, the edits go into the file a save writes.

#include "core/Records.h"
#include "core/Requests.h"
#include "link/Frames.h"
#include "mainwindow/DidascalieCampi.h"
#include "mainwindow/PannelliPrincipali.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "mapmodel/EditorModello.h"
#include "mapmodel/PaginaMappa.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/PagineGrafici.h"
#include "service/DialoghiFile.h"
#include "service/FrmInjSet.h"
#include "service/FrmLevelSetting.h"
#include "service/FrmSetExpert.h"
#include "service/TestiPropri.h"
#include "support/BlocchiEcu.h"
#include "support/ExpertSbloccato.h"
#include "support/FinestraSuBanco.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <tuple>
#include <vector>

namespace {

// A press-and-hold button of the Modeling page pressed and let go: one step.
void Tieni(QPushButton* b)
{
    QTimer::singleShot(0, b, [b] { QTest::mouseRelease(b, Qt::LeftButton); });
    QTest::mousePress(b, Qt::LeftButton);
}

// One step of a list, a bar or a slider with the keyboard, towards where
// there is room.
void Passo(QComboBox* c)
{
    c->setFocus();
    QTest::keyClick(c, c->currentIndex() + 1 < c->count() ? Qt::Key_Down : Qt::Key_Up);
}
void Passo(QAbstractSlider* s)
{
    s->setFocus();
    QTest::keyClick(s, s->value() < s->maximum() ? Qt::Key_Right : Qt::Key_Left);
}

PaginaModello& Modello(FrmZB316& w) { return *w.Grafici->Modello; }
FrmSetExpert& Expert(FrmZB316& w)
{
    if (!w.frmSetExpert)
        ApriExpertSecondoLivello(&w);
    // The page shows the car's values as it becomes the active window.
    QEvent attiva(QEvent::WindowActivate);
    QApplication::sendEvent(w.frmSetExpert, &attiva);
    return *w.frmSetExpert;
}
FrmInjSet& Iniettori(FrmZB316& w)
{
    if (!w.frmInjSet)
        w.CmdTpyInj_Click();
    return *w.frmInjSet;
}
FrmLevelSetting& Livello(FrmZB316& w)
{
    if (!w.frmLevelSetting)
        w.CmdTpyGLS_Click();
    return *w.frmLevelSetting;
}

struct Caso {
    const char* nome;
    void (*modifica)(FrmZB316&);
    uint8_t comando;          // what carries it to the ECU
    int frame;                // frames of that command for one write
    TestoProprio nome_;       // how the dropped edit is named
    bool domanda = false;     // a question's Yes: the cable moves while it is open
    bool impostazioni = true; // it changes the car's blocks or table
    // The caption the dropped edit is named by after its block, as the
    // window where it is made shows it (nullptr: not looked at).
    QString (*didascalia)(FrmZB316&) = nullptr;
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

const Caso Casi[] = {
    {"ModelingArrow",
     [](FrmZB316& w) {
         QTest::mousePress(Modello(w).TxtYPos[1], Qt::LeftButton); // point 2
         Tieni(Modello(w).Tasti[size_t(TastoModello::Up)]);
     },
     CMD_WRT_TBL_COR, 4, TestoProprio::ChiusuraTabella},
    {"ModelingSlope", [](FrmZB316& w) { Tieni(Modello(w).Tasti[size_t(TastoModello::AlfaUp)]); }, CMD_WRT_TBL_COR, 4,
     TestoProprio::ChiusuraTabella},
    {"ConfigurationList", [](FrmZB316& w) { Passo(w.Pannelli->Configurazione->CmbSwtchTemp); }, CMD_WRT_MEM3, 1,
     TestoProprio::ChiusuraBlocco3},
    {"ConfigurationSequenceList", [](FrmZB316& w) { Passo(w.Pannelli->Configurazione->CmbSwtchSeq); }, CMD_WRT_MEM5,
     1, TestoProprio::ChiusuraBlocco5},
    {"InjectorOffset", [](FrmZB316& w) { Passo(Iniettori(w).Righe()[0].HScrTime); }, CMD_WRT_MEM3, 1,
     TestoProprio::ChiusuraBlocco3},
    {"InjectorSlider", [](FrmZB316& w) { Passo(Iniettori(w).SldBadBit); }, CMD_WRT_MEM3, 1,
     TestoProprio::ChiusuraBlocco3},
    {"LevelBar", [](FrmZB316& w) { Passo(Livello(w).Righe()[1].HScrLevel); }, CMD_WRT_MEM3, 1,
     TestoProprio::ChiusuraBlocco3, false, true, [](FrmZB316& w) { return Livello(w).LblGasLevel->text(); }},
    {"ExpertBox", [](FrmZB316& w) { Passo(Expert(w).CmbtempVolRef); }, CMD_WRT_MEM3, 1, TestoProprio::ChiusuraBlocco3},
    {"ExpertBlockFiveBox", [](FrmZB316& w) { Passo(Expert(w).CmbValuePreInj); }, CMD_WRT_MEM5, 1,
     TestoProprio::ChiusuraBlocco5},
    {"FuelSwapByTheLogo",
     [](FrmZB316& w) {
         QTest::mousePress(w.ImgLogo, Qt::LeftButton);
         QTest::mouseRelease(w.ImgLogo, Qt::LeftButton);
     },
     CMD_WRT_MEM2, 1, TestoProprio::ChiusuraBlocco2, false, false},
    {"MapGasSamplesClear", [](FrmZB316& w) { QTest::mouseClick(w.Grafici->Mappa->CmdMapClrGas, Qt::LeftButton); },
     CMD_CANC_SMPL_GAS, 1, TestoProprio::ChiusuraCancPunti, false, false},
    {"ExpertCountersErase", [](FrmZB316& w) { QTest::mouseClick(Expert(w).CmdClearHoursCnt, Qt::LeftButton); },
     CMD_WRT_MEM2, 1, TestoProprio::ChiusuraBlocco2, true},
    {"ExpertSlaveSwitch", [](FrmZB316& w) { QTest::mouseClick(Expert(w).CmdChangeStatoEcu, Qt::LeftButton); },
     CMD_SET_ECU_SLAVE, 1, TestoProprio::ChiusuraBlocco2, true, false},
    {"ConfigurationInjectorTypeQuestion", [](FrmZB316& w) { Passo(w.Pannelli->Configurazione->CmbTpyInj); },
     CMD_WRT_MEM3, 1, TestoProprio::ChiusuraBlocco3, true, true,
     [](FrmZB316& w) { return w.Pannelli->Configurazione->LblTypInj->text(); }},
    {"ModelingResetQuestion", [](FrmZB316& w) { QTest::mouseClick(Modello(w).CmdReset, Qt::LeftButton); },
     CMD_WRT_TBL_COR, 4, TestoProprio::ChiusuraTabella, true},
    {"ModelingResetLineQuestion", [](FrmZB316& w) { QTest::mouseClick(Modello(w).CmdResetLine, Qt::LeftButton); },
     CMD_WRT_TBL_COR, 4, TestoProprio::ChiusuraTabella, true, false},
};

// What an ECU holds of the car's settings (block 2 without the ECU's own
// fuel and mode bytes).
auto Contenuto(const EcuSim& e) { return std::tuple(e.blocco2.mid(3), e.blocco3, e.blocco5, e.tabellaCorrezione); }

QString InizioScartate() { return TestoPropri(TestoProprio::ModificheNonDellaEcu).section(QStringLiteral("%1"), 0, 0); }

struct ScrittureAuto : FinestraSuBanco, ::testing::WithParamInterface<Caso> {
    // Makes the edit; the cable goes to ecu while it is pending (while its
    // question is open), and the connection's first reads end.
    void modificaESposta(const Caso& c, EcuSim* ecu)
    {
        bool spostata = false;
        schedulerFermo = true;
        if (c.domanda)
            banco.caselle.allaComparsa = [&] {
                if (spostata)
                    return;
                spostata = true;
                sposta(ecu);
                ASSERT_TRUE(connessa());
            };
        c.modifica(*w);
        banco.caselle.allaComparsa = nullptr;
        if (!c.domanda) {
            ASSERT_TRUE(ScrittureDellEcuInSospeso()) << "the edit is pending as the cable goes";
            sposta(ecu);
            ASSERT_TRUE(connessa());
        }
        ASSERT_TRUE(spostata || !c.domanda);
        banco.corri(3'000'000); // the countdowns run out, what may go goes
    }
};

TEST_P(ScrittureAuto, AnEditGoesOnlyIntoTheCarItWasMadeFor)
{
    const Caso& c = GetParam();

    // Another car, holding the same: it gets nothing, and the edit is named.
    a.azzeraConteggi();
    b.azzeraConteggi();
    const auto primaB = Contenuto(b);
    ASSERT_NO_FATAL_FAILURE(modificaESposta(c, &b));
    EXPECT_EQ(Scritture(b), 0);
    EXPECT_EQ(Contenuto(b), primaB);
    EXPECT_TRUE(caselle().contains(InizioScartate())) << caselle().toStdString();
    EXPECT_TRUE(caselle().contains(TestoPropri(c.nome_))) << caselle().toStdString();
    if (c.didascalia) {
        EXPECT_TRUE(caselle().contains(TestoPropri(c.nome_) + QStringLiteral(": ") + c.didascalia(*w)))
            << caselle().toStdString();
    }
    EXPECT_TRUE(banco.log().contains(QStringLiteral(" DROPPED ")));

    // Back on the first car; the edit made again, the cable pulled and put
    // back into the same car: it is written, once.
    sposta(&a);
    ASSERT_TRUE(connessa());
    banco.corri(1'000'000);
    banco.caselle.boxes.clear();
    a.azzeraConteggi();
    const auto primaA = Contenuto(a);
    ASSERT_NO_FATAL_FAILURE(modificaESposta(c, &a));
    EXPECT_EQ(a.richieste(c.comando), c.frame);
    EXPECT_EQ(Scritture(a), c.frame);
    if (c.impostazioni) {
        EXPECT_NE(Contenuto(a), primaA);
    }
    EXPECT_FALSE(caselle().contains(InizioScartate())) << caselle().toStdString();
}

INSTANTIATE_TEST_SUITE_P(OgniTipo, ScrittureAuto, ::testing::ValuesIn(Casi),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

using AutoSullaLinea = FinestraSuBanco;

// An injector-mode request posted for one car (the injector window's list)
// is not carried on into another car that runs on gas, where it would step
// that car's injector: it is dropped and named.
TEST_F(AutoSullaLinea, AnInjectorModeRequestDoesNotFollowTheCableToAnotherCar)
{
    b.blocco2[0] = b.blocco2[1] = 3; // the other car runs on gas
    const QByteArray b3 = b.blocco3;
    schedulerFermo = true;
    QComboBox* lista = Iniettori(*w).Righe()[1].CmbSelect;
    lista->setFocus();
    QTest::keyClick(lista, Qt::Key_End); // Petrol
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); // the list's choice is served
    ASSERT_NE(ModoInjRichiesta, 0);
    b.azzeraConteggi();
    sposta(&b);
    ASSERT_TRUE(connessa());
    banco.corri(5'000'000); // several runs of the injector-mode slot
    EXPECT_EQ(b.richieste(CMD_WRT_MEM3), 0);
    EXPECT_EQ(b.blocco3, b3);
    EXPECT_EQ(ModoInjRichiesta, 0);
    EXPECT_TRUE(caselle().contains(InizioScartate())) << caselle().toStdString();
    EXPECT_TRUE(caselle().contains(DidascaliaCampo(3, QStringLiteral("ModoInj")))) << caselle().toStdString();
}

// A line edited while offline is the program's own: at the next connection
// the car's line replaces it, and that is said.
TEST_F(AutoSullaLinea, AModelLineEditedOfflineAndReplacedByTheCarsLineIsNamed)
{
    w->MnuOffLine->trigger();
    ASSERT_TRUE(banco.finoA([this] { return banco.comm.ComState == ComFermo; }, 1'000'000));
    const float alfa = LineaMod.Alfa;
    Tieni(Modello(*w).Tasti[size_t(TastoModello::AlfaUp)]);
    ASSERT_TRUE(banco.finoA([] { return RitardoScritturaTabCorr == 0; }, 1'000'000));
    ASSERT_NE(LineaMod.Alfa, alfa); // applied to the program's own table
    a.azzeraConteggi();
    w->MnuDevCom[1]->trigger(); // COM1 again
    ASSERT_TRUE(connessa());
    banco.corri(2'000'000);
    EXPECT_EQ(a.richieste(CMD_WRT_TBL_COR), 0);
    EXPECT_EQ(LineaMod.Alfa, alfa); // the car's own line
    EXPECT_TRUE(caselle().contains(InizioScartate())) << caselle().toStdString();
    EXPECT_TRUE(caselle().contains(TestoPropri(TestoProprio::ChiusuraTabella))) << caselle().toStdString();
}

// Offline, every edit the pages show is in the configuration file that File >
// Save configuration writes, whatever carries it to a car: a Configuration
// list of block 3 and the switch-over sequence of block 5, the Map page's
// band (block 5), an Expert box of block 2, the model line (the table).
TEST_F(AutoSullaLinea, EditsMadeOfflineAreInTheSavedFile)
{
    const QString file = banco.radice.path(QStringLiteral("offline.par"));
    setDialogoFile([&file](QWidget*, const RichiestaDialogo& r) { return r.salva ? file : QString(); });
    w->MnuOffLine->trigger();
    ASSERT_TRUE(banco.finoA([this] { return banco.comm.ComState == ComFermo; }, 1'000'000));
    PaginaConfigurazione& pagina = *w->Pannelli->Configurazione;
    w->MnuViewTab[4]->trigger(); // the Map page, its band list filled
    QComboBox* banda = w->Grafici->CmbShoRpm;
    ASSERT_GT(banda->count(), 1);
    // The page's number as the ECU stores it.
    const auto numero = [](const QComboBox* c) { return QString(c->currentText()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); };
    struct Caso {
        const char* nome;
        std::function<void()> modifica;
        std::function<double()> mostrato;                    // what the page shows after it
        std::function<double(const QList<QByteArray>&)> salvato; // the same in the file's lines
    };
    const auto blocco = [](const QList<QByteArray>& righe, const char* prefisso) {
        for (const QByteArray& r : righe)
            if (r.startsWith(prefisso))
                return QByteArray::fromHex(r.mid(2));
        ADD_FAILURE() << "no " << prefisso << " line";
        return QByteArray();
    };
    const Caso casi[] = {
        {"block 3: switch-over temperature", [&] { Passo(pagina.CmbSwtchTemp); }, [&] { return numero(pagina.CmbSwtchTemp); },
         [&](const QList<QByteArray>& f) { return Blocco3DellEcu(blocco(f, "B3")).SwtchTemp; }},
        {"block 5: switch-over sequence", [&] { Passo(pagina.CmbSwtchSeq); },
         [&] { return std::trunc(std::nearbyint(numero(pagina.CmbSwtchSeq) * 1000) / 25); },
         [&](const QList<QByteArray>& f) { return double(Blocco5DellEcu(blocco(f, "B5")).SwtchSeq); }},
        {"the Map page's band", [&] { Passo(banda); }, [&] { return banda->currentText().section(QLatin1Char(' '), 0, 0).toDouble(); },
         [&](const QList<QByteArray>& f) { return double(Blocco5DellEcu(blocco(f, "B5")).GiriMappaturaMin); }},
        {"block 2: rpm compensation", [&] { QTest::mouseClick(Expert(*w).ChkAbilCompRpm, Qt::LeftButton); },
         [&] { return Expert(*w).ChkAbilCompRpm->isChecked() ? 1.0 : 0.0; },
         [&](const QList<QByteArray>& f) { return double(Blocco2DellEcu(blocco(f, "B2")).AbilCompRpm); }},
        {"the model line", [&] { Tieni(Modello(*w).Tasti[size_t(TastoModello::AlfaUp)]); },
         [] {
             TabellaCorrezione t{};
             CalcolaCorrezione(t, LineaMod);
             return t[100];
         },
         [](const QList<QByteArray>& f) {
             const qsizetype cor = f.indexOf("[COR]");
             return cor < 0 ? -1.0 : QString::fromLatin1(f.value(cor + 1 + 100)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
         }},
    };
    std::vector<double> prima;
    for (const Caso& c : casi) {
        prima.push_back(c.mostrato());
        c.modifica();
        banco.corri(100'000);
    }
    banco.corri(1'000'000);
    w->MnuFileSaveConf->trigger();
    QFile salvato(file);
    ASSERT_TRUE(salvato.open(QIODevice::ReadOnly));
    const QList<QByteArray> righe = salvato.readAll().split('\n');
    QList<QByteArray> pulite;
    for (const QByteArray& r : righe)
        pulite << r.trimmed();
    for (size_t i = 0; i < std::size(casi); ++i) {
        SCOPED_TRACE(casi[i].nome);
        const double mostrato = casi[i].mostrato();
        EXPECT_NE(mostrato, prima[i]); // the edit shows
        EXPECT_NEAR(casi[i].salvato(pulite), mostrato, 1e-6);
    }
    setDialogoFile({});
}

// A table write the car acknowledged whole, whose read-back a switch of the
// port cut off: the car holds the edit, and the car found on the new port is
// not told of an edit "not written and dropped".
TEST_F(AutoSullaLinea, ATableTheCarTookWholeIsNotNamedAsDroppedWhenThePortSwitchesDuringItsReadBack)
{
    banco.porte.com.presenti = {1, 2};
    a.azzeraConteggi();
    b.azzeraConteggi();
    int lettureAllaScrittura = -1;
    bool cambiata = false;
    const std::function<void()> pompa = banco.aOgniPasso;
    banco.aOgniPasso = [&, pompa] {
        pompa();
        if (lettureAllaScrittura < 0 && a.richieste(CMD_WRT_TBL_COR) == 4)
            lettureAllaScrittura = a.richieste(CMD_READ_TBL_COR);
        if (!cambiata && lettureAllaScrittura >= 0 && a.richieste(CMD_READ_TBL_COR) > lettureAllaScrittura) {
            cambiata = true; // the installer picks COM2, where nothing answers yet
            QTimer::singleShot(0, w.get(), [this] { w->MnuDevCom[2]->trigger(); });
        }
    };
    Tieni(Modello(*w).Tasti[size_t(TastoModello::AlfaUp)]);
    const auto attesa = TabellaDellaLinea(LineaMod);
    ASSERT_TRUE(banco.finoA([&] { return cambiata; }, 5'000'000));
    banco.corri(5'000'000);
    banco.aOgniPasso = pompa;
    banco.suCom[2] = &b; // another car on the new port
    ASSERT_TRUE(connessa());
    banco.corri(3'000'000);
    EXPECT_EQ(a.tabellaCorrezione, attesa);
    EXPECT_EQ(b.richieste(CMD_WRT_TBL_COR), 0);
    EXPECT_FALSE(caselle().contains(InizioScartate())) << caselle().toStdString();
}

// Neither car tells a serial: after a break only the installer can say it is
// the same car. Yes writes the edit into it; No drops it; a Yes given after
// the cable moved while the question was open holds for nobody, and the car
// then on the line is asked about anew.
TEST_F(AutoSullaLinea, ABlankCarIsTheSameOnlyOnTheInstallersAnswer)
{
    const QByteArray vuoti(16, ' ');
    a.datiCollaudo = b.datiCollaudo = vuoti;
    // The blank car is now the one whose values the program holds (one that
    // told a serial before is another car: nothing is asked).
    sposta(&a);
    ASSERT_TRUE(connessa());
    banco.corri(1'000'000);
    struct Caso {
        const char* nome;
        std::vector<MsgResult> risposte;
        bool spostaDuranteLaDomanda;
        int domande;
        bool scritta;
    };
    const Caso casi[] = {
        {"Yes", {MsgResult::Yes}, false, 1, true},
        {"No", {MsgResult::No}, false, 1, false},
        {"Yes after the cable moved while the question was open", {MsgResult::Yes, MsgResult::No}, true, 2, false},
    };
    const QString domanda = TestoPropri(TestoProprio::DomandaStessaEcu).section(QStringLiteral("%1"), 0, 0);
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // The other car holds what this one holds now.
        b.blocco2 = a.blocco2;
        b.blocco3 = a.blocco3;
        b.blocco5 = a.blocco5;
        b.tabellaCorrezione = a.tabellaCorrezione;
        banco.caselle.boxes.clear();
        a.azzeraConteggi();
        b.azzeraConteggi();
        banco.caselle.answers = c.risposte;
        bool spostata = false;
        if (c.spostaDuranteLaDomanda)
            banco.caselle.allaComparsa = [&] {
                if (spostata || !banco.caselle.boxes.back().text.startsWith(domanda))
                    return;
                spostata = true;
                sposta(&b);
                banco.corri(500'000);
            };
        schedulerFermo = true;
        Passo(w->Pannelli->Configurazione->CmbSwtchTemp);
        sposta(&a);
        ASSERT_TRUE(connessa());
        banco.corri(3'000'000);
        banco.caselle.allaComparsa = nullptr;
        int domande = 0;
        for (const auto& box : banco.caselle.boxes)
            domande += box.text.startsWith(domanda) ? 1 : 0;
        EXPECT_EQ(domande, c.domande) << caselle().toStdString();
        EXPECT_EQ(a.richieste(CMD_WRT_MEM3), c.scritta ? 1 : 0);
        EXPECT_EQ(b.richieste(CMD_WRT_MEM3), 0);
        EXPECT_EQ(caselle().contains(InizioScartate()), !c.scritta) << caselle().toStdString();
        if (spostata) { // back on the car the next row starts from
            sposta(&a);
            banco.caselle.answers = {MsgResult::No};
            ASSERT_TRUE(connessa());
            banco.corri(1'000'000);
        }
    }
}

// A Configuration list's pick pending across a break shows on the page while
// the program reconnects, and the page shows what the car holds once it took
// it (the read-back after the write), not what it held before.
TEST_F(AutoSullaLinea, TheConfigurationPageShowsWhatTheCarGetsAcrossABreak)
{
    QComboBox* lista = w->Pannelli->Configurazione->CmbSwtchTemp;
    const QString prima = lista->currentText();
    schedulerFermo = true;
    Passo(lista);
    const QString scelto = lista->currentText();
    ASSERT_NE(scelto, prima);
    a.azzeraConteggi();
    sposta(&a);
    ASSERT_TRUE(connessa());
    EXPECT_EQ(lista->currentText(), scelto);
    banco.corri(3'000'000);
    EXPECT_EQ(a.richieste(CMD_WRT_MEM3), 1);
    EXPECT_EQ(lista->currentText(), scelto);
}

} // namespace
