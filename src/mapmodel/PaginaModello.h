#pragma once
// The Modeling page of the main window: the Mod chart (FrmMod), the point
// editing controls (FrmModPnt), the slope and offset controls (FrmModLine)
// and the configuration buttons (FrmModCmd). The editing rules live in
// EditorModello, what the chart shows in GraficoModello; this class builds
// the controls, shows their state and turns the user's actions into edits.

#include "mapmodel/EditorModello.h"
#include "mapmodel/GraficoModello.h"

#include <QList>
#include <QObject>

#include <array>
#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;
class VistaGraficoModello;

class PaginaModello : public QObject {
    Q_OBJECT
public:
    explicit PaginaModello(QWidget* pagina, QObject* parent = nullptr);

    EditorModello Editor;
    GraficoModello Grafico;

    // Fits the frames to the page's size, recomputes the chart from FrmMod's
    // new size, then redraws the model (animated, or at once for a resize),
    // the boxes, the reference line, and selects nothing.
    void DisponiTabModello(bool animato = true);
    void PlottaMatricePuntiMod(bool cinema);
    void PlottaLineaRifMod();
    void AggiornaStatoPuntoMod();
    void DeselezionaPuntiMod();
    // Takes the table read from the ECU into the working table and, when it
    // changed or when forced, rebuilds the model line from it.
    void AggiornaMatriceMod(bool forza);
    // The slope and offset boxes against the calibration's limits, and the
    // newest trail marker's colour by the volumetric compensation.
    void ColoraAlfaOffset();
    // The live trail from the histories of petrol and gas times.
    void VisualizzaPuntoInjTimeMod(const std::array<double, 17>& storicoBnz, const std::array<double, 17>& storicoGas);
    // The correction curve of the table last read from the ECU.
    void PlottaCurvaMod();
    void MostraVistaEsperto(bool esperto);
    // While the page waits for the connected ECU's table its editing
    // controls are greyed, and so is the model on the chart, as values not
    // yet read are.
    void MostraAttesa(bool attesa);
    bool AttesaMostrata() const { return attesa_; }
    bool TastoPremuto() const { return Editor.TastoPremuto != 0; }

    // Configuration buttons; the window gives them their commands.
    std::function<void()> cmdModOpen, cmdReserVar, cmdModSave;

    QGroupBox* FrmModCmd = nullptr;
    QGroupBox* FrmModPnt = nullptr;
    QGroupBox* FrmModLine = nullptr;
    VistaGraficoModello* FrmMod = nullptr;
    QLineEdit* TxtGasMod = nullptr;
    QLineEdit* TxtPetrolMod = nullptr;
    QList<QLineEdit*> TxtXPos, TxtYPos;
    QLineEdit* TxtALfaPos = nullptr;
    QLineEdit* TxtOffsetPos = nullptr;
    QPushButton *CmdModOpen = nullptr, *CmdReserVar = nullptr, *CmdModSave = nullptr;
    QPushButton *CmdReset = nullptr, *CmdResetLine = nullptr;
    // The eight press-and-hold buttons, in TastoModello order.
    std::array<QPushButton*, 8> Tasti{};

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void MostraCaselle();
    void PosizionaTitoli();

    QWidget* pagina_;
    bool attesa_ = false;
};
