// The Modeling page's scheduler refreshes with nothing new to show: the live
// trail (every 5 ticks), the slope and offset colours (every 24) and the
// correction curve (every 54), run together on the real page, headless.
// Target: at most 0.5 ms a run, and no repaint when nothing changed.

#include "core/Calibration.h"
#include "core/CorrectionTable.h"
#include "mapmodel/EditorModello.h"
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
