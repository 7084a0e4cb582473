// The Map page: the time axis that follows the samples, where samples and the
// live point are drawn, the pairing that marks the model chart, and the
// page's commands on the data model.

#include "core/Codecs.h"
#include "core/MappedPoints.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/LogicaPrincipale.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "mapmodel/GeometriaGrafici.h"
#include "mapmodel/GraficoMappa.h"
#include "mapmodel/LogicaMappa.h"
#include "mapmodel/PaginaMappa.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/Scheduler.h"
#include "service/TestiPropri.h"
#include "service/WindowUtils.h"
#include "support/BlocchiEcu.h"
#include "support/GuiApp.h"
#include "support/LogicaSuBanco.h"
#include "support/TestSupport.h"
#include "util/Numeri.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

void AzzeraCampioni()
{
    AzzeraPuntiGas();
    AzzeraPuntiBnz();
    X_VacmGas[60] = Y_TinjGas[60] = X_VacmBnz[60] = Y_TinjBnz[60] = 0;
}

struct Comandi : ::testing::Test {
    TempRoot root;
    RecordingMessages caselle;
    ComandiMappa c;

    void SetUp() override
    {
        AzzeraCampioni();
        RidisegnaMappa = false;
        RitardoLetturaPunti = 0;
        RichiestaCancPuntiGas = RichiestaCancPuntiBnz = false;
        RitardoScritturaBlk5 = 0;
        Blk5DaScrivere = DaScrivereVuoto5();
        Blk2.AbilAcqVacum = 1;
        ImpostaDefaultConfigScale();
    }
};

TEST(MappaScala, TimeAxisFollowsTheLargestSample)
{
    struct Caso {
        const char* nome;
        double maxPrima;
        double tempoBnz, tempoGas; // the largest of each fuel (0: none)
        double maxDopo;
    };
    const Caso casi[] = {
        {"all below 8 ms keep 8", 8, 6.4, 7.8, 8},
        {"10 ms gives 12", 8, 10, 3, 12},
        {"then 8.5 ms brings it back to 10", 12, 8.5, 0, 10},
        {"9 ms gives 10", 8, 0, 9, 10},
        {"12 ms at the top gives 12", 12, 12, 0, 12},
        {"11 ms under 12 stays", 12, 11, 0, 12},
        {"9 ms is not more than 3 below 12", 12, 9, 0, 12},
        {"no sample keeps a high axis", 16, 0, 0, 16},
        {"small samples bring 16 down to 8", 16, 2, 1, 8},
        {"35 ms", 8, 35, 0, 36},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        ArrayPuntiMappa bnz{}, gas{};
        bnz[7] = c.tempoBnz;
        gas[60] = c.tempoGas; // element 60 counts for the scale
        EXPECT_EQ(MaxYMappaPerCampioni(c.maxPrima, bnz, gas), c.maxDopo);
    }
}

TEST(MappaScala, SamplesAndLivePointBeyondTheChartSitAtItsEdge)
{
    struct Caso {
        const char* nome;
        double vuoto, tempo;
        ValoreMappa atteso;
    };
    const Caso campioni[] = {
        {"vacuum 1200 at the right edge", 1200, 5, {1.0, 5}},
        {"35 ms at 32 ms", 500, 35, {0.5, 32}},
        {"never filled: the origin", 0, 0, {0, 0}},
        {"1000 and 32 are inside", 1000, 32, {1.0, 32}},
    };
    for (const Caso& c : campioni) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(ValoreCampioneMappa(c.vuoto, c.tempo), c.atteso);
    }
    EXPECT_EQ(ValorePuntoLiveMappa(1500, 4, 1.0, 8), (ValoreMappa{1.0, 4}));
    EXPECT_EQ(ValorePuntoLiveMappa(250, 8, 1.0, 8), (ValoreMappa{0.25, 8}));
    EXPECT_EQ(ValorePuntoLiveMappa(250, 9.5, 1.0, 12), (ValoreMappa{0.25, 9.5}));
}

TEST(MappaCoppie, PetrolAndGasSamplesPairByVacuumStep)
{
    std::array<ArrayPuntiMappa, 4> sel{};
    TabellaCorrezione tab{};
    for (size_t i = 0; i < tab.size(); ++i)
        tab[i] = 0.01 * double(i); // the correction tells which entry was read
    // Petrol 410 (20.5 -> 20) pairs with gas 390 (19.5 -> 20) and 395, not 430 (21.5 -> 22).
    sel[SelVacmBnz][3] = 410;
    sel[SelTinjBnz][3] = 5.12; // entry 40
    sel[SelVacmGas][0] = 390;
    sel[SelTinjGas][0] = 6.0;
    sel[SelVacmGas][1] = 430;
    sel[SelTinjGas][1] = 7.0;
    sel[SelVacmGas][2] = 395;
    sel[SelTinjGas][2] = 6.5;
    // A petrol time of 22 ms is marked at the model chart's edge, 20 ms (entry
    // 156); a gas time of 31 ms or more at the top.
    sel[SelVacmBnz][10] = 800;
    sel[SelTinjBnz][10] = 22;
    sel[SelVacmGas][20] = 805;
    sel[SelTinjGas][20] = 24;
    sel[SelVacmGas][21] = 790;
    sel[SelTinjGas][21] = 33;
    // Element 60 is never paired.
    sel[SelVacmBnz][60] = sel[SelVacmGas][60] = 600;

    const std::vector<MarcatoreMapMod> m = CoppieMappaModello(sel, tab, 20, 31);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].x, 5.12);
    EXPECT_NEAR(m[0].y, 0.40 + 6.0, 1e-12);
    EXPECT_NEAR(m[1].y, 0.40 + 6.5, 1e-12);
    EXPECT_EQ(m[2].x, 20);
    EXPECT_NEAR(m[2].y, 1.56 + 24, 1e-12);
    EXPECT_EQ(m[3], (MarcatoreMapMod{20, 31, true}));
}

TEST(MappaCoppie, AnyPetrolTimeReadsInsideTheTable)
{
    TabellaCorrezione tab{};
    tab.fill(1.0);
    for (double tempo : {0.0, 0.064, 19.99, 1e9}) {
        SCOPED_TRACE(tempo);
        std::array<ArrayPuntiMappa, 4> sel{};
        sel[SelVacmBnz][0] = sel[SelVacmGas][0] = 200;
        sel[SelTinjBnz][0] = tempo;
        sel[SelTinjGas][0] = 3;
        const std::vector<MarcatoreMapMod> m = CoppieMappaModello(sel, tab, 20, 31);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].y, 4.0);
    }
}

TEST_F(Comandi, AutoTuningNeedsTheEcusConsentAndDrivesTheReads)
{
    Blk2.AbilAcqVacum = 0;
    c.ChkAbilAcqVacum_Click(true);
    EXPECT_FALSE(c.AutoTuning);
    EXPECT_TRUE(c.LetturaAbilitata);
    EXPECT_EQ(RitardoLetturaPunti, 0);

    Blk2.AbilAcqVacum = 1;
    c.ChkAbilAcqVacum_Click(true);
    EXPECT_TRUE(c.AutoTuning);
    EXPECT_FALSE(c.LetturaAbilitata);
    EXPECT_EQ(RitardoLetturaPunti, 1.0);

    RitardoLetturaPunti = 3.0; // the countdown is running
    c.ChkAbilAcqVacum_Click(false);
    EXPECT_FALSE(c.AutoTuning);
    EXPECT_TRUE(c.LetturaAbilitata);
    EXPECT_EQ(RitardoLetturaPunti, 0);

    c.CmdMapRead_Click();
    EXPECT_EQ(RitardoLetturaPunti, 1.0);
}

TEST_F(Comandi, ClearsAndBandChangeForgetSamplesAndPairMarkers)
{
    struct Caso {
        const char* nome;
        std::function<void(ComandiMappa&)> azione;
        bool gasAzzerato, bnzAzzerato, cancGas, cancBnz, banda;
    };
    const Caso casi[] = {
        {"Clear Gas", [](ComandiMappa& c) { c.CmdMapClrGas_Click(); }, true, false, true, false, false},
        {"Clear Petrol", [](ComandiMappa& c) { c.CmdMapClrPet_Click(); }, false, true, false, true, false},
        {"Clear Model", [](ComandiMappa& c) { c.NascondiShpMapMod(); }, false, false, false, false, false},
        {"band 1", [](ComandiMappa& c) { EXPECT_TRUE(c.CmbShoRpm_Click(1)); }, true, true, true, true, true},
    };
    SoglieMappingMin = {2200, 3000};
    SoglieMappingMax = {2700, 3500};
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        SetUp();
        SoglieMappingMin = {2200, 3000};
        SoglieMappingMax = {2700, 3500};
        X_VacmGas[5] = 400;
        Y_TinjGas[5] = 6;
        X_VacmBnz[5] = 400;
        Y_TinjBnz[5] = 5;
        c.AggiornaMappa(true, false);
        ASSERT_TRUE(c.ShpMapMod[0].visibile);
        RidisegnaMappa = false;

        k.azione(c);
        for (const MarcatoreMapMod& m : c.ShpMapMod)
            EXPECT_FALSE(m.visibile);
        EXPECT_EQ(X_VacmGas[5] == 0 && Y_TinjGas[5] == 0, k.gasAzzerato);
        EXPECT_EQ(X_VacmBnz[5] == 0 && Y_TinjBnz[5] == 0, k.bnzAzzerato);
        EXPECT_EQ(RichiestaCancPuntiGas, k.cancGas);
        EXPECT_EQ(RichiestaCancPuntiBnz, k.cancBnz);
        EXPECT_EQ(RidisegnaMappa, k.gasAzzerato || k.bnzAzzerato);
        EXPECT_EQ(RitardoScritturaBlk5, k.banda ? 1.0 : 0);
        if (k.banda) {
            EXPECT_EQ(IndiceSogliaMapping, 1);
            EXPECT_EQ(Blk5DaScrivere.GiriMappaturaMin, 3000);
            EXPECT_EQ(Blk5DaScrivere.GiriMappaturaMax, 3500);
        }
    }
    // A band the lists do not have changes nothing.
    SetUp();
    X_VacmGas[5] = 400;
    EXPECT_FALSE(c.CmbShoRpm_Click(5));
    EXPECT_EQ(X_VacmGas[5], 400);
    EXPECT_EQ(RitardoScritturaBlk5, 0);
}

// A pick of the band the ECU samples in changes nothing and sends nothing;
// the list's nearest lower entry of a band the ECU holds off the list is
// another band, and a pick of it is a change.
TEST_F(Comandi, APickOfTheBandTheEcuSamplesInChangesNothing)
{
    struct Caso {
        const char* nome;
        int32_t ecuMin, ecuMax; // what block 5 holds
        int pendente;           // a band picked before and not yet written, -1 none
        int scelta;
        bool cambio;
    };
    const Caso casi[] = {
        {"the band held", 2700, 3200, -1, 1, false},
        {"another band", 2700, 3200, -1, 2, true},
        {"the nearest lower entry of a band off the list", 2250, 2750, -1, 0, true},
        {"back to the band held before the last pick went out", 2700, 3200, 2, 1, false},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        SetUp();
        SoglieMappingMin = {2200, 2700, 3200};
        SoglieMappingMax = {2700, 3200, 3700};
        Blk5.GiriMappaturaMin = k.ecuMin;
        Blk5.GiriMappaturaMax = k.ecuMax;
        if (k.pendente >= 0) {
            ASSERT_TRUE(c.CmbShoRpm_Click(k.pendente));
            RichiestaCancPuntiGas = RichiestaCancPuntiBnz = false; // the clears went out
            RichiestaScritturaBlk5 = true;                         // its countdown ran out
        }
        X_VacmGas[5] = 400;
        Y_TinjBnz[7] = 5;
        RidisegnaMappa = false;

        EXPECT_EQ(c.CmbShoRpm_Click(k.scelta), k.cambio);
        EXPECT_EQ(IndiceSogliaMapping, k.scelta);
        EXPECT_EQ(X_VacmGas[5] == 400 && Y_TinjBnz[7] == 5, !k.cambio);
        EXPECT_EQ(RichiestaCancPuntiGas, k.cambio);
        EXPECT_EQ(RichiestaCancPuntiBnz, k.cambio);
        EXPECT_EQ(RitardoScritturaBlk5, k.cambio ? 1.0 : 0);
        EXPECT_EQ(RichiestaScritturaBlk5, k.pendente >= 0 && k.cambio);
        EXPECT_EQ(Blk5DaScrivere.GiriMappaturaMin, k.cambio ? SoglieMappingMin[k.scelta] : NessunaModificaLong);
        EXPECT_EQ(Blk5DaScrivere.GiriMappaturaMax, k.cambio ? SoglieMappingMax[k.scelta] : NessunaModificaLong);
    }
    RichiestaScritturaBlk5 = false;
    // Another edit of block 5 on its way keeps its countdown.
    SetUp();
    Blk5.GiriMappaturaMin = 2700;
    Blk5.GiriMappaturaMax = 3200;
    SoglieMappingMin = {2200, 2700};
    SoglieMappingMax = {2700, 3200};
    Blk5DaScrivere.SwtchSeq = 8;
    RitardoScritturaBlk5 = 1.0;
    EXPECT_FALSE(c.CmbShoRpm_Click(1));
    EXPECT_EQ(RitardoScritturaBlk5, 1.0);
    EXPECT_EQ(Blk5DaScrivere.SwtchSeq, 8);
}

TEST_F(Comandi, ComputeFollowsPairsAndAutoTuning)
{
    X_VacmBnz[0] = 400;
    Y_TinjBnz[0] = 5;
    c.AggiornaMappa(false, false);
    EXPECT_FALSE(c.ComputeAbilitato); // no gas sample
    X_VacmGas[2] = 410;
    Y_TinjGas[2] = 6;
    c.AggiornaMappa(false, false);
    EXPECT_TRUE(c.ComputeAbilitato);
    EXPECT_FALSE(c.ShpMapMod[0].visibile); // only Compute places markers
    c.AggiornaMappa(true, false);
    ASSERT_EQ(c.ShpMapMod.size(), 1u);
    EXPECT_TRUE(c.ShpMapMod[0].visibile);

    // A later Compute with nothing paired leaves marker 0 as it was and
    // drops the others.
    c.ShpMapMod.push_back({1, 1, true});
    AzzeraPuntiGas();
    c.AggiornaMappa(true, false);
    ASSERT_EQ(c.ShpMapMod.size(), 1u);
    EXPECT_TRUE(c.ShpMapMod[0].visibile);

    c.ChkAbilAcqVacum_Click(true);
    X_VacmGas[2] = 410;
    c.AggiornaMappa(false, false);
    EXPECT_FALSE(c.ComputeAbilitato);
}

TEST_F(Comandi, MapLogOnlyInTheExpertView)
{
    root.remove("BIN/Map.txt");
    c.AggiornaMappa(false, false);
    EXPECT_FALSE(QFile::exists(PercorsoMapTxt()));
    c.AggiornaMappa(false, true);
    EXPECT_TRUE(QFile::exists(PercorsoMapTxt()));
}

TEST_F(Comandi, MapFilesRoundTripAndBadFilesChangeNothing)
{
    X_VacmBnz[0] = 420;
    Y_TinjBnz[0] = 4.0;
    X_VacmGas[59] = 1000;
    Y_TinjGas[59] = 12.0;
    const QString file = root.path("mappa.cal");
    EXPECT_FALSE(ComandiMappa::SalvaFileMappa(QString())); // cancelled
    ASSERT_TRUE(ComandiMappa::SalvaFileMappa(file));
    const ArrayPuntiMappa salvati = Y_TinjGas;
    AzzeraCampioni();

    EXPECT_FALSE(ComandiMappa::ApriFileMappa(QString()));
    EXPECT_FALSE(ComandiMappa::ApriFileMappa(root.path("sparito.cal")));
    EXPECT_TRUE(caselle.boxes.empty());
    EXPECT_FALSE(RidisegnaMappa);

    ASSERT_TRUE(ComandiMappa::ApriFileMappa(file));
    EXPECT_TRUE(RidisegnaMappa);
    EXPECT_EQ(Y_TinjGas, salvati);
    EXPECT_EQ(X_VacmBnz[0], 420);

    RidisegnaMappa = false;
    for (const char* cattivo : {"12\r\nabc\r\n", "12\r\n-4\r\n"}) {
        SCOPED_TRACE(cattivo);
        root.write("cattivo.cal", cattivo);
        caselle.boxes.clear();
        EXPECT_FALSE(ComandiMappa::ApriFileMappa(root.path("cattivo.cal")));
        EXPECT_EQ(caselle.boxes.size(), 1u);
        EXPECT_EQ(Y_TinjGas, salvati);
        EXPECT_FALSE(RidisegnaMappa);
    }
}

// ------------------------------------------------------------------ the page and its chart

struct Pagina : ::testing::Test {
    TempRoot root;
    RecordingMessages caselle;
    QWidget genitore;
    std::unique_ptr<PaginaMappa> mappa;
    QString scelta; // what the file dialog answers

    static void SetUpTestSuite() { guiApp(); }
    void SetUp() override
    {
        AzzeraCampioni();
        GraficoMap = GeometriaMap{};
        DatiRT = DatiRealTime{};
        Blk2.AbilAcqVacum = 1;
        genitore.resize(900, 600);
        mappa = std::make_unique<PaginaMappa>(&genitore);
        mappa->DialogoFile = [this](bool) { return scelta; };
        genitore.show();
        mappa->Disponi();
        ASSERT_TRUE(GraficoMap.Pronta);
    }
    void TearDown() override { mappa.reset(); }
    QStringList EtichetteY() const
    {
        QStringList t;
        for (const EtichettaGrafico& e : mappa->FrmMap->Griglia().etichetteY)
            t << e.testo;
        return t;
    }
    // Samples arrive: the scheduler's map refresh runs.
    void Arrivano(double tempoBnz, double tempoGas)
    {
        X_VacmBnz[4] = 300;
        Y_TinjBnz[4] = tempoBnz;
        X_VacmGas[9] = 600;
        Y_TinjGas[9] = tempoGas;
        RidisegnaMappa = true;
        mappa->AggiornaMappa(false);
    }
};

TEST_F(Pagina, TimeAxisAndLabelsFollowTheSamples)
{
    EXPECT_EQ(GraficoMap.MaxYMap, 8);
    EXPECT_EQ(EtichetteY(), (QStringList{"0", "2", "4", "6"}));
    Arrivano(10, 3);
    EXPECT_EQ(GraficoMap.MaxYMap, 12);
    EXPECT_EQ(GraficoMap.ScalaYMap, ArrotondaPari((GraficoMap.OrigineYMap - 300) / 12.0));
    EXPECT_EQ(EtichetteY(), (QStringList{"0", "2", "4", "6", "8", "10"}));
    Arrivano(8.5, 3);
    EXPECT_EQ(GraficoMap.MaxYMap, 10);
    EXPECT_EQ(EtichetteY(), (QStringList{"0", "2", "4", "6", "8"}));

    // Each sample's label sits at its value; beyond the chart at its edge,
    // never filled ones at the origin; gas 35 ms at 32 ms.
    X_VacmGas[9] = 1200;
    Y_TinjGas[9] = 35;
    RidisegnaMappa = true;
    mappa->AggiornaMappa(false);
    EXPECT_EQ(GraficoMap.MaxYMap, 36);
    EXPECT_EQ(mappa->FrmMap->CentriBnz()[4], PuntoMap(GraficoMap, 0.3, 8.5));
    EXPECT_EQ(mappa->FrmMap->CentriGas()[9], PuntoMap(GraficoMap, 1.0, 32));
    EXPECT_EQ(mappa->FrmMap->CentriGas()[0], PuntoMap(GraficoMap, 0, 0));
}

// An empty slot (0 and 0: never filled, or cleared) is no sample: nothing is
// painted at the origin for it, while a sample anywhere else is.
TEST_F(Pagina, EmptySlotsAreNotPaintedAtTheOrigin)
{
    struct Caso { double v, t; bool presente; };
    for (const Caso& c : {Caso{0, 0, false}, Caso{0, 3, true}, Caso{400, 0, true}, Caso{400, 6, true}})
        EXPECT_EQ(CampioneMappaPresente(c.v, c.t), c.presente) << c.v << " " << c.t;

    const QColor gas = ColoreVb(ColoreCampioneGas);
    auto coloreIn = [this](double v, double t) {
        const QPointF p = PuntoMap(GraficoMap, v, t) / TwipsPerPixel;
        return mappa->FrmMap->grab().toImage().pixelColor(p.toPoint());
    };
    RidisegnaMappa = true;
    mappa->AggiornaMappa(false);
    EXPECT_NE(coloreIn(0, 0), gas);
    for (bool p : mappa->FrmMap->PresentiGas())
        EXPECT_FALSE(p);

    X_VacmGas[3] = 400;
    Y_TinjGas[3] = 6;
    RidisegnaMappa = true;
    mappa->AggiornaMappa(false);
    EXPECT_EQ(coloreIn(0.4, 6), gas);
    EXPECT_NE(coloreIn(0, 0), gas);
    EXPECT_TRUE(mappa->FrmMap->PresentiGas()[3]);

    // Cleared: gone from the chart.
    mappa->CmdMapClrGas_Click();
    mappa->AggiornaMappa(false);
    EXPECT_NE(coloreIn(0.4, 6), gas);
}

TEST_F(Pagina, ChartRepaintsOnlyForNewSamplesAndTheMovingPoint)
{
    Arrivano(5, 6);
    QApplication::processEvents();
    const int prima = mappa->FrmMap->Ridisegni;
    ASSERT_GT(prima, 0); // the chart is painted at all
    for (int i = 0; i < 5; ++i)
        mappa->AggiornaMappa(false); // the scheduler's refresh without new samples
    mappa->VisualizzaPuntoInjTimeMap(4);
    QApplication::processEvents();
    const int conPunto = mappa->FrmMap->Ridisegni;
    EXPECT_LE(conPunto - prima, 1); // the live point only
    mappa->VisualizzaPuntoInjTimeMap(4); // it did not move
    QApplication::processEvents();
    EXPECT_EQ(mappa->FrmMap->Ridisegni, conPunto);

    // The live point: vacuum beyond the chart at its right edge, a time not
    // below the axis' top at the top.
    DatiRT.Vacuum = 1500;
    mappa->VisualizzaPuntoInjTimeMap(9);
    EXPECT_EQ(mappa->FrmMap->CentroPuntoLive(), PuntoMap(GraficoMap, 1.0, 8));
}

TEST_F(Pagina, MapFilesThroughTheButtonsKeepTheScaleOfARefusedFile)
{
    Arrivano(10, 4);
    ASSERT_EQ(GraficoMap.MaxYMap, 12);
    const ArrayPuntiMappa bnz = Y_TinjBnz;
    scelta = root.path("prova.cal");
    mappa->CmdMapSave->click();
    ASSERT_TRUE(QFile::exists(scelta));

    // A refused file: samples and scale stay.
    root.write("rotto.cal", "420\r\n4,0\r\nx\r\n");
    scelta = root.path("rotto.cal");
    mappa->CmdMapOpen->click();
    EXPECT_EQ(caselle.boxes.size(), 1u);
    EXPECT_EQ(GraficoMap.MaxYMap, 12);
    EXPECT_EQ(Y_TinjBnz, bnz);
    // A time beyond what the ECU's samples hold: refused by its line, and
    // the chart keeps a scale.
    root.write("enorme.cal", "420\r\n4,0\r\n400\r\n99999\r\n" + QByteArray("0\r\n").repeated(236));
    scelta = root.path("enorme.cal");
    mappa->CmdMapOpen->click();
    ASSERT_EQ(caselle.boxes.size(), 2u);
    EXPECT_TRUE(caselle.boxes[1].text.contains("Line 4:")) << caselle.boxes[1].text.toStdString();
    EXPECT_EQ(Y_TinjBnz, bnz);
    RidisegnaMappa = true;
    mappa->AggiornaMappa(false);
    EXPECT_EQ(GraficoMap.MaxYMap, 12);
    EXPECT_TRUE(GraficoMap.Pronta);
    EXPECT_GT(GraficoMap.ScalaYMap, 0);
    caselle.boxes.pop_back();
    // A cancelled dialog and a vanished file: nothing.
    for (const QString& nome : {QString(), root.path("sparito.cal")}) {
        scelta = nome;
        mappa->CmdMapOpen->click();
        EXPECT_EQ(GraficoMap.MaxYMap, 12);
    }
    EXPECT_EQ(caselle.boxes.size(), 1u);

    // The saved file comes back and the scale starts again from 8 ms.
    AzzeraCampioni();
    scelta = root.path("prova.cal");
    mappa->CmdMapOpen->click();
    EXPECT_EQ(Y_TinjBnz, bnz);
    EXPECT_EQ(GraficoMap.MaxYMap, 8);
    EXPECT_TRUE(RidisegnaMappa); // the next refresh shows them
    mappa->AggiornaMappa(false);
    EXPECT_EQ(GraficoMap.MaxYMap, 12);
}

TEST(PagineMappaModello, ComputeMarksTheModelingChartAndClearGasHidesTheMarks)
{
    guiApp();
    VirtualTime tempo; // the commands pause a quarter of a second
    TempRoot root;
    QWidget mappa, modello, taratura;
    PagineGrafici pagine(&mappa, &modello, &taratura);
    mappa.resize(900, 600);
    modello.resize(900, 600);
    pagine.DisponiTabMappa();
    pagine.DisponiTabModello();
    AzzeraCampioni();
    Blk2.AbilAcqVacum = 1;
    X_VacmBnz[0] = 410;
    Y_TinjBnz[0] = 22; // at the model chart's 20 ms edge
    X_VacmGas[3] = 390;
    Y_TinjGas[3] = 6;
    RidisegnaMappa = true;
    pagine.Mappa->AggiornaMappa(false);
    ASSERT_TRUE(pagine.Mappa->CmdMapCompute->isEnabled());
    EXPECT_TRUE(pagine.Modello->Grafico.marcatoriMappa.empty());
    pagine.Mappa->CmdMapCompute->click();
    ASSERT_EQ(pagine.Modello->Grafico.marcatoriMappa.size(), 1u);
    EXPECT_EQ(pagine.Modello->Grafico.marcatoriMappa[0].x(), 20);

    const QPointF bnz = pagine.Mappa->FrmMap->CentriBnz()[0];
    pagine.Mappa->CmdMapClrGas->click();
    EXPECT_TRUE(pagine.Modello->Grafico.marcatoriMappa.empty());
    pagine.Mappa->AggiornaMappa(false);
    EXPECT_EQ(pagine.Mappa->FrmMap->CentriBnz()[0], bnz); // the petrol label stays
    EXPECT_EQ(pagine.Mappa->FrmMap->CentriGas()[3], PuntoMap(GraficoMap, 0, 0));
}

// ------------------------------------------------------------------ against the simulated ECU

// What the main scheduler's slots call, handed to the Map page (shown).
struct VistaMappa : VistaPrincipale {
    PaginaMappa* m = nullptr;
    QStringList rifiutate;
    int TabCorrente() override { return 0; }
    bool AutoTuning() override { return m->Comandi.AutoTuning; }
    void AggiornaMappa(bool compute) override { m->AggiornaMappa(compute); }
    void MostraBandaMappa() override { MostraBandaCmbShoRpm(m->CmbShoRpm); }
    void NominaRichiesteRifiutate(const QString& testo) override { rifiutate << testo; }
};

struct MappaConEcu : ::testing::Test {
    BancoLink banco;
    QWidget genitore;
    std::unique_ptr<PaginaMappa> mappa;
    VistaMappa vista;
    LogicaPrincipale logica{vista};

    static void SetUpTestSuite() { guiApp(); }
    void SetUp() override
    {
        ImpostaDefaultConfigScale();
        LeggiConfigScale();
        PreparaLogicaSuBanco(banco);
        logica.StatoIniziale();
        CaricaRecordETabelle();
        AzzeraCampioni();
        genitore.resize(900, 600);
        mappa = std::make_unique<PaginaMappa>(&genitore);
        vista.m = mappa.get();
        GraficoMap = GeometriaMap{};
        mappa->Disponi();
        RiempiCmbShoRpm(mappa->CmbShoRpm);

        banco.ecu.blocco2[12] = 1; // the ECU allows continuous sampling
        AvviaTimerSuBanco(banco, logica);
        ASSERT_TRUE(banco.finoA([] { return FirmwareVerificato && !ConnessioneInCorso; }, 10'000'000));
        banco.corri(2'000'000);
    }
    void TearDown() override
    {
        banco.aOgniPasso = nullptr;
        ObjComm = nullptr;
        FirmwareVerificato = false;
        mappa.reset();
    }
    static int Campioni(const ArrayPuntiMappa& x)
    {
        int n = 0;
        for (int i = 0; i < NumPuntiMappa; ++i)
            n += x[size_t(i)] > 0;
        return n;
    }
};

TEST_F(MappaConEcu, AutoTuningBringsTheSampledPointsIn)
{
    ASSERT_EQ(Blk2.AbilAcqVacum, 1);
    banco.corri(5'000'000);
    EXPECT_EQ(Campioni(X_VacmBnz), 0); // nothing is read without a request
    mappa->ChkAbilAcqVacum->click();
    ASSERT_TRUE(mappa->Comandi.AutoTuning);
    EXPECT_FALSE(mappa->CmdMapRead->isEnabled());
    EXPECT_FALSE(mappa->CmbShoRpm->isEnabled());
    banco.corri(6'000'000);
    const int primi = Campioni(X_VacmBnz);
    EXPECT_GT(primi, 0);
    // The map refresh put them on the chart.
    int fuoriOrigine = 0;
    for (const QPointF& c : mappa->FrmMap->CentriBnz())
        fuoriOrigine += c != PuntoMap(GraficoMap, 0, 0);
    EXPECT_EQ(fuoriOrigine, primi);
    // Auto Tuning keeps reading while the ECU keeps sampling.
    banco.corri(8'000'000);
    EXPECT_GT(Campioni(X_VacmBnz), primi);
    EXPECT_GE(banco.ecu.richieste(CMD_READ_SMPL_BNZ), 2);

    mappa->ChkAbilAcqVacum->click();
    EXPECT_TRUE(mappa->CmdMapRead->isEnabled());
    banco.corri(1'000'000);
    const int letture = banco.ecu.richieste(CMD_READ_SMPL_BNZ);
    banco.corri(8'000'000);
    EXPECT_EQ(banco.ecu.richieste(CMD_READ_SMPL_BNZ), letture);
}

TEST_F(MappaConEcu, BandChoiceAndClearsReachTheEcu)
{
    ASSERT_GE(SoglieMappingMin.size(), 2);
    mappa->ChkAbilAcqVacum->click();
    banco.corri(6'000'000);
    mappa->ChkAbilAcqVacum->click();
    ASSERT_GT(Campioni(X_VacmBnz), 0);
    banco.ecu.blocco2[12] = 0; // the ECU samples no more
    banco.corri(1'000'000);

    mappa->CmbShoRpm->setCurrentIndex(1);
    mappa->CmbShoRpm_Click();
    EXPECT_EQ(Campioni(X_VacmBnz), 0);
    banco.corri(3'000'000);
    const BloccoParametri5 b5 = Blocco5DellEcu(banco.ecu.blocco5);
    EXPECT_EQ(b5.GiriMappaturaMin, SoglieMappingMin[1]);
    EXPECT_EQ(b5.GiriMappaturaMax, SoglieMappingMax[1]);
    EXPECT_EQ(banco.ecu.richieste(CMD_CANC_SMPL_GAS), 1);
    EXPECT_EQ(banco.ecu.richieste(CMD_CANC_SMPL_BNZ), 1);
    for (const auto& p : banco.ecu.puntiBnz)
        EXPECT_EQ(p.vuoto, 0);

    mappa->CmdMapClrGas->click();
    mappa->CmdMapClrPet->click();
    banco.corri(2'000'000);
    EXPECT_EQ(banco.ecu.richieste(CMD_CANC_SMPL_GAS), 2);
    EXPECT_EQ(banco.ecu.richieste(CMD_CANC_SMPL_BNZ), 2);
    EXPECT_FALSE(RichiestaCancPuntiGas || RichiestaCancPuntiBnz);
}

// The ECU samples in 2250-2750: the list shows its nearest lower entry,
// "2200 - 2700" (the shipped bands are 2200-2700, 2700-3200, 3200-3700).
TEST_F(MappaConEcu, TheBandListFollowsTheCarAndAPickOfItsBandSendsNothing)
{
    ASSERT_EQ(VociCombo(mappa->CmbShoRpm),
              (QStringList{"2200 - 2700", "2700 - 3200", "3200 - 3700"}));
    EXPECT_EQ(mappa->CmbShoRpm->currentIndex(), 0);
    auto scegli = [this](int i) {
        mappa->CmbShoRpm->setCurrentIndex(i);
        mappa->CmbShoRpm_Click();
    };
    auto banda = [](const EcuSim& e) {
        const BloccoParametri5 b5 = Blocco5DellEcu(e.blocco5);
        return std::pair<int, int>(b5.GiriMappaturaMin, b5.GiriMappaturaMax);
    };

    // That entry is another band than the ECU's: a change.
    banco.ecu.azzeraConteggi();
    scegli(0);
    banco.corri(3'000'000);
    EXPECT_EQ(banda(banco.ecu), std::make_pair(2200, 2700));
    EXPECT_EQ(banco.ecu.richieste(CMD_CANC_SMPL_BNZ), 1);
    EXPECT_EQ(banco.ecu.richieste(CMD_CANC_SMPL_GAS), 1);

    // Picked again: the ECU samples in it already; nothing goes out and the
    // samples stay.
    banco.ecu.azzeraConteggi();
    X_VacmBnz[4] = 500;
    Y_TinjBnz[4] = 6;
    scegli(0);
    banco.corri(3'000'000);
    EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM5), 0);
    EXPECT_EQ(banco.ecu.richieste(CMD_CANC_SMPL_BNZ), 0);
    EXPECT_EQ(banco.ecu.richieste(CMD_CANC_SMPL_GAS), 0);
    EXPECT_EQ(X_VacmBnz[4], 500);
    EXPECT_EQ(mappa->CmbShoRpm->currentIndex(), 0);

    // Another car, sampling in 3200-3700, on the same cable: the list shows
    // its band after its first read of block 5, and it gets nothing.
    EcuSim altra;
    altra.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
    altra.blocco5[14] = char(3700 & 0xFF);
    altra.blocco5[15] = char(3700 >> 8);
    altra.blocco5[16] = char(3200 & 0xFF);
    altra.blocco5[17] = char(3200 >> 8);
    banco.suCom[1] = &altra;
    banco.comm.ComState = ComChiuso;
    ASSERT_TRUE(banco.finoA([] { return LetturaIniziale; }, 1'000'000));
    ASSERT_TRUE(banco.finoA([] { return !LetturaIniziale; }, 20'000'000));
    banco.corri(1'000'000);
    EXPECT_EQ(mappa->CmbShoRpm->currentIndex(), 2);
    EXPECT_EQ(IndiceSogliaMapping, 2);
    EXPECT_EQ(altra.richieste(CMD_WRT_MEM5), 0);

    // A band picked offline is not the car's: at the reconnection nothing is
    // written and the list shows the car's band again.
    RichiestaOffline = true;
    ASSERT_TRUE(banco.finoA([] { return ModoOffline; }, 1'000'000));
    banco.corri(100'000);
    scegli(1);
    EXPECT_EQ(mappa->CmbShoRpm->currentIndex(), 1);
    banco.corri(1'000'000);
    ModoOffline = false;
    banco.comm.ComState = ComChiuso;
    ASSERT_TRUE(banco.finoA([] { return LetturaIniziale; }, 1'000'000));
    ASSERT_TRUE(banco.finoA([] { return !LetturaIniziale; }, 20'000'000));
    banco.corri(3'000'000);
    EXPECT_EQ(altra.richieste(CMD_WRT_MEM5), 0);
    EXPECT_EQ(altra.richieste(CMD_CANC_SMPL_BNZ), 0);
    EXPECT_EQ(banda(altra), std::make_pair(3200, 3700));
    EXPECT_EQ(mappa->CmbShoRpm->currentIndex(), 2);
    banco.suCom[1] = &banco.ecu;
}

// An ECU that refuses the band (block 5) and the petrol samples' clear: each
// is tried a few times and given up, named once; the link stays on its port,
// the gas clear goes out, the list shows the band the ECU keeps and the map
// its petrol samples.
TEST_F(MappaConEcu, ARefusedBandChangeIsSaidOnceAndNotRepeated)
{
    mappa->CmdMapRead_Click();
    banco.corri(3'000'000);
    const int campioni = Campioni(X_VacmBnz);
    ASSERT_GT(campioni, 0);
    banco.ecu.aggiungiGuasto({TipoGuasto::Stato, CMD_WRT_MEM5});
    banco.ecu.aggiungiGuasto({TipoGuasto::Stato, CMD_CANC_SMPL_BNZ});
    banco.ecu.azzeraConteggi();
    const int aperture = banco.porte.com.openCalls;
    const int invii = RifiutiMassimi * (banco.comm.NumReSendEffettivo() + 1);

    mappa->CmbShoRpm->setCurrentIndex(2);
    mappa->CmbShoRpm_Click();
    EXPECT_EQ(Campioni(X_VacmBnz), 0);
    banco.corri(30'000'000);
    const int scritture = banco.ecu.richieste(CMD_WRT_MEM5);
    const int cancellazioni = banco.ecu.richieste(CMD_CANC_SMPL_BNZ);
    EXPECT_GT(scritture, 0);
    EXPECT_LE(scritture, invii);
    EXPECT_GT(cancellazioni, 0);
    EXPECT_LE(cancellazioni, invii);
    EXPECT_EQ(banco.ecu.richieste(CMD_CANC_SMPL_GAS), 1);
    EXPECT_EQ(banco.porte.com.openCalls, aperture);
    // Each said once, by what it is.
    const QString nomeBanda = TestoPropri(TestoProprio::BandaMappa);
    const QString nomeCanc = TestoPropri(TestoProprio::RifiutoCancPuntiBnz);
    EXPECT_EQ(vista.rifiutate.filter(nomeBanda).size(), 1) << vista.rifiutate.join('\n').toStdString();
    EXPECT_EQ(vista.rifiutate.filter(nomeCanc).size(), 1) << vista.rifiutate.join('\n').toStdString();
    EXPECT_FALSE(vista.rifiutate.join('\n').contains(TestoPropri(TestoProprio::ChiusuraBlocco5)));
    // What the ECU holds is shown: its band, its petrol samples.
    EXPECT_EQ(Blk5.GiriMappaturaMin, 2250);
    EXPECT_EQ(mappa->CmbShoRpm->currentIndex(), 0);
    EXPECT_GE(Campioni(X_VacmBnz), campioni); // (the ECU samples on meanwhile)

    const qsizetype dette = vista.rifiutate.size();
    banco.corri(30'000'000);
    EXPECT_EQ(banco.ecu.richieste(CMD_WRT_MEM5), scritture);
    EXPECT_EQ(banco.ecu.richieste(CMD_CANC_SMPL_BNZ), cancellazioni);
    EXPECT_EQ(vista.rifiutate.size(), dette);
}

} // namespace
