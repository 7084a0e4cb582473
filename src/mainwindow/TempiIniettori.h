#pragma once
// Injection times as the user and the other pages see them: a smoothed copy
// of every cylinder's petrol time and gas addition, the means over the
// cylinders, the first cylinder's values and a short history of them, kept
// every second tick of the main scheduler. Also the injector panel of the
// main window (FrmInj): one number label and two bars per injector, and the
// injector selector.

#include "service/CorniceInCache.h"

#include <QGroupBox>
#include <QString>

#include <array>
#include <cstdint>

class QComboBox;
class QLabel;
class CasellaValore;
class UCtrlBar;

// ---- Results kept for the whole run (ms) -------------------------------------
extern std::array<double, 9> TempiInjBnzMedi;    // smoothed petrol time per cylinder (0..7 used)
extern std::array<double, 9> TempiInjGasAggMedi; // smoothed gas addition per cylinder (0..7 used)
extern double MediaTempiBnzMedi;                 // mean of TempiInjBnzMedi over the cylinders
extern double MediaTempiBnz;                     // mean of the raw petrol times
extern double MediaTempiGas;                     // sum of the raw gas times on gas / cylinders
extern double TempoBnzInj1;                      // smoothed petrol time of cylinder 1
extern double TempoGasInj1;                      // smoothed gas time of cylinder 1, 0 when not on gas
// The last 17 values, element 0 the newest.
extern std::array<double, 17> StoricoMediaBnz;
extern std::array<double, 17> StoricoMediaGas;
extern std::array<double, 17> StoricoBnzInj1;
extern std::array<double, 17> StoricoGasInj1;

// Puts every result above back to 0.
void AzzeraTempiIniettori();

// What one run shows: bar values per injector and the four time boxes
// (an empty text leaves a box as it is).
struct VistaTempiIniettori {
    std::array<int16_t, 8> barraBnz{};
    std::array<int16_t, 8> barraGas{};
    QString TxtInjTimePet0, TxtInjTimeGas0; // main display
    QString TxtInjTimePet1, TxtInjTimeGas1; // parameters panel
};

// One run over DatiRT, Blk2 and Blk3: smoothing, first-cylinder values,
// means, history, and what to show. voceCmbInj is the injector selector's
// item (0 all injectors, k injector k).
VistaTempiIniettori CalcolaTempiIniettori(int voceCmbInj);

// The injector panel FrmInj.
class PannelloIniettori : public CorniceInCache<QGroupBox> {
    Q_OBJECT
public:
    explicit PannelloIniettori(QWidget* parent = nullptr);

    // Shows one row per cylinder (at most the eight rows), empties every bar
    // and rebuilds the selector: "Inj_##", then "Inj_1" .. "Inj_<n>".
    void IstanzaInj(int NInj);
    // Highlights the label of the selected injector.
    void CmbInj_Click();
    // One run of the injector times onto the bars and the four boxes.
    void AggiornaTempiIniettori();

    std::array<QLabel*, 8> LblInj{};
    std::array<UCtrlBar*, 8> InjPetBar{};
    std::array<UCtrlBar*, 8> InjGasBar{};
    QComboBox* CmbInj = nullptr;
    QLabel* LblInjCmb = nullptr;
    QLabel* LblInjTPetrol = nullptr;
    QLabel* LblInjTGas = nullptr;
    // The time boxes the runs fill: index 0 under the rows (made here),
    // index 1 on the parameters panel (handed in by the window; a missing box
    // is skipped).
    std::array<CasellaValore*, 2> TxtInjTimePet{};
    std::array<CasellaValore*, 2> TxtInjTimeGas{};

private:
    void DisponiRighe();
};
