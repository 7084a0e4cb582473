#pragma once
// The Map page's rules apart from its window: the rescale of the time axis,
// where a sample and the live point go on the chart, the pairing of petrol
// and gas samples that marks the model chart, the rpm label's background,
// and the page's commands as edits of the data model (Auto Tuning, Read, the
// rpm band, the clears, Compute, map files). The page shows the state kept
// here and turns clicks into these calls.

#include "core/CorrectionTable.h"
#include "core/MappedPoints.h"

#include <QString>

#include <vector>

// Sample times beyond this are drawn at it (ms).
constexpr double TempoMassimoCampioneMappa = 32.0;
// The lowest top of the map's time axis (ms).
constexpr double MaxYMappaMinimo = 8.0;

// The top of the time axis that the samples call for, given the current one:
// the current one when the axis stays. m is the largest petrol or gas time
// (elements 0..60); no sample at all keeps the axis, a largest time below 8
// counts as 8; the axis moves when m reaches it or lies more than 3 below it
// (and m is at least 8), to 2 * round((m + 1) / 2), halves to even.
double MaxYMappaPerCampioni(double maxYMap, const ArrayPuntiMappa& tempiBnz, const ArrayPuntiMappa& tempiGas);

// A value pair on the map chart: vacuum / 1000 across, ms up.
struct ValoreMappa {
    double v = 0, t = 0;
    bool operator==(const ValoreMappa&) const = default;
};
// A sample's place: vacuum beyond 1000 at 1.0, a time beyond 32 ms at 32.
ValoreMappa ValoreCampioneMappa(double vacuum, double tempo);
// A slot that holds a sample: one never filled (or cleared) holds 0 and 0,
// and is not drawn.
bool CampioneMappaPresente(double vacuum, double tempo);
// The live point: vacuum / 1000 at most maxX; a mean petrol time not below
// maxY at maxY.
ValoreMappa ValorePuntoLiveMappa(double vacuum, double tempoMedio, double maxX, double maxY);

// A pair marker on the model chart (ms), shown or hidden.
struct MarcatoreMapMod {
    double x = 0, y = 0;
    bool visibile = false;
    bool operator==(const MarcatoreMapMod&) const = default;
};

// Every petrol sample (vacuum > 0) of PuntiSelezionati paired with every gas
// sample in the same vacuum step of 20 (vacuum / 20 rounded, halves to
// even): x the petrol time (limiteX, the model chart's X extent, when not
// below it), y the model's gas time at x shifted by the gas sample's time
// less x (limiteY when the gas time is not below it). The table is read at
// round(x / 0.128), kept inside it.
std::vector<MarcatoreMapMod> CoppieMappaModello(const std::array<ArrayPuntiMappa, 4>& selezionati,
                                                 const TabellaCorrezione& tab, double limiteX, double limiteY);

// The rpm label is opaque while Auto Tuning is on and the engine runs inside
// the ECU's sampling band.
bool LblCalRpmOpaca(bool autoTuning, int giri, int giriMin, int giriMax);

class ComandiMappa {
public:
    // What the page shows.
    bool AutoTuning = false;       // ChkAbilAcqVacum checked
    bool LetturaAbilitata = true;  // CmdMapRead and CmbShoRpm enabled
    bool ComputeAbilitato = false; // CmdMapCompute enabled
    // The pair markers ShpMapMod; element 0 always exists.
    std::vector<MarcatoreMapMod> ShpMapMod{MarcatoreMapMod{}};

    // The check box was clicked into state spuntato. It cannot be checked
    // while the ECU does not allow continuous sampling (Blk2.AbilAcqVacum 0).
    // Checked: the sample read runs now and then every few scheduler runs;
    // unchecked: the countdown stops. Read and the band list follow.
    void ChkAbilAcqVacum_Click(bool spuntato);
    // One read of both fuels' samples.
    void CmdMapRead_Click();
    // A new rpm band: the samples of both fuels go (here and in the ECU) and
    // the band's limits go to the ECU with block 5. An index outside the
    // band lists changes nothing (false), and so does the band the ECU
    // samples in already (its limits in Blk5): nothing is sent, and a pick of
    // another band still on its way is taken back.
    bool CmbShoRpm_Click(int indice);
    // Clear one fuel's samples, here and in the ECU; the pair markers go.
    void CmdMapClrGas_Click();
    void CmdMapClrPet_Click();
    // Clear Model: hide the pair markers.
    void NascondiShpMapMod();

    // The samples' merge and the buttons that depend on it; the text log in
    // the expert view. With compute, the pair markers are placed anew.
    void AggiornaMappa(bool compute, bool vistaEsperto);
    // Places the pair markers from PuntiSelezionati and TabCorrezione within
    // the model chart's extents (GraficoMod): the markers above 0 go; when
    // nothing pairs, marker 0 keeps its last state.
    void PlottaPuntiMappa();

    // A map file was chosen (nome "" when the dialog was cancelled). True
    // when it was loaded; a missing file, or one refused by the reader,
    // leaves the samples as they were.
    static bool ApriFileMappa(const QString& nome);
    // True when written; nothing for a cancelled dialog.
    static bool SalvaFileMappa(const QString& nome);
};
