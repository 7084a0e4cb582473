#pragma once
// The live values of the main window: engine speed, temperatures, pressure
// and vacuum, lambda with its bar, supply voltage, the gas level gauge and
// the state lamps. Most values appear twice: index 0 on the main display
// (the General page), index 1 on the parameters panel FrmParametri under the
// Map, Modeling and Calibration pages. The procedures only read the records
// (DatiRT, Blk2, Blk3) and never talk to the ECU.

#include "mainwindow/SegmentoLivello.h"
#include "service/CasellaValore.h"

#include <QLineEdit>
#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;
class UCtrlBar;

// Running average of the engine speed shown (rpm).
extern int32_t GiriMedi;

class PannelloValori : public QObject {
    Q_OBJECT
public:
    // Builds the main display into `principale` and the parameters panel as
    // a child of `genitorePannello`.
    PannelloValori(QWidget* principale, QWidget* genitorePannello, QObject* parent = nullptr);

    // The refreshes of the main scheduler.
    void VisualizzaRpm();
    void VisualizzaTemperature();
    void VisualizzaTensione();
    void VisualizzaPressione();
    void VisualizzaLambda();
    void VisualizzaLivelloGas();
    void AggiornaIndicatoriStato();

    // Lays out the value row of the parameters panel for its width; the fonts
    // follow the window's outer width (twips).
    void DisponiPannelloParametri(int larghezzaFinestraTwips);

    // Marks the live values, lamps, bars and the gauge as stale (greyed; lit
    // lamps drawn off) while the ECU does not answer or the link is offline,
    // and as fresh again. The refreshes go on writing underneath; only what
    // changed is redrawn.
    void SegnaDatiVecchi(bool vecchi);
    bool DatiVecchi() const { return datiVecchi_; }

    // Lamp state: on = checked on the button-shadow colour.
    static bool LampadaAccesa(const QPushButton* lampada);

    // Main display and parameters panel.
    QWidget* Principale = nullptr;
    QGroupBox* FrmParametri = nullptr;

    std::array<CasellaValore*, 2> TxtRpm{};
    std::array<CasellaValore*, 2> TxtTmpVap{};
    std::array<CasellaValore*, 2> TxtTmpGas{};
    std::array<CasellaValore*, 2> TxtPressure{};
    std::array<CasellaValore*, 2> TxtLambda{};
    // Only index 1 is made here (the injector panel holds index 0).
    std::array<CasellaValore*, 2> TxtInjTimePet{};
    std::array<CasellaValore*, 2> TxtInjTimeGas{};
    CasellaValore* TxtVacuum = nullptr;
    CasellaValore* TxtSupply = nullptr;
    UCtrlBar* BarLambda = nullptr;

    // Captions of the main display.
    QLabel* LblParRpm = nullptr;
    QLabel* LblParTmpVap = nullptr;
    QLabel* LblParTmpGas = nullptr;
    std::array<QLabel*, 2> LblParGradi{};
    QLabel* LblParPressure = nullptr;
    QLabel* LblParBar = nullptr;
    QLabel* LblParLambda = nullptr;
    QLabel* LblParLambdaMv = nullptr;
    QLabel* LblLambdaLean = nullptr;
    QLabel* LblLambdaRich = nullptr;
    QLabel* LblSupVoltage = nullptr;
    QLabel* LblParV = nullptr;
    QLabel* LblLivello = nullptr;
    // Captions of the parameters panel.
    QLabel* LblCalRpm = nullptr;
    QLabel* LblCalVacuum = nullptr;
    QLabel* LblCalInjTp = nullptr;
    QLabel* LblCalInjTg = nullptr;
    QLabel* LblCalTempVap = nullptr;
    QLabel* LblCalTempGas = nullptr;
    QLabel* LblCalPres = nullptr;
    QLabel* LblCalLambda = nullptr;

    // Gas level gauge, segment 0 the lowest, and the panel's level shape.
    std::array<SegmentoLivello*, 4> ShpGasLev{};
    QFrame* ShpCalComm = nullptr;

    // Lamps.
    QPushButton* CkbKey = nullptr;
    QPushButton* CkbeV_01 = nullptr;
    QPushButton* CkbeV_02 = nullptr;
    QPushButton* CkbStatoAlim = nullptr;
    QPushButton* CkbStatoEcu = nullptr;
    // Colour drawn transparent in the fuel lamp's picture (white when on,
    // cyan when off).
    quint32 MaskColorStatoAlim = 0xFFFF00;

    // Controls of other parts of the window the refreshes write to, when the
    // window has them: the "Auto Tuning" check box of the Map page and the
    // third cell of the status bar.
    QPointer<QWidget> ChkAbilAcqVacum;
    QPointer<CasellaValore> TxtStatusBar2;

    // Phase of the slow blink of the level gauge.
    bool LampeggioLivello = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void CostruisciPrincipale(QWidget* w);
    void CostruisciPannello();
    void ImpostaLampada(QPushButton* l, bool accesa);
    void ImpostaSfondo(QWidget* w, bool opaco);
    void LampeggiaIndicatore();

    bool datiVecchi_ = false;
};
