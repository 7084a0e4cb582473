#pragma once
// The Map page: the map file buttons (FrmMapCmd), the tuning commands
// (FrmMapTuning: Read, Auto Tuning, Compute, the clears, the rpm band), the
// legend (FrmLegendaMap) in a right-hand column, and the Map chart (FrmMap)
// to their left. The rules live in ComandiMappa; the page shows its state
// and turns clicks into its calls. Disponi fits the page to its size.

#include "mapmodel/LogicaMappa.h"

#include <QObject>
#include <QString>

#include <functional>

class GraficoMappa;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Colours of the sample labels (0xBBGGRR), shown in the legend too.
constexpr unsigned ColoreCampioneBnz = 0x0000FF; // petrol: red
constexpr unsigned ColoreCampioneGas = 0x00A000; // gas: green

class PaginaMappa : public QObject {
    Q_OBJECT
public:
    explicit PaginaMappa(QWidget* pagina);

    // Fits the frames to the page's size (the first part of DisponiTabMappa).
    void Disponi();

    // Control events.
    void ChkAbilAcqVacum_Click();
    void CmdMapRead_Click();
    void CmbShoRpm_Click();
    void CmdMapClrGas_Click();
    void CmdMapClrPet_Click();
    void CmdShpMapMod_Click();
    void CmdMapCompute_Click();
    void CmdMapOpen_Click();
    void CmdMapSave_Click();

    // The samples' merge, the Compute button, "Map.txt" in the expert view,
    // the sample labels when new samples came; with compute the pair
    // markers too.
    void AggiornaMappa(bool compute);
    // The sample labels again, only when new samples came (RidisegnaMappa):
    // the time axis first follows the samples.
    void PlottaMatricePuntiMap();
    // The time axis that the samples call for; the grid again when it moved.
    void CalcolaPassoScalaMappa();
    // The live operating point: the vacuum of the live data across, the
    // mean petrol time up, both held inside the chart.
    void VisualizzaPuntoInjTimeMap(double tempoMedioBnz);

    // Shows the command state of ComandiMappa on the buttons.
    void MostraStato();

    ComandiMappa Comandi;
    // True while the window fills its own controls: the clicks are ignored.
    std::function<bool()> RiempimentoInCorso;
    // The file dialog: the chosen path, "" when cancelled.
    std::function<QString(bool salva)> DialogoFile;
    // Called after the pair markers changed (the model chart shows them).
    std::function<void()> MarcatoriCambiati;

    QGroupBox* FrmMapCmd = nullptr;
    QPushButton* CmdMapOpen = nullptr;
    QPushButton* CmdMapSave = nullptr;
    QGroupBox* FrmMapTuning = nullptr;
    QPushButton* CmdMapRead = nullptr;
    QCheckBox* ChkAbilAcqVacum = nullptr;
    QPushButton* CmdMapCompute = nullptr;
    QPushButton* CmdMapClrGas = nullptr;
    QPushButton* CmdMapClrPet = nullptr;
    QPushButton* CmdShpMapMod = nullptr;
    QComboBox* CmbShoRpm = nullptr;
    QGroupBox* FrmLegendaMap = nullptr;
    GraficoMappa* FrmMap = nullptr;
    QLineEdit* TxtMapPetrol = nullptr;
    QLineEdit* TxtMapPressure = nullptr;

private:
    bool Occupata() const { return RiempimentoInCorso && RiempimentoInCorso(); }
    // Hourglass, the action, a 250 ms pause, the pointer back.
    void ConClessidra(const std::function<void()>& azione);
    void Marcatori();

    QWidget* pagina_;
};
