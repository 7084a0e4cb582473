#pragma once
// The gas level sensor window: the four level thresholds of block 3 that cut
// the sensor's range into the quarters 1/4 to 4/4, as bars in sensor counts
// and as volts, with the sensor's live voltage and one lamp per quarter.
// Shown without waiting, owned by the main window, laid out anew at every
// opening.
//
// The sensor type (Blk3.TpyGLS looked up in TabLevelGasType) gives the
// default thresholds, the full-scale count and voltage, the unit and the
// orientation: a normal sensor reads more counts for a fuller tank, an
// inverted one fewer. Edits go into Blk3DaScrivere.SoglieLivello and arm
// RitardoScritturaBlk3; the window never sends anything. Sizes are in twips.
//
// The bars show the thresholds the ECU holds with the edits still on their
// way merged in, and follow the car: every poll shows again the bars and
// volt boxes that differ from them (another car, a loaded configuration, a
// factory reset), so that a bar moved then is held between what the car
// holds and writes only its own threshold.

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTimer;
struct LevelGasType;

// ---- the rules, without a window --------------------------------------------

// The sensor type of Blk3.TpyGLS; nullptr when the table has no row for it.
const LevelGasType* TipoLivelloCorrente();

// The SoglieLivello element that bar k (0 = 1/4 .. 3 = 4/4) edits.
int ElementoBarraLivello(int k, bool invertito);

// A threshold in counts as volts of the type (2 decimals); "-" when the
// type's full-scale count is 0.
QString TestoVoltSoglia(const LevelGasType& tipo, double soglia);
// The live sensor reading in counts as volts (3 decimals).
QString TestoVoltSensore(double conteggi);

// Bar i's value held between its neighbours (normal: rising from row 0 to
// row 3; inverted: falling), the lower row tested first.
int ClampaBarraLivello(const std::array<int, 4>& barre, int i, bool invertito);

// What each quarter's lamp shows for the reading r against the thresholds
// of block 3 (elements 1..4).
enum class StatoLampada { Spenta, Accesa, Lampeggia };
std::array<StatoLampada, 4> LampadeLivello(double r, const std::array<int16_t, 7>& soglie, bool invertito);

// ---- the window ---------------------------------------------------------------

class FrmLevelSetting : public QDialog {
    Q_OBJECT
public:
    explicit FrmLevelSetting(QWidget* owner);

    void DisponiControlliLivello();
    void VisualizzaSoglieLivello();
    // The poll's refresh: a new sensor type's title, unit and orientation,
    // and every bar and volt box that differs from the thresholds shown.
    void SeguiBlocco();
    // After a change of language: the title, heading and Default button.
    void CambioLingua();
    // The caption of the window's control named so, in the language in use,
    // also while the window is not open (the heading LblGasLevel alone).
    static QString Didascalia(const QString& controllo);
    void AggiornaIndicatoriLivello();
    void CmdDefaultLevel_Click();
    void HScrLevel_Change(int i);
    void Timer1_Timer();

    struct Riga {
        QLabel* LblLevel = nullptr;
        QFrame* ShpLevAct = nullptr;
        QLineEdit* TxtLevel = nullptr;
        QLabel* LblMisura = nullptr;
        QScrollBar* HScrLevel = nullptr;
    };
    const std::vector<Riga>& Righe() const { return righe_; }
    bool LampadaAccesa(int k) const;
    bool Pronti() const { return ControlliPronti; }

    QLabel* LblGasLevel = nullptr;
    QFrame* FrmLevel = nullptr;
    QPushButton* CmdBack = nullptr;
    QPushButton* CmdDefaultLevel = nullptr;
    QLabel* LblSensVal = nullptr;
    QLabel* LblSensVolt = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Esc closes the window wherever the focus is: a volt box that a bar
    // move focused keeps the key's release from the window.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void CaricaTestiLivello();
    void CreaRiga(int k);
    void AccendiLampada(int k, bool accesa);
    void MostraSoglie(const LevelGasType& tipo, const int16_t* soglie); // elements 1..4 used
    // Block 3's thresholds with the edits still to be written.
    static std::array<int16_t, 7> SoglieMostrate();

    std::vector<Riga> righe_;
    bool ControlliPronti = false;
    int IdTipoVisualizzato = 0;
    bool invertitoMostrato_ = false; // orientation of the bars as last filled
};
