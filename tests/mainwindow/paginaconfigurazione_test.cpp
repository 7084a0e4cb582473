// The configuration page: its lists from the scale settings file and the
// type tables, the choices that go into the to-write copies, and that filling
// or refreshing the page never counts as a choice.

#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "core/TypeTables.h"
#include "mainwindow/LogicaConfigurazione.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"
#include "util/GlobFunct.h"
#include "util/LineFiles.h"
#include "util/NumeroSistema.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A user's choice of the item with this text.
void Scegli(QComboBox* c, const QString& testo)
{
    // findText gives -1 when no item has this text; the fatal assertion then leaves only this
    // helper, so the caller goes on and its own checks fail instead.
    const int i = c->findText(testo);
    ASSERT_GE(i, 0) << testo.toStdString() << " not in " << c->objectName().toStdString();
    // setCurrentIndex alone does not emit activated, which Qt emits only for a user's pick;
    // emitting it by hand is what makes the page treat this as a choice and not as a fill.
    c->setCurrentIndex(i);
    emit c->activated(i);
}

// Each test gets a fresh temporary root holding the scale settings file, a recorder of message
// boxes (with queued answers) and a new page built after the globals below are set.
struct Pagina : ::testing::Test {
    TempRoot radice;
    RecordingMessages caselle;
    std::unique_ptr<PaginaConfigurazione> p;
    // Last count the page passed to IstanzaInj; -1 means it was never called.
    int istanze = -1;

    // The widgets need the application object before the first page is built.
    static void SetUpTestSuite() { guiApp(); }
    void SetUp() override
    {
        // Set to the comma so every expected item below reads like "0,1"; the list tests show the
        // items follow this separator.
        ImpostaSeparatoreSistema(QLatin1Char(','));
        MsgOpzione0 = QStringLiteral("None");
        MsgEmptyGas1 = QStringLiteral("Pressure");
        MsgMotore = QStringLiteral("Engine off?");
        TitoloApplicazione = QStringLiteral("Title");
        // These table calls run in every SetUp, so a test that changes TabTipoLambda or appends to
        // TabTipoInj starts the next test from what they build again.
        ImpostaDefaultConfigScale();
        ImpostaTabLevelGasTypeIniziale();
        IniziaLevelGasType();
        IniziaTipoInj();
        IniziaTipoLambda(MsgOpzione0);
        // Held values the tests count on: four cylinders give istanze 4, temperature 50 and delay
        // 90 select "50" and "70", and EmptyGas 1 is the held "Pressure".
        Blk3 = BloccoParametri3{};
        Blk3.Cilindri = 4;
        Blk3.Bobine = 4;
        Blk3.SwtchTemp = 50;
        Blk3.SwtchDelay = 90;
        Blk3.EmptyGas = 1;
        Blk5 = BloccoParametri5{};
        // Nothing queued and no countdown running, so NessunaScrittura holds before any choice.
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = RitardoScritturaBlk5 = 0;
        ModoInjRichiesta = 0;
        ModoInjTarget = -1;
        InjRichiesto = 0;
        // While this flag is true a choice does nothing, so it must start false.
        RiempimentoInCorso = false;
        p = std::make_unique<PaginaConfigurazione>();
        // Records the count instead of opening anything.
        p->IstanzaInj = [this](int n) { istanze = n; };
    }
    void TearDown() override { ImpostaDefaultConfigScale(); }

    // Nothing was chosen: both to-write copies equal their empty forms, neither countdown started
    // and no injector mode request is queued.
    void NessunaScrittura()
    {
        EXPECT_EQ(Blk3DaScrivere, DaScrivereVuoto3());
        EXPECT_EQ(Blk5DaScrivere, DaScrivereVuoto5());
        EXPECT_EQ(RitardoScritturaBlk3, 0.0);
        EXPECT_EQ(RitardoScritturaBlk5, 0.0);
        EXPECT_EQ(ModoInjRichiesta, 0);
    }
    // A scale settings file made of these lines.
    void File(const QStringList& righe)
    {
        // Lines joined with CRLF and stored as Latin-1 under the path the page reads.
        radice.write(QStringLiteral("LNG/ConfigScale.ini"), righe.join(QStringLiteral("\r\n")).toLatin1());
    }
};

TEST_F(Pagina, ListsOfTheShippedFileAndNoWriteFromFillingOrRefreshing)
{
    p->RiempiCmbSwtch();
    EXPECT_EQ(VociCombo(p->CmbSwtchRpm).size(), 15);
    EXPECT_EQ(VociCombo(p->CmbSwtchTemp).first(), QStringLiteral("20"));
    // Pressures and delays show in tenths with the comma set in SetUp.
    EXPECT_EQ(VociCombo(p->CmbSwtchBar).mid(0, 3), (QStringList{"0,1", "0,2", "0,3"}));
    EXPECT_EQ(VociCombo(p->CmbSwtchDelayPress).mid(9, 3), (QStringList{"1", "1,5", "2"}));
    EXPECT_EQ(VociCombo(p->CmbSwtchSeq).mid(0, 3), (QStringList{"0", "0,5", "1"}));
    EXPECT_EQ(VociCombo(p->CmbEmptyGas), (QStringList{"None", "Pressure"}));
    EXPECT_EQ(VociCombo(p->CmbSwtchCilindri), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(VociCombo(p->CmbTpyInj).size(), TabTipoInj.size());
    EXPECT_EQ(VociCombo(p->CmbSwtchLambdaType).size(), TabTipoLambda.size());
    // The delay threshold comes from the shipped file as a side effect of the fill.
    EXPECT_EQ(SogliaRitardoTempComm, QStringLiteral("40"));
    // A fill alone selects nothing in any box.
    for (QComboBox* c : p->findChildren<QComboBox*>())
        EXPECT_EQ(c->currentIndex(), -1) << c->objectName().toStdString();
    EXPECT_EQ(p->CmbSwtchDelay->count(), 0); // built from the temperature later
    EXPECT_TRUE(caselle.boxes.empty());

    // The display of the current values, a cylinder refresh and a second
    // fill (as a language switch does) choose nothing.
    p->AggiornaComboConfigurazione();
    p->CambiaCilindri();
    p->RiempiCmbSwtch();
    p->AggiornaComboConfigurazione();
    NessunaScrittura();
    EXPECT_EQ(istanze, 4);
    EXPECT_EQ(p->CmbSwtchTemp->currentText(), QStringLiteral("50"));
    // With 50 above the threshold of 40 the second delay list applies, and a held 90 falls past
    // its end at 70.
    EXPECT_EQ(p->CmbSwtchDelay->currentText(), QStringLiteral("70")); // kept through the refill
    EXPECT_FALSE(RiempimentoInCorso);
}

TEST_F(Pagina, RefillsGiveTheListsAndChoicesOfAFirstFillWhateverTheBoxesHeld)
{
    // Every box's items and choice after the page is filled and refreshed,
    // with the list of mapping bands beside them.
    auto bande = std::make_unique<QComboBox>();
    // Snapshot of every box as "name=items@index", the band box first, taken after a fill and a
    // cylinder refresh.
    auto stato = [&] {
        p->RiempiCmbSwtch();
        p->CambiaCilindri();
        RiempiCmbShoRpm(bande.get());
        QList<const QComboBox*> liste{bande.get()};
        for (const QComboBox* c : p->findChildren<QComboBox*>())
            liste << c;
        QStringList s;
        for (const QComboBox* c : liste)
            s << c->objectName() + QLatin1Char('=') + VociCombo(c).join(QLatin1Char('|')) + QLatin1Char('@') +
                     QString::number(c->currentIndex());
        return s;
    };
    // Kept so the shipped file can be written back later.
    const QByteArray spedito = radice.read(QStringLiteral("LNG/ConfigScale.ini"));
    const QStringList primo = stato();

    // Changes every list: an empty FORZA line, a short delay list, a threshold of 90 and twelve
    // pressures that read in tenths as 1 to 12.
    File({"[RPM DI COMM.]", "0|500", "[TEMP. DI COMM.]", "30|80", "[FORZA COMM.]", "", "[RITARDO TEMP. DI COMM.]",
          "7|8", "[SOGLIA RITARDO TEMP. DI COMM.]", "90", "[PRESSIONI DI FINE GAS]",
          "10|20|30|40|50|60|70|80|90|100|110|120", "x"});
    // Changes only the band box's index, not its items.
    Blk5.GiriMappaturaMin = 2500; // another band is chosen from the same list
    const QStringList altro = stato();
    EXPECT_NE(altro, primo);
    // Items the old fill left behind must be gone, not merged with the new ones.
    EXPECT_TRUE(altro.contains(QStringLiteral("CmbSwtchRpm=0|500@0"))) << altro.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(altro.contains(QStringLiteral("CmbSwtchForce=@-1")));
    // The held delay of 90 lies past 8, so the last item, index 1, is selected.
    EXPECT_TRUE(altro.contains(QStringLiteral("CmbSwtchDelay=7|8@1")));
    EXPECT_TRUE(altro.contains(QStringLiteral("CmbSwtchBar=1|2|3|4|5|6|7|8|9|10|11|12@0"))); // as many items as before

    // Back to the first file: the boxes as a first fill leaves them, and as
    // a new page and a new band list show them.
    radice.write(QStringLiteral("LNG/ConfigScale.ini"), spedito);
    // With the shipped file and band back, a refill must give the first snapshot exactly, and so
    // must a brand-new page and band box; a refill keeps nothing of what the boxes held.
    Blk5.GiriMappaturaMin = 0;
    EXPECT_EQ(stato(), primo);
    p = std::make_unique<PaginaConfigurazione>();
    bande = std::make_unique<QComboBox>();
    EXPECT_EQ(stato(), primo);
}

TEST_F(Pagina, ThePageShowsTheListsAndChoicesOfItsRules)
{
    // Each box holds the list the rules read from the file, and after the
    // display of the current blocks the item the rules choose for them.
    struct Caso {
        const char* nome;
        // The shipped file is used when this is empty.
        QStringList righe; // empty: the shipped file
        double temp, rpm, bar;
        uint8_t seq;
    };
    // The second case holds values outside its own lists: rpm 65535, temperature 60 and a sequence
    // of 200.
    const Caso casi[] = {
        {"shipped", {}, 50, 1100, 250, 20},
        {"own lists", {"[RPM DI COMM.]", "0|500", "[TEMP. DI COMM.]", "30|80", "[SEQUENZA COMMUTAZIONE]", "0|5|x",
                       "[SOGLIA RITARDO TEMP. DI COMM.]", "30", "[PRESSIONI DI FINE GAS]", "3|9", "x"},
         60, 65535, 700, 200},
    };
    for (const Caso& c : casi) {
        if (!c.righe.isEmpty())
            File(c.righe);
        Blk3.SwtchTemp = c.temp;
        Blk3.SwtchRpm = c.rpm;
        Blk3.SwtchBar = c.bar;
        Blk5.SwtchSeq = c.seq;
        p->RiempiCmbSwtch();
        p->CambiaCilindri();
        // The expected lists and choices come from the rule functions reading the same file, so
        // the page is checked against its rules rather than against fixed strings.
        const ListeConfigurazione l =
            LeggiListeConfigurazione(LeggiRigheConfigurazione(radice.path(QStringLiteral("LNG/ConfigScale.ini"))));
        const ScelteConfigurazione s = ScelteDaBlocchi(l, Blk3, Blk5);
        struct Box {
            QComboBox* c;
            const QStringList& voci;
            // No index is checked where the rules pick nothing.
            std::optional<int> scelta;
        };
        const Box boxes[] = {
            {p->CmbSwtchRpm, l.SwtchRpm, s.SwtchRpm},
            {p->CmbSwtchTemp, l.SwtchTemp, s.SwtchTemp},
            {p->CmbSwtchBar, l.SwtchBar, s.SwtchBar},
            {p->CmbSwtchDelayPress, l.SwtchDelayPress, s.SwtchDelayPress},
            {p->CmbEmptyGas, l.EmptyGas, s.EmptyGas},
            {p->CmbSwtchCilindri, l.SwtchCilindri, s.SwtchCilindri},
            {p->CmbSwtchBobine, l.SwtchBobine, s.SwtchBobine},
            {p->CmbSwtchForce, l.SwtchForce, s.SwtchForce},
            {p->CmbSwtchLambdaType, l.SwtchLambdaType, s.SwtchLambdaType},
            {p->CmbTpyInj, l.TpyInj, s.TpyInj},
            {p->CmbTpyGLS, l.TpyGLS, s.TpyGLS},
            {p->CmbSwtchSeq, l.SwtchSeq, s.SwtchSeq},
        };
        for (const Box& b : boxes) {
            EXPECT_EQ(VociCombo(b.c), b.voci) << c.nome << " " << b.c->objectName().toStdString();
            if (b.scelta) {
                EXPECT_EQ(b.c->currentIndex(), *b.scelta) << c.nome << " " << b.c->objectName().toStdString();
            }
        }
        // The delay box depends on the temperature box's text and the held delay, so it is checked
        // through VociRitardo rather than the table.
        const VociScelte ritardo = VociRitardo(p->CmbSwtchTemp->currentText(), Blk3.SwtchDelay);
        EXPECT_EQ(VociCombo(p->CmbSwtchDelay), ritardo.voci) << c.nome;
        EXPECT_EQ(p->CmbSwtchDelay->currentIndex(), ritardo.scelta) << c.nome;
    }
    // These two checks hold for the last case only: "0|5|x" stops at "x", and 5 reads as 0,5.
    EXPECT_EQ(VociCombo(p->CmbSwtchSeq), (QStringList{"0", "0,5"}));
    // At 40 per second, as 20 gives 0.5 s, a held 200 is 5 s.
    EXPECT_EQ(p->CmbSwtchSeq->currentIndex(), -1); // 5 s: no item reaches it
    EXPECT_EQ(p->CmbSwtchRpm->currentIndex(), 0); // "none" shows the first item

    QComboBox bande;
    // One more minimum than maximum; whatever the band rules do with the unmatched entry, the box
    // must follow BandeRpm, and the global index must equal the box's.
    SoglieMappingMin = {2200, 3000};
    SoglieMappingMax = {2700};
    Blk5.GiriMappaturaMin = 3100;
    RiempiCmbShoRpm(&bande);
    const VociScelte attese = BandeRpm(Blk5.GiriMappaturaMin);
    EXPECT_EQ(VociCombo(&bande), attese.voci);
    EXPECT_EQ(bande.currentIndex(), attese.scelta);
    EXPECT_EQ(IndiceSogliaMapping, attese.scelta);
}

TEST_F(Pagina, FileListsAndTheirEdges)
{
    // One file with an edge for each list: an empty value line, a repeated key, an empty item, a
    // bad item in mid-list, a non-number and a threshold key on the last line with no value line
    // after it.
    File({"[RPM DI COMM.]", "0|500|1000", "[TEMP. DI COMM.]", "", "[PRESSIONI DI FINE GAS]", "5|10|15",
          "[PRESSIONI DI FINE GAS]", "7", "[FORZA COMM.]", "1||2", "[SEQUENZA COMMUTAZIONE]", "0|5|x|10",
          "[RITARDO DI FINE GAS]", "3|a", "[SOGLIA RITARDO TEMP. DI COMM.]", "45"});
    p->RiempiCmbSwtch();
    EXPECT_EQ(VociCombo(p->CmbSwtchRpm), (QStringList{"0", "500", "1000"}));
    EXPECT_TRUE(VociCombo(p->CmbSwtchTemp).isEmpty());                               // empty value line
    EXPECT_EQ(VociCombo(p->CmbSwtchBar), (QStringList{"0,5", "1", "1,5"}));          // first key counts
    // An empty item stays as an empty entry and does not end the list.
    EXPECT_EQ(VociCombo(p->CmbSwtchForce), (QStringList{"1", "", "2"}));
    EXPECT_EQ(VociCombo(p->CmbSwtchSeq), (QStringList{"0", "0,5"}));                 // ends at the bad item
    EXPECT_EQ(VociCombo(p->CmbSwtchDelayPress), (QStringList{"0,3", "0"}));          // tenths; not a number is 0
    // The key on the last line gives the built-in value.
    EXPECT_EQ(SogliaRitardoTempComm, QStringLiteral("40"));
    // This file makes exactly one message box.
    EXPECT_EQ(caselle.boxes.size(), 1u);
}

TEST_F(Pagina, MissingFileKeepsTheFixedListsOnly)
{
    // With no file, the lists read from it stay empty here, while the fixed lists still fill.
    radice.remove(QStringLiteral("LNG/ConfigScale.ini"));
    // Preset so the check below shows the missing file leaves it as it was rather than setting the
    // built-in 40.
    SogliaRitardoTempComm = QStringLiteral("33");
    p->RiempiCmbSwtch();
    for (QComboBox* c : {p->CmbSwtchRpm, p->CmbSwtchTemp, p->CmbSwtchBar, p->CmbSwtchDelayPress, p->CmbSwtchForce,
                         p->CmbSwtchSeq})
        EXPECT_EQ(c->count(), 0) << c->objectName().toStdString();
    EXPECT_EQ(p->CmbSwtchCilindri->count(), 4);
    EXPECT_EQ(p->CmbEmptyGas->count(), 2);
    EXPECT_EQ(SogliaRitardoTempComm, QStringLiteral("33"));
    EXPECT_EQ(caselle.boxes.size(), 1u);
}

TEST_F(Pagina, LambdaListWithoutTheNoSensorSection)
{
    // Two rows only; the box still shows five items, the first from MsgOpzione0.
    TabTipoLambda = {TipoLambda{QStringLiteral("NULL"), 0, 0.001, {}}, TipoLambda{QStringLiteral("A"), 1, 0.002, {}}};
    p->RiempiCmbSwtch();
    EXPECT_EQ(VociCombo(p->CmbSwtchLambdaType),
              (QStringList{"None", "0..0,8", "0..5 Direct", "0..5 Inverted", "0,8..1,6"}));
    // An item beyond the table's rows is no choice; one within it is.
    Scegli(p->CmbSwtchLambdaType, QStringLiteral("0..5 Direct"));
    NessunaScrittura();
    const double k = K_Lambda;
    // Index 1 maps to row "A": its Id goes out and its constant becomes K_Lambda.
    Scegli(p->CmbSwtchLambdaType, QStringLiteral("0..0,8"));
    EXPECT_EQ(Blk3DaScrivere.LambdaType, 1);
    EXPECT_EQ(K_Lambda, 0.002);
    EXPECT_NE(k, K_Lambda);
}

TEST_F(Pagina, DelayListFollowsTheTemperature)
{
    p->RiempiCmbSwtch();
    struct Caso {
        const char* temp;
        double ritardo;
        const char* scelto;
    };
    // With the threshold of 40, temperature 40 uses the first list: 62 goes up to 65 and 200 past
    // its end to 120; at 45 the second list gives 70 for 90 and 20 for 20.
    const Caso casi[] = {{"40", 62, "65"}, {"40", 200, "120"}, {"45", 90, "70"}, {"45", 20, "20"}};
    for (const Caso& c : casi) {
        Blk3.SwtchDelay = c.ritardo;
        p->CmbSwtchTemp->setCurrentIndex(p->CmbSwtchTemp->findText(QLatin1String(c.temp)));
        // Rebuilding the delay list by code queues nothing, as checked after the loop.
        p->RiempiCmbSwtchDelay();
        EXPECT_EQ(p->CmbSwtchDelay->currentText(), QLatin1String(c.scelto)) << c.temp << " " << c.ritardo;
    }
    NessunaScrittura();

    // Choosing 45 with a current delay of 90 writes the last item of the
    // second list.
    Blk3.SwtchDelay = 90;
    // A picked temperature also writes the delay it selects and starts the Blk3 countdown at 1.0.
    Scegli(p->CmbSwtchTemp, QStringLiteral("45"));
    EXPECT_EQ(Blk3DaScrivere.SwtchTemp, 45);
    EXPECT_EQ(Blk3DaScrivere.SwtchDelay, 70);
    EXPECT_EQ(RitardoScritturaBlk3, 1.0);
}

TEST_F(Pagina, EachChoiceWritesItsField)
{
    // The ECU holds other values than those picked below.
    Blk5.SwtchSeq = 4;
    Blk3.EmptyGas = 0;
    p->RiempiCmbSwtch();
    struct Caso {
        QComboBox* lista;
        const char* voce;
        std::function<double()> campo;
        double atteso;
        double* ritardo;
    };
    const std::vector<Caso> casi = {
        {p->CmbSwtchRpm, "1200", [] { return Blk3DaScrivere.SwtchRpm; }, 1200, &RitardoScritturaBlk3},
        {p->CmbSwtchBar, "0,8", [] { return Blk3DaScrivere.SwtchBar; }, 800, &RitardoScritturaBlk3},
        {p->CmbSwtchDelayPress, "2,5", [] { return Blk3DaScrivere.SwtchDelayPress; }, 2.5, &RitardoScritturaBlk3},
        {p->CmbSwtchForce, "240", [] { return Blk3DaScrivere.SwtchForce; }, 240, &RitardoScritturaBlk3},
        {p->CmbSwtchBobine, "2", [] { return double(Blk3DaScrivere.Bobine); }, 2, &RitardoScritturaBlk3},
        {p->CmbSwtchSeq, "0,5", [] { return double(Blk5DaScrivere.SwtchSeq); }, 20, &RitardoScritturaBlk5},
        {p->CmbSwtchSeq, "6", [] { return double(Blk5DaScrivere.SwtchSeq); }, 240, &RitardoScritturaBlk5},
        {p->CmbSwtchSeq, "0", [] { return double(Blk5DaScrivere.SwtchSeq); }, 0, &RitardoScritturaBlk5},
        {p->CmbEmptyGas, "Pressure", [] { return double(Blk3DaScrivere.EmptyGas); }, 1, &RitardoScritturaBlk3},
    };
    for (const Caso& c : casi) {
        // Cleared per case so each check sees only that pick's field and countdown.
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = RitardoScritturaBlk5 = 0;
        Scegli(c.lista, QLatin1String(c.voce));
        EXPECT_EQ(c.campo(), c.atteso) << c.lista->objectName().toStdString() << " " << c.voce;
        EXPECT_EQ(*c.ritardo, 1.0) << c.lista->objectName().toStdString();
    }

    // A wheel turned over a list picks nothing.
    AzzeraRichiesteScrittura();
    RitardoScritturaBlk3 = RitardoScritturaBlk5 = 0;
    // Shown and focused so the wheel event reaches a live box; the delta of -120 is one notch
    // down.
    p->show();
    p->CmbSwtchForce->setFocus();
    const int prima = p->CmbSwtchForce->currentIndex();
    QWheelEvent rotella(QPointF(5, 5), p->CmbSwtchForce->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(p->CmbSwtchForce, &rotella);
    EXPECT_EQ(p->CmbSwtchForce->currentIndex(), prima);
    NessunaScrittura();

    // While code fills the page a choice does nothing.
    AzzeraRichiesteScrittura();
    RitardoScritturaBlk3 = RitardoScritturaBlk5 = 0;
    // Marks a code fill in progress; the handler must ignore the activated signal.
    RiempimentoInCorso = true;
    Scegli(p->CmbSwtchRpm, QStringLiteral("400"));
    RiempimentoInCorso = false;
    NessunaScrittura();
}

// A pick of the value the ECU holds writes nothing (and asks nothing); picked
// after another value that is still on its way, it takes that one back, and
// once nothing of the block is left to write, the block's countdown and write
// flag too. (What another pick wrote besides its own field, the thresholds of
// a sensor type, the times of an injector type, the modes of a cylinder
// count, stays: other windows write those fields as well.)
TEST_F(Pagina, APickOfWhatTheEcuHoldsWritesNothing)
{
    // The held and other items below use index 1 of each table.
    ASSERT_GE(TabTipoInj.size(), 2);
    ASSERT_GE(TabLevelGasType.size(), 2);
    ASSERT_GE(TabTipoLambda.size(), 2);
    Blk3.SwtchRpm = 1200;
    Blk3.SwtchBar = 800;
    Blk3.SwtchDelayPress = 2.5;
    Blk3.SwtchForce = 240;
    Blk3.TpyInj = uint8_t(TabTipoInj[0].Id);
    Blk3.TpyGLS = uint8_t(TabLevelGasType[1].Id);
    Blk3.LambdaType = int16_t(TabTipoLambda[1].Id);
    // Each held value matches an item of its box, so picking that item picks what the ECU holds.
    Blk5.SwtchSeq = 20; // 0.5 s
    p->RiempiCmbSwtch();
    struct Caso {
        QComboBox* lista;
        QString tenuta, altra; // the item of the value held, and another
        std::function<bool()> ritirato; // the list's own field holds no edit
        // False where the other pick also writes linked fields, which stay as the comment above
        // says.
        bool soloCampo;                 // the other pick wrote nothing else
    };
    const std::vector<Caso> casi = {
        {p->CmbSwtchRpm, "1200", "400", [] { return Blk3DaScrivere.SwtchRpm == NessunaModificaDouble; }, true},
        {p->CmbSwtchTemp, "50", "40",
         [] { return Blk3DaScrivere.SwtchTemp == NessunaModificaDouble && Blk3DaScrivere.SwtchDelay == NessunaModificaDouble; },
         true},
        {p->CmbSwtchBar, "0,8", "1", [] { return Blk3DaScrivere.SwtchBar == NessunaModificaDouble; }, true},
        {p->CmbSwtchDelayPress, "2,5", "2", [] { return Blk3DaScrivere.SwtchDelayPress == NessunaModificaDouble; }, true},
        {p->CmbSwtchForce, "240", "120", [] { return Blk3DaScrivere.SwtchForce == NessunaModificaDouble; }, true},
        {p->CmbSwtchBobine, "4", "2", [] { return Blk3DaScrivere.Bobine == NessunaModificaInteger; }, true},
        {p->CmbSwtchCilindri, "4", "2", [] { return Blk3DaScrivere.Cilindri == NessunaModificaInteger; }, false},
        {p->CmbEmptyGas, "Pressure", "None", [] { return Blk3DaScrivere.EmptyGas == NessunaModificaInteger; }, false},
        {p->CmbSwtchLambdaType, p->CmbSwtchLambdaType->itemText(1), p->CmbSwtchLambdaType->itemText(0),
         [] { return Blk3DaScrivere.LambdaType == NessunaModificaInteger; }, true},
        {p->CmbTpyGLS, p->CmbTpyGLS->itemText(1), p->CmbTpyGLS->itemText(0),
         [] { return Blk3DaScrivere.TpyGLS == NessunaModificaByte; }, false},
        {p->CmbTpyInj, TabTipoInj[0].Nome, TabTipoInj[1].Nome, [] { return Blk3DaScrivere.TpyInj == NessunaModificaByte; },
         false},
        {p->CmbSwtchSeq, "0,5", "6", [] { return Blk5DaScrivere.SwtchSeq == NessunaModificaByte; }, true},
    };
    // One Yes for each box, enough for any pick that asks first, like the injector type.
    caselle.answers.assign(casi.size(), MsgResult::Yes);
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.lista->objectName().toStdString());
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = RitardoScritturaBlk5 = 0;
        ModoInjRichiesta = 0;
        caselle.boxes.clear();
        // The held value: no write, no countdown, no question.
        Scegli(c.lista, c.tenuta);
        NessunaScrittura();
        EXPECT_TRUE(caselle.boxes.empty());
        // Another value, then the one held again.
        Scegli(c.lista, c.altra);
        EXPECT_FALSE(c.ritirato());
        // A cylinder pick queues an injector mode request; cleared so the later check does not see
        // it.
        ModoInjRichiesta = 0;
        // Its countdown ran out meanwhile.
        const bool blocco5 = c.lista == p->CmbSwtchSeq;
        (blocco5 ? RichiestaScritturaBlk5 : RichiestaScritturaBlk3) = true;
        Scegli(c.lista, c.tenuta);
        EXPECT_TRUE(c.ritirato());
        // Only when the other pick wrote this field alone must the whole block be clear and the
        // write flags dropped.
        if (c.soloCampo) {
            NessunaScrittura();
            EXPECT_FALSE(RichiestaScritturaBlk3 || RichiestaScritturaBlk5);
        }
        RichiestaScritturaBlk3 = RichiestaScritturaBlk5 = false;
    }
}

TEST_F(Pagina, EndOfGasFuelAndSensorType)
{
    p->RiempiCmbSwtch();
    // "None" clears the end-of-gas setting, writes 0 to the seventh level threshold and disables
    // the pressure and delay boxes.
    Scegli(p->CmbEmptyGas, QStringLiteral("None"));
    EXPECT_EQ(Blk3DaScrivere.EmptyGas, 0);
    EXPECT_EQ(Blk3DaScrivere.SoglieLivello[6], 0);
    EXPECT_FALSE(p->CmbSwtchBar->isEnabled());
    EXPECT_FALSE(p->CmbSwtchDelayPress->isEnabled());

    p->OptTypFuel[1]->click();
    EXPECT_EQ(Blk3DaScrivere.TypFuel, 1);
    // Back to the fuel the ECU holds: nothing of it goes out.
    p->OptTypFuel[0]->click();
    EXPECT_EQ(Blk3DaScrivere.TypFuel, NessunaModificaByte);
    Blk3.TypFuel = 1;
    // With a held 1, the same click now differs and writes 0.
    p->OptTypFuel[0]->click();
    EXPECT_EQ(Blk3DaScrivere.TypFuel, 0);

    ASSERT_GE(TabLevelGasType.size(), 2);
    const LevelGasType& t = TabLevelGasType[1];
    // Picking a gauge type writes its Id and copies its first six thresholds.
    p->CmbTpyGLS->setCurrentIndex(1);
    emit p->CmbTpyGLS->activated(1);
    EXPECT_EQ(Blk3DaScrivere.TpyGLS, t.Id);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Blk3DaScrivere.SoglieLivello[size_t(i)], t.Soglie[size_t(i)]);
}

TEST_F(Pagina, CylinderChoiceQueuesTheInjectorModes)
{
    p->RiempiCmbSwtch();
    // Two cylinders: the first two modes are marked 255 and the rest 0, and the write waits on the
    // injector mode request (2) instead of the countdown.
    Scegli(p->CmbSwtchCilindri, QStringLiteral("2"));
    EXPECT_EQ(Blk3DaScrivere.Cilindri, 2);
    EXPECT_EQ(Blk3DaScrivere.ModoInj, (std::array<uint8_t, 8>{255, 255, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(RitardoScritturaBlk3, 0.0);
    EXPECT_EQ(ModoInjRichiesta, 2);
    EXPECT_EQ(InjRichiesto, 2);
    EXPECT_EQ(ModoInjTarget, 3);
}

TEST_F(Pagina, InjectorTypeAsksFirst)
{
    p->RiempiCmbSwtch();
    ASSERT_GE(TabTipoInj.size(), 2);
    Blk3.TpyInj = uint8_t(TabTipoInj[0].Id);
    p->AggiornaComboConfigurazione();

    // The first question is answered No.
    caselle.answers = {MsgResult::No};
    Scegli(p->CmbTpyInj, TabTipoInj[1].Nome);
    ASSERT_EQ(caselle.boxes.size(), 1u);
    // The title is TitoloApplicazione from SetUp with a fixed suffix.
    EXPECT_EQ(caselle.boxes[0].title, QStringLiteral("Title -  Rel. #2.03 (20090714)"));
    EXPECT_EQ(caselle.boxes[0].buttons, MsgButtons::YesNo);
    // After No the box goes back to the held type and nothing is queued.
    EXPECT_EQ(p->CmbTpyInj->currentIndex(), 0);
    NessunaScrittura();

    caselle.answers = {MsgResult::Yes};
    Scegli(p->CmbTpyInj, TabTipoInj[1].Nome);
    EXPECT_EQ(Blk3DaScrivere.TpyInj, TabTipoInj[1].Id);
    EXPECT_EQ(Blk3DaScrivere.InjTempo1, TabTipoInj[1].Tempo1);
    EXPECT_EQ(Blk3DaScrivere.InjTempo3, TabTipoInj[1].Tempo3);
    // After Yes the row's Id and times are written and the countdown starts.
    EXPECT_EQ(RitardoScritturaBlk3, 1.0);

    // A row without a name asks nothing.
    TabTipoInj.append(TipoInj{});
    p->RiempiCmbSwtch();
    const size_t prima = caselle.boxes.size();
    p->CmbTpyInj->setCurrentIndex(p->CmbTpyInj->count() - 1);
    emit p->CmbTpyInj->activated(p->CmbTpyInj->count() - 1);
    EXPECT_EQ(caselle.boxes.size(), prima);
}

TEST_F(Pagina, CurrentValuesAreSelected)
{
    p->RiempiCmbSwtch();
    Blk3.SwtchRpm = 1100;
    // 250 lies between 0,2 and 0,3, and the item above is taken.
    Blk3.SwtchBar = 250; // not a list value: the next one up
    Blk3.SwtchDelayPress = 12 * 0.025; // 0.3 after the ECU's scale
    // Six cylinders has no item in a list of 1 to 4, so nothing is selected; fuel 2 likewise
    // checks neither radio button.
    Blk3.Cilindri = 6;
    Blk3.TypFuel = 2;
    Blk5.SwtchSeq = 20;
    p->AggiornaComboConfigurazione();
    EXPECT_EQ(p->CmbSwtchRpm->currentText(), QStringLiteral("1200"));
    EXPECT_EQ(p->CmbSwtchBar->currentText(), QStringLiteral("0,3"));
    EXPECT_EQ(p->CmbSwtchDelayPress->currentText(), QStringLiteral("0,3"));
    EXPECT_EQ(p->CmbSwtchCilindri->currentIndex(), -1);
    EXPECT_FALSE(p->OptTypFuel[0]->isChecked());
    EXPECT_FALSE(p->OptTypFuel[1]->isChecked());
    EXPECT_EQ(p->CmbSwtchSeq->currentText(), QStringLiteral("0,5"));
    NessunaScrittura();
}

TEST_F(Pagina, InjectorConsistencyCheck)
{
    ASSERT_FALSE(TabTipoInj.isEmpty());
    const TipoInj& t = TabTipoInj[0];
    Blk3.TpyInj = uint8_t(t.Id);
    Blk3.InjTempo1 = t.Tempo1;
    Blk3.InjTempo2 = t.Tempo2;
    Blk3.InjTempo3 = t.Tempo3;
    // Four cylinders but five modes set; times match the table.
    Blk3.ModoInj = {3, 3, 3, 3, 3, 0, 0, 0};
    p->AbilitaIniettoriCilindri();
    // Against the held modes, 255 marks entries left as held; only the fifth, past the four
    // cylinders, is written as 0.
    EXPECT_EQ(Blk3DaScrivere.ModoInj, (std::array<uint8_t, 8>{255, 255, 255, 255, 0, 255, 255, 255}));
    EXPECT_EQ(RitardoScritturaBlk3, 1.0);

    AzzeraRichiesteScrittura();
    RitardoScritturaBlk3 = 0;
    // The first cylinder's mode of 0 is written as 1, and a time that differs from the type's row
    // is written back to the row's value.
    Blk3.ModoInj = {0, 3, 3, 3, 0, 0, 0, 0};
    Blk3.InjTempo2 = t.Tempo2 + 1;
    p->AbilitaIniettoriCilindri();
    EXPECT_EQ(Blk3DaScrivere.ModoInj[0], 1);
    EXPECT_EQ(Blk3DaScrivere.InjTempo2, t.Tempo2);

    AzzeraRichiesteScrittura();
    RitardoScritturaBlk3 = 0;
    // Modes and times agree with the cylinders and the type, so nothing is queued.
    Blk3.ModoInj = {3, 3, 3, 3, 0, 0, 0, 0};
    Blk3.InjTempo2 = t.Tempo2;
    p->AbilitaIniettoriCilindri();
    NessunaScrittura();
}

TEST_F(Pagina, RpmBandOfTheMapPage)
{
    QComboBox bande;
    SoglieMappingMin = {2200, 3000};
    SoglieMappingMax = {2700, 3500};
    Blk5.GiriMappaturaMin = 3100;
    RiempiCmbShoRpm(&bande);
    // Each item pairs a minimum with the maximum at the same index.
    EXPECT_EQ(VociCombo(&bande), (QStringList{"2200 - 2700", "3000 - 3500"}));
    // 3100 lies in the second band, 3000 to 3500.
    EXPECT_EQ(bande.currentIndex(), 1);
    Blk5.GiriMappaturaMin = 2000;
    RiempiCmbShoRpm(&bande);
    // 2000 is below every band: no item, and the global index follows the box.
    EXPECT_EQ(bande.currentIndex(), -1);
    EXPECT_EQ(IndiceSogliaMapping, -1);
    EXPECT_FALSE(RiempimentoInCorso);
}

} // namespace
