// The live values and the configuration page against the simulated ECU,
// driven by the main window's own timer logic on the virtual clock: what the
// ECU reports reaches the screen in its formats, a choice in each list of
// the configuration page reaches the ECU's block, and filling the page or
// switching language writes nothing.

#include "core/Codecs.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "core/TypeTables.h"
#include "link/BancoLink.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/LogicaPrincipale.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "mainwindow/PannelliPrincipali.h"
#include "mainwindow/PannelloValori.h"
#include "mainwindow/TempiIniettori.h"
#include "service/UCtrlBar.h"
#include "util/GlobFunct.h"
#include "util/NumeroSistema.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include "support/BlocchiEcu.h"
#include "support/GuiApp.h"
#include "support/LogicaSuBanco.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// What the main scheduler's slots call, handed to the panels.
struct VistaPannelli : VistaPrincipale {
    // Set in SetUp once the panels exist; every override dereferences it, so no tick may reach the
    // view before then.
    PannelliPrincipali* p = nullptr;
    void VisualizzaRpm() override { p->Valori->VisualizzaRpm(); }
    void AggiornaTempiIniettori() override { p->Iniettori->AggiornaTempiIniettori(); }
    void VisualizzaLambda() override { p->Valori->VisualizzaLambda(); }
    void VisualizzaLivelloGas() override { p->Valori->VisualizzaLivelloGas(); }
    void AggiornaIndicatoriStato() override { p->Valori->AggiornaIndicatoriStato(); }
    void VisualizzaPressione() override { p->Valori->VisualizzaPressione(); }
    void VisualizzaTemperature() override { p->Valori->VisualizzaTemperature(); }
    void VisualizzaTensione() override { p->Valori->VisualizzaTensione(); }
    void CambiaCilindri() override { p->Configurazione->CambiaCilindri(); }
    void AbilitaIniettoriCilindri() override { p->Configurazione->AbilitaIniettoriCilindri(); }
};

// Runs the real panels and the main logic against the simulated ECU on the bench link. The order
// of SetUp matters: globals first, then the records, tables and panels, and the timers last.
struct ValoriConEcu : ::testing::Test {
    BancoLink banco;
    QWidget generale, configurazione, genitore;
    std::unique_ptr<PannelliPrincipali> pannelli;
    VistaPannelli vista;
    // Bound by reference to vista, which is declared earlier and so is built first.
    LogicaPrincipale logica{vista};

    // One QApplication serves the whole suite, since widgets cannot be created without it.
    static void SetUpTestSuite() { guiApp(); }
    void SetUp() override
    {
        // With a comma separator the shown numbers read like "1,234", which the format checks
        // below expect.
        SeparatoreDecimale = QStringLiteral(",");
        ImpostaSeparatoreSistema(QLatin1Char(','));
        ImpostaDefaultConfigScale();
        LeggiConfigScale();
        PreparaLogicaSuBanco(banco);
        // Fixed list and message texts, so the page's combo boxes fill the same way without a
        // dictionary.
        ModoInjTarget = -1;
        MsgOpzione0 = QStringLiteral("None");
        MsgEmptyGas1 = QStringLiteral("Pressure");
        MsgMotore = QStringLiteral("Engine off?");

        // The window's load: records, type tables, panels.
        logica.StatoIniziale();
        CaricaRecordETabelle();
        AzzeraTempiIniettori();
        GiriMedi = 0;
        RiempimentoInCorso = false;
        pannelli = std::make_unique<PannelliPrincipali>(&generale, &configurazione, &genitore);
        vista.p = pannelli.get();
        pannelli->Carica();

        // The timers start last, so their first ticks find the panels loaded and vista.p set.
        AvviaTimerSuBanco(banco, logica);
    }
    void TearDown() override
    {
        // These globals outlive the fixture, so they are cleared before the next test builds its
        // own bench.
        banco.aOgniPasso = nullptr;
        ObjComm = nullptr;
        FirmwareVerificato = false;
    }
    // Connected, checked, every first read served and the page refreshed.
    void Collega()
    {
        // Advances the virtual clock (in microseconds) for up to 10 s until the firmware is
        // checked and the connection is done. The next 2 s serve the first reads and a page
        // refresh.
        ASSERT_TRUE(banco.finoA([] { return FirmwareVerificato && !ConnessioneInCorso; }, 10'000'000));
        banco.corri(2'000'000);
    }
    PaginaConfigurazione& pagina() { return *pannelli->Configurazione; }
    PannelloValori& valori() { return *pannelli->Valori; }
};

TEST_F(ValoriConEcu, LiveValuesFollowTheEcu)
{
    Collega();
    // The simulated engine runs: 65 and 30 degrees, key on, RUN.
    EXPECT_EQ(valori().TxtTmpVap[0]->text(), QStringLiteral("65"));
    EXPECT_EQ(valori().TxtTmpGas[1]->text(), QStringLiteral("30"));
    EXPECT_TRUE(PannelloValori::LampadaAccesa(valori().CkbKey));
    EXPECT_EQ(valori().CkbStatoEcu->text(), QStringLiteral("RUN"));
    EXPECT_EQ(valori().CkbStatoAlim->text(), QStringLiteral("BNZ"));

    // Each box in its format, and the value the record holds.
    const QRegularExpression quattroCifre(QStringLiteral("^\\d{4}$"));
    // Box 0 holds the speed zero-padded to four digits (0000 when stopped); box 1 holds the plain
    // number.
    EXPECT_TRUE(quattroCifre.match(valori().TxtRpm[0]->text()).hasMatch()) << valori().TxtRpm[0]->text().toStdString();
    const int giri = valori().TxtRpm[1]->text().toInt();
    EXPECT_GE(giri, 850);
    EXPECT_LE(giri, 2050);
    // The pressure is shown every 24 ticks, the live data read every 5.
    const QString pressione = valori().TxtPressure[1]->text();
    // The pressure is shown in bar with three decimals. It is refreshed only every 24 ticks, so it
    // may lag the latest read by up to 0.06 bar.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1,\\d{3}$")).match(pressione).hasMatch()) << pressione.toStdString();
    EXPECT_NEAR(StringaToDouble(pressione), DatiRT.PressVap / 1000, 0.06);
    EXPECT_EQ(valori().TxtPressure[0]->text(), pressione);
    EXPECT_EQ(valori().TxtSupply->text(), FormattaNumero(DatiRT.Supply, 1, 1));
    EXPECT_GT(TempoBnzInj1, 0.5);
    // Box 1 shows the first injector's petrol time; box 0 shows the mean over the cylinders. Both
    // use two decimals.
    EXPECT_EQ(valori().TxtInjTimePet[1]->text(), FormattaNumero(TempoBnzInj1, 2, 2));
    EXPECT_EQ(valori().TxtInjTimePet[0]->text(), FormattaNumero(MediaTempiBnz, 2, 2));
    EXPECT_GT(pannelli->Iniettori->InjPetBar[0]->Valore(), 0);
    // The fourth cylinder's bar is shown, since the simulated block configures at least four
    // cylinders.
    EXPECT_TRUE(pannelli->Iniettori->InjPetBar[3]->isHidden() == false);

    // The key goes off: the engine speed shows 0000 at the next refreshes.
    banco.ecu.chiave = false;
    // One second covers the next live-data reads and screen refreshes after the key goes off.
    banco.corri(1'000'000);
    EXPECT_EQ(valori().TxtRpm[0]->text(), QStringLiteral("0000"));
    EXPECT_FALSE(PannelloValori::LampadaAccesa(valori().CkbKey));
    EXPECT_EQ(TempoBnzInj1, 0.0);
}

TEST_F(ValoriConEcu, PageShowsTheEcuBlockAndRefreshingWritesNothing)
{
    Collega();
    const BloccoParametri3 ecu = Blocco3DellEcu(banco.ecu.blocco3);
    EXPECT_EQ(pagina().CmbSwtchCilindri->currentText(), QString::number(ecu.Cilindri));
    double temp = 0;
    ASSERT_TRUE(StringaSistemaToDouble(pagina().CmbSwtchTemp->currentText(), &temp));
    // The list shows the first temperature item at or above the value in the ECU's block, not
    // necessarily that exact value.
    EXPECT_GE(temp, ecu.SwtchTemp);
    EXPECT_GE(pagina().CmbSwtchDelay->count(), 1);

    // Refreshes and a language switch: no write of any block.
    const int scritture3 = banco.ecu.richieste(CMD_WRT_MEM3);
    const int scritture5 = banco.ecu.richieste(CMD_WRT_MEM5);
    for (int k = 0; k < 3; ++k) {
        pannelli->CambioLingua();
        pagina().CambiaCilindri();
        banco.corri(500'000);
    }
    EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM3), scritture3);
    EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM5), scritture5);
    // No block-3 write may be left pending either.
    EXPECT_EQ(Blk3DaScrivere, DaScrivereVuoto3());
}

TEST_F(ValoriConEcu, EachListChoiceReachesTheEcu)
{
    Collega();
    // Four Yes answers are queued for any confirmation boxes the choices raise.
    banco.caselle.answers.assign(4, MsgResult::Yes);
    auto scegli = [](QComboBox* c, int indice) {
        ASSERT_GE(indice, 0);
        ASSERT_LT(indice, c->count()) << c->objectName().toStdString();
        c->setCurrentIndex(indice);
        // setCurrentIndex does not emit activated. The page reacts to activated, as for a user's
        // choice, so it is emitted by hand.
        emit c->activated(indice);
    };
    // An item other than the current one.
    auto altra = [](QComboBox* c) { return c->currentIndex() == 1 ? 2 : 1; };
    auto numero = [](QComboBox* c) {
        double v = 0;
        StringaSistemaToDouble(c->currentText(), &v);
        return v;
    };
    // The relative tolerance is 1e-6 of b, with an absolute floor of 1e-6 when |b| < 1.
    auto vicino = [](double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); };

    struct Caso {
        const char* nome;
        std::function<void()> scelta;
        std::function<bool(const BloccoParametri3&, const BloccoParametri5&)> arrivata;
    };
    // Captured by reference: each choice stores the value it picked here, and its check reads it
    // back once the ECU block arrives.
    double atteso = 0;
    int id = 0;
    // The rpm check allows 3 % because the block stores the value coarser than the list shows. The
    // end-of-gas pressure is multiplied by 1000, as the block holds thousandths of a bar.
    const std::vector<Caso> casi = {
        {"rpm", [&] { scegli(pagina().CmbSwtchRpm, altra(pagina().CmbSwtchRpm)); atteso = numero(pagina().CmbSwtchRpm); },
         [&](const BloccoParametri3& b, const BloccoParametri5&) { return std::fabs(b.SwtchRpm - atteso) < 0.03 * atteso; }},
        {"temperature", [&] { scegli(pagina().CmbSwtchTemp, 6); atteso = numero(pagina().CmbSwtchTemp); },
         [&](const BloccoParametri3& b, const BloccoParametri5&) { return vicino(b.SwtchTemp, atteso); }},
        {"delay", [&] { scegli(pagina().CmbSwtchDelay, altra(pagina().CmbSwtchDelay)); atteso = numero(pagina().CmbSwtchDelay); },
         [&](const BloccoParametri3& b, const BloccoParametri5&) { return vicino(b.SwtchDelay, atteso); }},
        {"end-of-gas pressure", [&] { scegli(pagina().CmbSwtchBar, altra(pagina().CmbSwtchBar)); atteso = numero(pagina().CmbSwtchBar) * 1000; },
         [&](const BloccoParametri3& b, const BloccoParametri5&) { return vicino(b.SwtchBar, atteso); }},
        {"end-of-gas delay", [&] { scegli(pagina().CmbSwtchDelayPress, altra(pagina().CmbSwtchDelayPress)); atteso = numero(pagina().CmbSwtchDelayPress); },
         [&](const BloccoParametri3& b, const BloccoParametri5&) { return vicino(b.SwtchDelayPress, atteso); }},
        {"forced switch-over", [&] { scegli(pagina().CmbSwtchForce, altra(pagina().CmbSwtchForce)); atteso = numero(pagina().CmbSwtchForce); },
         [&](const BloccoParametri3& b, const BloccoParametri5&) { return vicino(b.SwtchForce, atteso); }},
        {"coils", [&] { scegli(pagina().CmbSwtchBobine, 1); },
         [&](const BloccoParametri3& b, const BloccoParametri5&) { return b.Bobine == 2; }},
        {"end-of-gas detection", [&] { scegli(pagina().CmbEmptyGas, 1 - pagina().CmbEmptyGas->currentIndex()); atteso = pagina().CmbEmptyGas->currentIndex(); },
         [&](const BloccoParametri3& b, const BloccoParametri5&) { return b.EmptyGas == atteso; }},
        {"lambda type", [&] { scegli(pagina().CmbSwtchLambdaType, 2); id = TabTipoLambda[2].Id; },
         [&](const BloccoParametri3& b, const BloccoParametri5&) { return b.LambdaType == id; }},
        {"level sensor", [&] { scegli(pagina().CmbTpyGLS, 1); id = TabLevelGasType[1].Id; },
         [&](const BloccoParametri3& b, const BloccoParametri5&) {
             // Choosing a level sensor type also copies that type's thresholds into the block.
             return b.TpyGLS == id && b.SoglieLivello[3] == TabLevelGasType[1].Soglie[3];
         }},
        {"injector type", [&] { scegli(pagina().CmbTpyInj, altra(pagina().CmbTpyInj)); id = TabTipoInj[pagina().CmbTpyInj->currentIndex()].Id; },
         [&](const BloccoParametri3& b, const BloccoParametri5&) { return b.TpyInj == id; }},
        {"fuel", [&] { pagina().OptTypFuel[1]->click(); },
         [&](const BloccoParametri3& b, const BloccoParametri5&) { return b.TypFuel == 1; }},
        {"switch-over sequence", [&] { scegli(pagina().CmbSwtchSeq, 3); },
         [&](const BloccoParametri3&, const BloccoParametri5& b) { return b.SwtchSeq == 60; }},
        {"cylinders", [&] { scegli(pagina().CmbSwtchCilindri, 1); },
         [&](const BloccoParametri3& b, const BloccoParametri5&) { return b.Cilindri == 2 && b.ModoInj[2] == 0; }},
    };
    // The cases run in order on the same ECU, so each one starts from the state the previous one
    // left. Cylinders runs last, so the final checks see two cylinders.
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        c.scelta();
        // Each choice has up to 8 s of virtual time to appear in the ECU's block 3 or block 5.
        const bool arrivata = banco.finoA(
            [&] { return c.arrivata(Blocco3DellEcu(banco.ecu.blocco3), Blocco5DellEcu(banco.ecu.blocco5)); },
            8'000'000);
        EXPECT_TRUE(arrivata);
        // Read back: the page shows it again after the next refresh.
        banco.corri(1'500'000);
    }
    EXPECT_EQ(pagina().CmbSwtchCilindri->currentText(), QStringLiteral("2"));
    // With two cylinders, the third injector's bar is hidden.
    EXPECT_TRUE(pannelli->Iniettori->InjPetBar[2]->isHidden());
}

} // namespace
