// The live values panel: formats of the values, the lambda bar, the gas
// level gauge and the lamps, from the records alone.

#include "core/Records.h"
#include "core/TypeTables.h"
#include "mainwindow/PannelloValori.h"
#include "service/UCtrlBar.h"
#include "util/GlobFunct.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "support/GuiApp.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace {

// Each test builds a fresh panel after resetting the global records it reads, so no value or blink
// phase carries over from an earlier test.
struct Pannello : ::testing::Test {
    QWidget principale;
    QWidget genitore;
    QCheckBox autoTuning;
    // Declared after the widgets, so it is destroyed first, before its parents and the checkbox it
    // points to.
    std::unique_ptr<PannelloValori> p;

    // Runs once for the suite, before any fixture constructs a widget.
    static void SetUpTestSuite() { guiApp(); }
    void SetUp() override
    {
        // Every expected text below uses a comma as the decimal separator, which this global sets.
        SeparatoreDecimale = QStringLiteral(",");
        DatiRT = DatiRealTime{};
        Blk2 = BloccoParametri2{};
        Blk3 = BloccoParametri3{};
        // With EmptyGas at 0 the pressure boxes show dashes instead of numbers, so 1 lets the
        // numbers through.
        Blk3.EmptyGas = 1;
        // Clears the running rpm average, so the first reading is averaged against 0.
        GiriMedi = 0;
        p = std::make_unique<PannelloValori>(&principale, &genitore);
        // Lets VacuumFollowsTheAcquisitionSwitch watch this checkbox being enabled and disabled by
        // VisualizzaPressione.
        p->ChkAbilAcqVacum = &autoTuning;
    }
    // The gauge as four flags, segment 0 first.
    std::vector<bool> Livello() const
    {
        std::vector<bool> v;
        for (SegmentoLivello* f : p->ShpGasLev)
            v.push_back(f->Acceso());
        return v;
    }
};

TEST_F(Pannello, EngineSpeedIsAveragedAndZeroPadded)
{
    DatiRT.Key = 1;
    DatiRT.Giri = 800;
    // Each run halves the gap to the reading: (0+800)/2 = 400, (400+800)/2 = 600, (600+800)/2 =
    // 700, and both boxes get the same four-digit text.
    for (const char* atteso : {"0400", "0600", "0700"}) {
        p->VisualizzaRpm();
        EXPECT_EQ(p->TxtRpm[0]->text(), QLatin1String(atteso));
        EXPECT_EQ(p->TxtRpm[1]->text(), QLatin1String(atteso));
    }
    // Key off shows 0000 and the average starts again.
    DatiRT.Key = 0;
    p->VisualizzaRpm();
    EXPECT_EQ(p->TxtRpm[0]->text(), QStringLiteral("0000"));
    DatiRT.Key = 1;
    DatiRT.Giri = 801;
    p->VisualizzaRpm();
    EXPECT_EQ(p->TxtRpm[0]->text(), QStringLiteral("0400")); // 400.5 rounds to even
    // Five digits show their last four.
    GiriMedi = 12345;
    // With the average already at 12345, (12345+12345)/2 stays 12345, so averaging does not blur
    // the case.
    DatiRT.Giri = 12345;
    p->VisualizzaRpm();
    EXPECT_EQ(p->TxtRpm[0]->text(), QStringLiteral("2345"));
}

TEST_F(Pannello, ValuesInTheirFormats)
{
    struct Caso {
        double pressione;
        double tensione;
        const char* pressioneTesto;
        const char* tensioneTesto;
    };
    // Pressure is shown divided by 1000 with three decimals (5 → 0,005, 1250 → 1,250, 0.005 →
    // 0,000). Voltage keeps one decimal by dropping the rest rather than rounding: 13.99 → 13,9
    // and 0.95 → 0,0.
    const Caso casi[] = {
        {0, 0.95, "0,000", "0,0"},
        {5, 12.34, "0,005", "12,3"},
        {1250, 1.0, "1,250", "1,0"},
        {0.005, 13.99, "0,000", "13,9"},
    };
    for (const Caso& c : casi) {
        DatiRT.PressVap = c.pressione;
        DatiRT.Supply = c.tensione;
        p->VisualizzaPressione();
        p->VisualizzaTensione();
        EXPECT_EQ(p->TxtPressure[0]->text(), QLatin1String(c.pressioneTesto));
        EXPECT_EQ(p->TxtPressure[1]->text(), QLatin1String(c.pressioneTesto));
        EXPECT_EQ(p->TxtSupply->text(), QLatin1String(c.tensioneTesto));
    }
    // EmptyGas at 0 replaces both pressure texts with dashes, whatever PressVap holds.
    Blk3.EmptyGas = 0;
    p->VisualizzaPressione();
    EXPECT_EQ(p->TxtPressure[0]->text(), QStringLiteral("- - -"));
    EXPECT_EQ(p->TxtPressure[1]->text(), QStringLiteral("- - -"));

    // Temperatures appear as plain integers, sign included.
    DatiRT.TempVap = -5;
    DatiRT.TempGas = 104;
    p->VisualizzaTemperature();
    EXPECT_EQ(p->TxtTmpVap[0]->text(), QStringLiteral("-5"));
    EXPECT_EQ(p->TxtTmpVap[1]->text(), QStringLiteral("-5"));
    EXPECT_EQ(p->TxtTmpGas[1]->text(), QStringLiteral("104"));
}

// The acquisition flag in block 2 decides, not the checkbox's checked state. At 0 the vacuum box
// and the pressure caption hide and the checkbox is disabled even though it is checked. At 1 the
// box returns and the checkbox is enabled.
TEST_F(Pannello, VacuumFollowsTheAcquisitionSwitch)
{
    autoTuning.setChecked(true);
    DatiRT.Vacuum = 640;
    Blk2.AbilAcqVacum = 0;
    p->VisualizzaPressione();
    EXPECT_TRUE(p->TxtVacuum->isHidden());
    EXPECT_TRUE(p->LblCalPres->isHidden());
    EXPECT_FALSE(autoTuning.isEnabled());

    Blk2.AbilAcqVacum = 1;
    p->VisualizzaPressione();
    EXPECT_FALSE(p->TxtVacuum->isHidden());
    EXPECT_TRUE(autoTuning.isEnabled());
    // Vacuum uses the pressure scale: 640 → 0,640.
    EXPECT_EQ(p->TxtVacuum->text(), QStringLiteral("0,640"));
}

TEST_F(Pannello, LambdaBarPositionAndColour)
{
    // Two 11-point curves: type 1 rises from 0 to 1 in steps of 0.1 and type 2 falls from 1 to 0.
    // The table's first entry has type 0, the no-sensor case.
    TipoLambda salita{QStringLiteral("rising"), 1, 0.001, {}};
    TipoLambda discesa{QStringLiteral("falling"), 2, 0.001, {}};
    for (int i = 0; i <= 10; ++i) {
        salita.Valori[size_t(i)] = float(i / 10.0);
        discesa.Valori[size_t(i)] = float(1.0 - i / 10.0);
    }
    TabTipoLambda = {TipoLambda{QStringLiteral("none"), 0, 0.001, {}}, salita, discesa};

    struct Caso {
        int tipo;
        double lambda;
        int posizione;
        quint32 colore;
    };
    // In these rows the lit segment is the step of the curve the lambda falls in. For type 1, 0.45
    // lies between 0.4 (index 4) and 0.5, so segment 4, and 1.2 is past the end, so the last
    // segment, 9. For type 2, 0.55 lies between 0.6 (index 4) and 0.5, so segment 4, and 0.0 sits
    // at the far end, 9.
    const Caso casi[] = {
        {1, 0.45, 4, 0x00FF00}, {1, 0.55, 5, 0x0000FF}, {1, 1.2, 9, 0x0000FF}, {1, 0.05, 0, 0x00FF00},
        {2, 0.55, 4, 0x00FF00}, {2, 0.95, 0, 0x00FF00}, {2, 0.0, 9, 0x0000FF},
        // A type the table does not hold: position 0, in red.
        {7, 0.45, 0, 0x0000FF},
    };
    p->BarLambda->resize(2940 / 15, 20);
    p->BarLambda->Configura(10, 0, 1, 0, 0xFF00, 2);
    for (const Caso& c : casi) {
        Blk3.LambdaType = int16_t(c.tipo);
        DatiRT.Lambda = c.lambda;
        p->VisualizzaLambda();
        for (int s = 0; s < p->BarLambda->NumeroSegmenti(); ++s)
            EXPECT_EQ(p->BarLambda->SegmentoAcceso(s), s == c.posizione)
                << "type " << c.tipo << " lambda " << c.lambda << " segment " << s;
        // Across these rows segments 0 to 4 come with 0x00FF00 and 5 to 9 with 0x0000FF. The
        // unknown type 7 is the exception: segment 0 with 0x0000FF.
        EXPECT_EQ(p->BarLambda->ForeColor(), c.colore) << "type " << c.tipo << " lambda " << c.lambda;
    }
    // The last row left type 7 and 0.45, and the box still prints the value with three decimals
    // although the type is not in the table.
    EXPECT_EQ(p->TxtLambda[1]->text(), QStringLiteral("0,450"));

    // No sensor: the whole lambda group goes.
    Blk3.LambdaType = 0;
    p->VisualizzaLambda();
    for (QWidget* w : std::initializer_list<QWidget*>{p->TxtLambda[0], p->TxtLambda[1], p->BarLambda,
                                                      p->LblParLambda, p->LblCalLambda, p->LblLambdaLean})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    // Type 1 after type 0 must bring the bar back, so the hiding is not one-way.
    Blk3.LambdaType = 1;
    p->VisualizzaLambda();
    EXPECT_FALSE(p->BarLambda->isHidden());
}

TEST_F(Pannello, LevelGaugeBlinksAndFollowsTheSensor)
{
    // Slow blink: runs 1, 3, 5 act.
    DatiRT.LivelloGas = 255;
    // Level 255 switches segment 0 every second run (on, on, off, off), so after four runs the
    // whole gauge is dark.
    std::vector<bool> fasi;
    for (int k = 0; k < 4; ++k) {
        p->VisualizzaLivelloGas();
        fasi.push_back(p->ShpGasLev[0]->Acceso());
    }
    EXPECT_EQ(fasi, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(Livello(), (std::vector<bool>{false, false, false, false}));

    // Fast blink: every run, the panel's shape with it.
    DatiRT.LivelloGas = 3855;
    p->VisualizzaLivelloGas();
    EXPECT_EQ(Livello(), (std::vector<bool>{true, true, true, true}));
    // The fill is captured after one run, so the next run must flip it along with the segments.
    const bool opaco = p->ShpCalComm->autoFillBackground();
    p->VisualizzaLivelloGas();
    EXPECT_EQ(Livello(), (std::vector<bool>{false, false, false, false}));
    EXPECT_NE(p->ShpCalComm->autoFillBackground(), opaco);

    // From the reading: thresholds 1..4 of the current block 3.
    LevelGasType normale;
    normale.Id = 5;
    LevelGasType invertito;
    invertito.Id = 6;
    invertito.Invertito = 1;
    TabLevelGasType = {normale, invertito};
    Blk3.SoglieLivello = {0, 100, 200, 300, 400, 500, 0};
    Blk3.TpyGLS = 5;
    // 65535 makes the gauge follow LivelloSens against thresholds 100, 200, 300 and 400 (entries 1
    // to 4). A reading of 250 passes the first two, so segments 0 and 1 light. The sensor entry is
    // the one whose Id equals TpyGLS.
    DatiRT.LivelloGas = 65535;
    DatiRT.LivelloSens = 250;
    p->VisualizzaLivelloGas();
    EXPECT_EQ(Livello(), (std::vector<bool>{true, true, false, false}));
    EXPECT_FALSE(p->ShpCalComm->autoFillBackground());
    // On the lowest threshold segment 0 blinks.
    DatiRT.LivelloSens = 100;
    // A reading equal to the lowest threshold blinks segment 0: off on this run, on the next.
    p->VisualizzaLivelloGas();
    EXPECT_EQ(Livello(), (std::vector<bool>{false, false, false, false}));
    p->VisualizzaLivelloGas();
    EXPECT_EQ(Livello(), (std::vector<bool>{true, false, false, false}));

    // The inverted entry gives the same two segments for 250 here.
    Blk3.TpyGLS = 6;
    DatiRT.LivelloSens = 250;
    p->VisualizzaLivelloGas();
    EXPECT_EQ(Livello(), (std::vector<bool>{true, true, false, false}));

    // Level 0 empties the gauge.
    DatiRT.LivelloGas = 0;
    p->VisualizzaLivelloGas();
    EXPECT_EQ(Livello(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(Pannello, FuelCaptionHighlightAndUnknownSensor)
{
    // StatoAlim 3 highlights the LblCalInjTg caption and not LblCalInjTp, even with the level at
    // 0.
    Blk2.StatoAlim = 3;
    DatiRT.LivelloGas = 0;
    p->VisualizzaLivelloGas();
    EXPECT_TRUE(p->LblCalInjTg->autoFillBackground());
    EXPECT_FALSE(p->LblCalInjTp->autoFillBackground());

    // A sensor type not in the table leaves gauge and captions alone.
    TabLevelGasType = {LevelGasType{}};
    Blk3.TpyGLS = 9;
    Blk2.StatoAlim = 0;
    DatiRT.LivelloGas = 65535;
    // The caption keeps its highlight although StatoAlim is now 0, so the captions are not
    // refreshed when the sensor type is not found.
    p->VisualizzaLivelloGas();
    EXPECT_TRUE(p->LblCalInjTg->autoFillBackground());
}

TEST_F(Pannello, LampsChangeOnlyOnTheirTransitions)
{
    // Lamp states in order: key, EV 1, EV 2, fuel, ECU.
    auto accese = [this] {
        return std::vector<bool>{PannelloValori::LampadaAccesa(p->CkbKey), PannelloValori::LampadaAccesa(p->CkbeV_01),
                                 PannelloValori::LampadaAccesa(p->CkbeV_02),
                                 PannelloValori::LampadaAccesa(p->CkbStatoAlim),
                                 PannelloValori::LampadaAccesa(p->CkbStatoEcu)};
    };
    // RUN, key on, EV 1 on, gas.
    DatiRT.Key = 1;
    DatiRT.EV1 = 1;
    Blk2.StatoAlim = 3;
    Blk2.StatoEcu = 0;
    p->AggiornaIndicatoriStato();
    EXPECT_EQ(accese(), (std::vector<bool>{true, true, false, true, true}));
    EXPECT_EQ(p->CkbStatoAlim->text(), QStringLiteral("GAS"));
    EXPECT_EQ(p->CkbStatoEcu->text(), QStringLiteral("RUN"));
    // While the key lamp is lit, its coloreVb property carries the system button-shadow colour.
    EXPECT_EQ(p->CkbKey->property("coloreVb").toUInt(), ColoreSistemaOmbraPulsante);

    // Unexpected states leave the lamps as they are.
    DatiRT.Key = 7;
    Blk2.StatoAlim = 1;
    Blk2.StatoEcu = 2;
    p->AggiornaIndicatoriStato();
    EXPECT_EQ(accese(), (std::vector<bool>{true, true, false, true, true}));

    // These are the off values: BNZ and SLV, with the key colour back to the button face. EV 1
    // stays lit because DatiRT.EV1 is still 1.
    DatiRT.Key = 0;
    Blk2.StatoAlim = 0;
    Blk2.StatoEcu = 1;
    p->AggiornaIndicatoriStato();
    EXPECT_EQ(accese(), (std::vector<bool>{false, true, false, false, false}));
    EXPECT_EQ(p->CkbStatoAlim->text(), QStringLiteral("BNZ"));
    EXPECT_EQ(p->CkbStatoEcu->text(), QStringLiteral("SLV"));
    EXPECT_EQ(p->CkbKey->property("coloreVb").toUInt(), ColoreSistemaFacciaPulsante);

    // The user cannot toggle a lamp.
    principale.show();
    // The window is shown so that the simulated click and Space press reach the lamp.
    QTest::mouseClick(p->CkbeV_01, Qt::LeftButton);
    QTest::keyClick(p->CkbeV_01, Qt::Key_Space);
    EXPECT_TRUE(PannelloValori::LampadaAccesa(p->CkbeV_01));
}

TEST_F(Pannello, LampColoursAfterOnOffOnInEveryTheme)
{
    // The colour as drawn inside the border: button shadow when on, button
    // face when off, in the light default theme and in a dark one.
    auto sfondo = [this] { return p->CkbKey->grab().toImage().pixelColor(4, 4); };
    // The application palette is process-wide, so it is kept here and restored at the end for the
    // tests that follow.
    const QPalette chiaro = QApplication::palette();
    QPalette scuro = chiaro;
    scuro.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    scuro.setColor(QPalette::Dark, QColor(0x12, 0x12, 0x12));
    scuro.setColor(QPalette::ButtonText, Qt::white);
    for (const QPalette& tema : {chiaro, scuro}) {
        QApplication::setPalette(tema);
        // On, off, on, off checks that every transition repaints, not only the first one, and that
        // the stylesheet picks up the current theme's button-text colour each time.
        for (int key : {1, 0, 1, 0}) {
            DatiRT.Key = uint8_t(key);
            p->AggiornaIndicatoriStato();
            EXPECT_EQ(sfondo().rgb(), tema.color(key ? QPalette::Dark : QPalette::Button).rgb()) << key;
            EXPECT_TRUE(p->CkbKey->styleSheet().contains(tema.color(QPalette::ButtonText).name()));
        }
    }
    QApplication::setPalette(chiaro);
}

TEST_F(Pannello, StaleDataAreGreyedAndLitLampsDrawnOffUntilFreshDataCome)
{
    DatiRT.Key = 1;
    DatiRT.Giri = 900;
    p->AggiornaIndicatoriStato();
    p->VisualizzaRpm();
    const QPalette tema = QApplication::palette();
    auto sfondo = [this] { return p->CkbKey->grab().toImage().pixelColor(4, 4).rgb(); };
    // Baseline: a live, lit lamp is drawn in the Dark colour.
    ASSERT_EQ(sfondo(), tema.color(QPalette::Dark).rgb());

    // Stale data disables the value boxes, the bar, a gauge segment and the key lamp.
    p->SegnaDatiVecchi(true);
    for (QWidget* w : std::initializer_list<QWidget*>{p->TxtRpm[0], p->TxtRpm[1], p->TxtLambda[0], p->TxtSupply,
                                                      p->BarLambda, p->ShpGasLev[0], p->CkbKey})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(sfondo(), tema.color(QPalette::Button).rgb()); // lit, but not live: drawn off
    // The refreshes go on underneath without making the values live again.
    p->AggiornaIndicatoriStato();
    p->VisualizzaRpm();
    EXPECT_FALSE(p->TxtRpm[0]->isEnabled());

    // Clearing the flag re-enables them, and the lit lamp shows Dark again without another
    // refresh.
    p->SegnaDatiVecchi(false);
    EXPECT_TRUE(p->TxtRpm[0]->isEnabled());
    EXPECT_TRUE(p->CkbKey->isEnabled());
    EXPECT_EQ(sfondo(), tema.color(QPalette::Dark).rgb());
}

TEST_F(Pannello, LongCaptionsAreNotClipped)
{
    p->LblCalInjTp->setText(QStringLiteral("Tempo benzina"));
    p->LblCalTempGas->setText(QStringLiteral("Temp. riduttore"));
    p->LblCalRpm->setText(QStringLiteral("R.P.M."));
    p->FrmParametri->resize(640, 85);
    // For each size, every caption must be at least as wide as its text and centred on its value
    // box within 3 pixels.
    for (int finestra : {9600, 15360}) { // small and large fonts
        p->DisponiPannelloParametri(finestra);
        const std::array<std::pair<QLabel*, CasellaValore*>, 3> coppie{
            {{p->LblCalInjTp, p->TxtInjTimePet[1]}, {p->LblCalTempGas, p->TxtTmpGas[1]}, {p->LblCalRpm, p->TxtRpm[1]}}};
        for (auto [l, box] : coppie) {
            const int testo = QFontMetrics(l->font()).horizontalAdvance(l->text());
            EXPECT_GE(l->width(), testo) << l->text().toStdString() << " " << finestra;
            EXPECT_NEAR(l->geometry().center().x(), box->geometry().center().x(), 3) << l->text().toStdString();
        }
    }
}

TEST_F(Pannello, ParametersRowFollowsThePanelWidth)
{
    // An 800 by 85 frame, written as 12000 and 1275 divided by 15 to match the formulas below.
    p->FrmParametri->resize(12000 / 15, 1275 / 15);
    // 15359 still gives 16 and 10 point fonts, while 15360 switches to 20 and 12, so 15360 is the
    // boundary.
    p->DisponiPannelloParametri(15359);
    EXPECT_EQ(p->TxtRpm[1]->font().pointSize(), 16);
    EXPECT_EQ(p->LblCalRpm->font().pointSize(), 10);
    // Eight equal columns left of the level shape: w = (12000 - 1035 - 60) / 8 - 90.
    const int w = int((12000 - 1035 - 60) / 8.0 - 90) / 15;
    EXPECT_EQ(p->TxtRpm[1]->width(), w);
    EXPECT_EQ(p->TxtLambda[1]->x(), int(60 + 7 * ((12000 - 1035 - 60) / 8.0)) / 15);
    EXPECT_EQ(p->ShpCalComm->x(), (12000 - 1035) / 15);
    p->DisponiPannelloParametri(15360);
    EXPECT_EQ(p->TxtRpm[1]->font().pointSize(), 20);
    EXPECT_EQ(p->LblCalRpm->font().pointSize(), 12);
}

} // namespace
