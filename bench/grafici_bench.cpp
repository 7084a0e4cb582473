// The Modeling page's scheduler refreshes with nothing new to show: the live
// trail (every 5 ticks), the slope and offset colours (every 24) and the
// correction curve (every 54), run together on the real page, headless.
// Target: at most 0.5 ms a run, and no repaint when nothing changed.
// Then the Map page's map refresh (below).

#include "core/Calibration.h"
#include "core/CorrectionTable.h"
#include "core/MappedPoints.h"
#include "mapmodel/EditorModello.h"
#include "mapmodel/GraficoMappa.h"
#include "mapmodel/PaginaMappa.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/VistaGraficoModello.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr double ObiettivoMs = 0.5;

void AggiornamentiPaginaModello(benchmark::State& state)
{
    QWidget finestra;
    auto* pagina = new PaginaModello(&finestra, &finestra);
    finestra.resize(900, 560);
    finestra.show();
    ParametriTaratura = ParametriTaraturaDefault();
    DisponiMatriceModDefault(LineaMod);
    CalcolaCorrezione(TabCorrezioneEcu, LineaMod);
    pagina->DisponiTabModello();
    pagina->MostraVistaEsperto(true);
    std::array<double, 17> bnz{}, gas{};
    for (size_t i = 0; i < bnz.size(); ++i) {
        bnz[i] = 3.0 + 0.1 * double(i);
        gas[i] = 3.2 + 0.1 * double(i);
    }
    // First run places everything; what follows repeats it unchanged.
    pagina->VisualizzaPuntoInjTimeMod(bnz, gas);
    pagina->PlottaCurvaMod();
    pagina->ColoraAlfaOffset();
    QApplication::processEvents();
    const int dipinture = pagina->FrmMod->Dipinture;
    const int invalidazioni = pagina->FrmMod->Invalidazioni;
    for (auto _ : state) {
        pagina->VisualizzaPuntoInjTimeMod(bnz, gas);
        pagina->ColoraAlfaOffset();
        pagina->PlottaCurvaMod();
        QApplication::processEvents();
    }
    state.counters["repaints"] = double(pagina->FrmMod->Dipinture - dipinture);
    state.counters["areas_invalidated"] = double(pagina->FrmMod->Invalidazioni - invalidazioni);
    state.counters["target_ms"] = ObiettivoMs;
}
BENCHMARK(AggiornamentiPaginaModello)->Unit(benchmark::kMillisecond);

// The Map page's map refresh (every 54 ticks while the page is shown) with
// 60 petrol and 60 gas samples on the chart: without new samples it places
// and repaints nothing; with new samples every run it places all 120 labels
// again and repaints the chart. Target: at most 1 ms a run.
constexpr double ObiettivoMappaMs = 1.0;

void CampioniPerBench(double scarto)
{
    for (int i = 0; i < NumPuntiMappa; ++i) {
        X_VacmBnz[size_t(i)] = 200 + 10 * i;
        Y_TinjBnz[size_t(i)] = 2 + 0.1 * i + scarto;
        X_VacmGas[size_t(i)] = 210 + 10 * i;
        Y_TinjGas[size_t(i)] = 2.4 + 0.1 * i + scarto;
    }
}

void AggiornamentoPaginaMappa(benchmark::State& state)
{
    const bool nuovi = state.range(0) != 0;
    QWidget finestra;
    auto* mappa = new PaginaMappa(&finestra);
    finestra.resize(900, 560);
    finestra.show();
    CampioniPerBench(0);
    mappa->Disponi();
    QApplication::processEvents();
    const int ridisegni = mappa->FrmMap->Ridisegni;
    int giro = 0;
    for (auto _ : state) {
        if (nuovi) {
            CampioniPerBench(0.01 * (++giro % 2));
            RidisegnaMappa = true;
        }
        mappa->AggiornaMappa(false);
        QApplication::processEvents();
    }
    state.counters["repaints"] = double(mappa->FrmMap->Ridisegni - ridisegni);
    state.counters["target_ms"] = ObiettivoMappaMs;
}
BENCHMARK(AggiornamentoPaginaMappa)->ArgName("new_samples")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
