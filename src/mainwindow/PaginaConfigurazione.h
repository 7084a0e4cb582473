#pragma once
// The configuration page of the main window (page 3 of the tab control): the
// switch-over, sensor and injector settings of block 3 and the switch-over
// sequence of block 5, each chosen from a list.
//
// The lists and the items that show the current blocks come from
// LogicaConfigurazione (LNG/ConfigScale.ini, the type tables and a few
// built-in lists); the page puts them into its boxes. A user's choice (and
// only a user's choice: filling a list, loading the window or switching
// language writes nothing) goes into the to-write copy of its block and arms
// the block's write countdown; the request scheduler then writes it to the
// ECU.

#include "mainwindow/LogicaConfigurazione.h"

#include "core/Records.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

struct RigheConfigurazione;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// Set while code selects list items, so that the lists' choice handling
// does nothing.
extern bool RiempimentoInCorso;

// Fills the rpm-band list of the Map page from the mapping bands and selects
// the band of the current lower limit of the map acquisition, or a band
// picked and still on its way to the ECU (sets IndiceSogliaMapping).
void RiempiCmbShoRpm(QComboBox* CmbShoRpm);
// Selects the band the ECU's block 5 holds (or a band picked and still on its
// way to it) when the list shows another: run after every read of block 5,
// so that the list follows the ECU on the line. Nothing is written.
void MostraBandaCmbShoRpm(QComboBox* CmbShoRpm);

class PaginaConfigurazione : public QWidget {
    Q_OBJECT
public:
    explicit PaginaConfigurazione(QWidget* parent = nullptr);

    // Fills every list of the page; nothing is selected afterwards.
    void RiempiCmbSwtch();
    // The same on the lines of LNG/ConfigScale.ini already read.
    void RiempiCmbSwtch(const RigheConfigurazione& file);
    // Rebuilds the switch-over delay list for the chosen temperature and
    // selects the item of the current delay.
    void RiempiCmbSwtchDelay();
    // Selects in every control the entry of block 3 and block 5 as the ECU
    // holds them with the edits still to be written.
    void AggiornaComboConfigurazione();
    // Sets the lists again when what the ECU holds, or the edits to be
    // written, differ from what they were last set to (a read, a write taken
    // back, edits dropped); true when it did.
    bool SeguiValori();
    // Refreshes the page after the cylinder count or block 3 may have changed.
    void CambiaCilindri();
    // Keeps the injector modes and injector times of block 3 consistent.
    void AbilitaIniettoriCilindri();
    void AbilitaCmbPressione(bool abilita);
    static void RiempiCmbCilindri(QComboBox* lista);

    // Choice handling (connected to the user's choices; public for tests).
    void CmbSwtchRpm_Click();
    void CmbSwtchTemp_Click();
    void CmbSwtchDelay_Click();
    void CmbSwtchBar_Click();
    void CmbSwtchDelayPress_Click();
    void CmbSwtchForce_Click();
    void CmbSwtchBobine_Click();
    void CmbSwtchCilindri_Click();
    void CmbEmptyGas_Click();
    void CmbSwtchLambdaType_Click();
    void CmbTpyGLS_Click();
    void CmbTpyInj_Click();
    void OptTypFuel_Click(int Index);
    void CmbSwtchSeq_Click();

    // Shows one injector row per cylinder (the injector panel's IstanzaInj).
    std::function<void(int)> IstanzaInj;

    QComboBox* CmbSwtchRpm = nullptr;
    QComboBox* CmbSwtchTemp = nullptr;
    QComboBox* CmbSwtchDelay = nullptr;
    QComboBox* CmbSwtchForce = nullptr;
    QComboBox* CmbSwtchSeq = nullptr;
    QComboBox* CmbSwtchCilindri = nullptr;
    QComboBox* CmbSwtchBobine = nullptr;
    QComboBox* CmbTpyGLS = nullptr;
    QComboBox* CmbTpyInj = nullptr;
    QComboBox* CmbEmptyGas = nullptr;
    QComboBox* CmbSwtchBar = nullptr;
    QComboBox* CmbSwtchDelayPress = nullptr;
    QComboBox* CmbSwtchLambdaType = nullptr;
    std::array<QRadioButton*, 2> OptTypFuel{};
    QPushButton* CmdTpyGLS = nullptr; // opens the gas level sensor window
    QPushButton* CmdTpyInj = nullptr; // opens the injector window

    QGroupBox* FrmSwitch = nullptr;
    QGroupBox* FrmTyp = nullptr;
    QGroupBox* FrmSensor = nullptr;
    QGroupBox* FrmOption = nullptr;
    QLabel* LblSwtchRpm = nullptr;
    QLabel* LblSwtchTemp = nullptr;
    QLabel* LblSwtchDelay = nullptr;
    QLabel* LblSwtchForce = nullptr;
    QLabel* LblSwtchSeq = nullptr;
    QLabel* LblTypFuel = nullptr;
    QLabel* LblSwtchCilindri = nullptr;
    QLabel* LblSwtchBobine = nullptr;
    QLabel* LblTypGLS = nullptr;
    QLabel* LblTypInj = nullptr;
    QLabel* LblEmptyGas = nullptr;
    QLabel* LblSwtchPres = nullptr;
    QLabel* LblSwtchPressDelay = nullptr;
    QLabel* LblSwtchLdb = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void CostruisciControlli();
    bool ValoriDaRimostrare() const;

    ListeConfigurazione liste_; // what the lists show
    // The blocks the lists were last set to.
    std::optional<BloccoParametri3> mostrato3_;
    std::optional<BloccoParametri5> mostrato5_;

};
