/*
 * Holds the Map page's value logic and command handlers. It maps raw samples to chart values,
 * picks the Y extent, and pairs petrol and gas samples of the same vacuum step into markers for
 * the Mod chart. The ComandiMappa handlers change no widgets. They set flags, delays and pending
 * block fields (RidisegnaMappa, RitardoLetturaPunti, RichiestaCancPunti…, RitardoScritturaBlk5)
 * that are acted on elsewhere.
 */
#include "mapmodel/LogicaMappa.h"

#include "core/BlocchiEcuConosciuti.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "mapmodel/GeometriaGrafici.h"
#include "util/GlobFunct.h"
#include "util/Numeri.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Petrol time of one table step (ms).
constexpr double PassoTabellaMs = 0.128;
// Vacuum step of a pair.
constexpr double PassoVacuumCoppie = 20.0;

} // namespace

double MaxYMappaPerCampioni(double maxYMap, const ArrayPuntiMappa& tempiBnz, const ArrayPuntiMappa& tempiGas)
{
    // m ends as the largest time in both arrays. With no samples it stays 0 and keeps the current
    // extent, and a small maximum is raised to MaxYMappaMinimo.
    double m = 0;
    for (size_t i = 0; i < tempiBnz.size(); ++i)
        m = std::max({m, tempiBnz[i], tempiGas[i]});
    if (m == 0)
        m = maxYMap;
    else if (m < MaxYMappaMinimo)
        m = MaxYMappaMinimo;
    // The extent changes only when samples reach it or fall more than 3 ms below it. A maximum
    // within 3 ms under maxYMap keeps the chart's scale steady.
    if (m >= maxYMap || (maxYMap - 3 > m && m >= MaxYMappaMinimo))
        return 2 * ArrotondaPari((m + 1) / 2);
    return maxYMap;
}

ValoreMappa ValoreCampioneMappa(double vacuum, double tempo)
{
    // Vacuum is divided by 1000 and held at 1.0; time is held at TempoMassimoCampioneMappa.
    return {vacuum > 1000 ? 1.0 : vacuum / 1000, tempo > TempoMassimoCampioneMappa ? TempoMassimoCampioneMappa : tempo};
}

bool CampioneMappaPresente(double vacuum, double tempo) { return vacuum != 0 || tempo != 0; }

ValoreMappa ValorePuntoLiveMappa(double vacuum, double tempoMedio, double maxX, double maxY)
{
    const double v = vacuum / 1000;
    return {v > maxX ? maxX : v, tempoMedio >= maxY ? maxY : tempoMedio};
}

std::vector<MarcatoreMapMod> CoppieMappaModello(const std::array<ArrayPuntiMappa, 4>& sel,
                                                 const TabellaCorrezione& tab, double limiteX, double limiteY)
{
    const ArrayPuntiMappa& gv = sel[SelVacmGas];
    const ArrayPuntiMappa& gt = sel[SelTinjGas];
    const ArrayPuntiMappa& pv = sel[SelVacmBnz];
    const ArrayPuntiMappa& pt = sel[SelTinjBnz];
    std::vector<MarcatoreMapMod> coppie;
    for (int i = 0; i < NumPuntiMappa; ++i) {
        // The negated test also skips NaN as well as zero and negative vacuum.
        if (!(pv[size_t(i)] > 0))
            continue;
        // A petrol and a gas sample pair up when their vacuums fall on the same step of 20 after
        // ArrotondaPari, and one petrol sample can pair with several gas samples.
        const double passo = ArrotondaPari(pv[size_t(i)] / PassoVacuumCoppie);
        for (int j = 0; j < NumPuntiMappa; ++j) {
            if (!(gv[size_t(j)] > 0) || ArrotondaPari(gv[size_t(j)] / PassoVacuumCoppie) != passo)
                continue;
            double x = pt[size_t(i)];
            if (!(x < limiteX))
                x = limiteX;
            double y = limiteY;
            if (gt[size_t(j)] < limiteY) {
                // Petrol times are never negative; the index stays in the
                // table's correction entries whatever the sample holds.
                const double indice = std::clamp(ArrotondaPari(x / PassoTabellaMs), 0.0, double(UltimaVoceCorrezione));
                // The two x terms cancel, so y is the gas time plus the table's correction at the
                // petrol time. For example, x 5, correction 0.3 and gas 7 give 7.3. A gas time at
                // or past limiteY leaves y at the limit.
                y = x + tab[size_t(indice)] + (gt[size_t(j)] - x);
            }
            coppie.push_back({x, y, true});
        }
    }
    return coppie;
}

bool LblCalRpmOpaca(bool autoTuning, int giri, int giriMin, int giriMax)
{
    return autoTuning && giriMin <= giri && giri <= giriMax;
}

void ComandiMappa::ChkAbilAcqVacum_Click(bool spuntato)
{
    // The box cannot stay checked while Blk2.AbilAcqVacum is 0.
    if (spuntato && Blk2.AbilAcqVacum == 0)
        spuntato = false;
    AutoTuning = spuntato;
    // Checking restarts the point-reading delay and turns off manual reading; unchecking does the
    // opposite.
    RitardoLetturaPunti = spuntato ? 1.0 : 0;
    LetturaAbilitata = !spuntato;
}

void ComandiMappa::CmdMapRead_Click() { RitardoLetturaPunti = 1.0; }

bool ComandiMappa::CmbShoRpm_Click(int indice)
{
    // An out-of-range index is refused. The result is true only when a different band is
    // requested.
    if (indice < 0 || indice >= SoglieMappingMin.size() || indice >= SoglieMappingMax.size())
        return false;
    if (SoglieMappingMin[indice] == Blk5.GiriMappaturaMin && SoglieMappingMax[indice] == Blk5.GiriMappaturaMax) {
        // The band the ECU samples in already: its samples stay and nothing
        // goes out; a pick of another band not yet written is taken back.
        IndiceSogliaMapping = indice;
        Blk5DaScrivere.GiriMappaturaMin = NessunaModificaLong;
        Blk5DaScrivere.GiriMappaturaMax = NessunaModificaLong;
        if (CampiDaScrivere(Blk5DaScrivere).isEmpty()) {
            RitardoScritturaBlk5 = 0;
            RichiestaScritturaBlk5 = false;
        }
        return false;
    }
    // A new band invalidates every sample, so both sides are cleared here and on the ECU, and the
    // Mod markers are hidden.
    NascondiShpMapMod();
    AzzeraPuntiGas();
    AzzeraPuntiBnz();
    IndiceSogliaMapping = indice;
    Blk5DaScrivere.GiriMappaturaMax = SoglieMappingMax[indice];
    Blk5DaScrivere.GiriMappaturaMin = SoglieMappingMin[indice];
    RichiestaCancPuntiGas = RichiestaCancPuntiBnz = true;
    RidisegnaMappa = true;
    RitardoScritturaBlk5 = 1.0;
    return true;
}

void ComandiMappa::CmdMapClrGas_Click()
{
    RichiestaCancPuntiGas = true;
    NascondiShpMapMod();
    AzzeraPuntiGas();
    RidisegnaMappa = true;
}

void ComandiMappa::CmdMapClrPet_Click()
{
    RichiestaCancPuntiBnz = true;
    NascondiShpMapMod();
    AzzeraPuntiBnz();
    RidisegnaMappa = true;
}

void ComandiMappa::NascondiShpMapMod()
{
    for (MarcatoreMapMod& m : ShpMapMod)
        m = MarcatoreMapMod{};
}

void ComandiMappa::AggiornaMappa(bool compute, bool vistaEsperto)
{
    const int n = OrdinaPuntiMappati();
    // Compute needs at least one sorted point and is unavailable during auto-tuning.
    ComputeAbilitato = n >= 1 && !AutoTuning;
    if (vistaEsperto)
        SalvaPuntiMappati(PercorsoMapTxt());
    if (compute)
        PlottaPuntiMappa();
}

void ComandiMappa::PlottaPuntiMappa()
{
    // With no pair found, the list is left at one default-constructed marker.
    ShpMapMod.resize(1);
    const std::vector<MarcatoreMapMod> coppie = CoppieMappaModello(PuntiSelezionati, TabCorrezione, GraficoMod.LimiteX(), GraficoMod.LimiteY());
    if (coppie.empty())
        return;
    ShpMapMod = coppie;
}

bool ComandiMappa::ApriFileMappa(const QString& nome)
{
    // A file gone since the dialog changes nothing; one that is there but
    // cannot be read (a folder, a FIFO, no permission) is refused with why by
    // the reader.
    if (nome.isEmpty() || !QFileInfo::exists(nome))
        return false;
    if (!CaricaFilePunti(nome))
        return false;
    // Redrawing is requested only after a successful load.
    RidisegnaMappa = true;
    return true;
}

bool ComandiMappa::SalvaFileMappa(const QString& nome) { return !nome.isEmpty() && SalvaFilePunti(nome); }
