#pragma once
// The Expert page: behind two passwords, the expert options of blocks 2, 3
// and 5 that the configuration page does not show, the work-hour counters
// and, at the second level, the RUN/SLAVE switch of the ECU.
//
// Locked it shows the password row only; level 1 shows FrmExp, level 2 also
// FrmTrueExpert. Every activation refills all controls from the current
// records with the edits still on their way merged in (what the ECU will
// hold), and a poll shows again every control whose value differs from them
// (another car, a loaded configuration, a factory reset), leaving alone a
// list the user has open and a timing box being typed in whose value did not
// change; a user's change writes the to-write copy of its block and arms
// that block's write countdown (the page itself never sends). The layout file
// LNG/exp.cfg is applied at load and at every unlock at level 1. The window
// deletes itself when closed: the next opening starts locked.
//
// Controls are placed in twips inside their frames (15 twips a pixel).

#include "service/LayoutExpert.h"
#include "service/WindowUtils.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
struct BloccoParametri5;

class FrmSetExpert : public QDialog {
    Q_OBJECT
public:
    explicit FrmSetExpert(QWidget* owner);

    // Every activation: fills every control from the current records and
    // puts the focus into the password box. Writes nothing.
    void Aggiorna();
    // The poll: every control whose value differs from the current records
    // (with their pending edits) shows it. Writes nothing.
    void SeguiValori();
    static constexpr int PeriodoSeguiValori = 500; // ms
    // The page's controls in the window's order (what the layout file names).
    const QList<QWidget*>& Controlli() const { return controlli_; }
    // Applies LNG/exp.cfg, unless it would put out of sight a control the
    // page needs to be unlocked, or keep a level from being seen whole (see
    // VerificaLivelli): then the page keeps its own layout, and the first
    // such refusal of the window is said in a box.
    void LayoutExpertDaFile();
    // Those controls and where each must stay.
    QList<ControlloIndispensabile> Indispensabili() const;
    // Whether, with the controls where a layout would put them, each level
    // of the unlocked page is seen whole: its window, centred as the unlock
    // centres it, within the available area of the window's screen, every
    // control it shows inside its frame and large enough, and some control
    // shown in each of its frames.
    RifiutoLayout VerificaLivelli(const QList<PosizioneLayout>& posizioni) const;
    // The window's inside at a level (1 or 2) for its frames' geometry.
    static QSize DimensioneLivello(int livello, const QRect& frmExp, const QRect& frmTrueExpert);
    // 0 locked, 1 or 2.
    int Livello() const;
    // After a change of language: the title, the captions, the columns and
    // the window's size for them, the diagnosis items and the hour counters'
    // captions in the new language. Writes nothing.
    void CambioLingua();
    // The caption the window gives its control of that name in the language
    // in use (voci: the window's dictionary entries when already read); a
    // null string for a control it does not caption.
    static QString Didascalia(const QString& controllo, const QStringList& voci = {});

    QLabel* LblPw = nullptr;
    QLineEdit* TxtPw = nullptr;
    QGroupBox* FrmExp = nullptr;
    QGroupBox* FrmTrueExpert = nullptr;

    QCheckBox* ChkAbilComp = nullptr;
    QCheckBox* ChkAbilCompRpm = nullptr;
    QCheckBox* ChkMaxPower = nullptr;
    QComboBox* CmbMaxPowerSoh = nullptr;
    QComboBox* CmbpressVolRef = nullptr;
    QComboBox* CmbtempVolRef = nullptr;
    QComboBox* CmbTypSensTemp = nullptr;
    QComboBox* CmbTypSensMap = nullptr;
    QComboBox* CmbSafetyCar = nullptr;
    QComboBox* CmbBadBit = nullptr;
    QCheckBox* ChkSingleChComm = nullptr;
    QComboBox* CmbDefTimeSovra = nullptr;
    QComboBox* CmbValuePreInj = nullptr;
    QComboBox* CmbTemperUnderPreInj = nullptr;
    QCheckBox* ChkMinRpmAbil = nullptr;
    QComboBox* CmbRpmHight = nullptr;
    QComboBox* CmbRpmLow = nullptr;
    QPushButton* CmdClearHoursCnt = nullptr;
    QLabel* LblTimeWork = nullptr;
    QLabel* LblSafetyCar = nullptr;
    QLabel* LblPressSens = nullptr;
    QLabel* LblTempSens = nullptr;
    QLabel* LblPressVo = nullptr;
    QLabel* LblTempVo = nullptr;
    QLabel* LblDefTimeSovra = nullptr;
    QLabel* LblValuePreInj = nullptr;
    QLabel* LblTemperUnderPreInj = nullptr;
    QLabel* LblSogliaInj = nullptr;
    QLabel* LblMinPowerSoh = nullptr;
    QLabel* LblMinPowerSol = nullptr;

    QPushButton* CmdChangeStatoEcu = nullptr;
    QLabel* LblStatoEcu = nullptr;
    QCheckBox* ChknotOsservaRpm = nullptr;
    QCheckBox* ChkversoComm = nullptr;
    QLabel* LblnotOsservaRpm = nullptr;
    QLabel* LblversoComm = nullptr;
    QLineEdit* Txtsoh_Tfra_Comm = nullptr;
    QLineEdit* TxtSoh_Ton_Comm = nullptr;
    QLabel* Lblsoh_Tfra_Comm = nullptr;
    QLabel* LblSoh_Ton_Comm = nullptr;

    // Set while the page fills its own controls: no handler writes then.
    bool RiempimentoInCorso = false;

protected:
    // Esc and reject end the window as a close does: it is deleted, and the
    // next opening builds it anew.
    void done(int r) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Costruisci();
    void CaricaTestiExpert();
    // Widens a column of captions to its longest text at the window's font
    // (other languages' captions are longer) and moves what lies to its
    // right over by as much; the frames grow with it.
    void AdattaColonneAiTesti();
    void Sblocca();
    // The window's size for the level shown (nothing while locked).
    void DimensionaPerLivello();
    // tutto: the timing boxes too, whatever they show.
    void MostraValori(bool tutto);
    void VisualizzaExpert2(const BloccoParametri5& b5, bool tutto);
    void MostraSoh(QLineEdit* box, double valore);
    void AggiornaOre(double minuti1, double minuti2);
    void CmbRpmHight_Click();
    void CmbRpmLow_Click();
    void ChkSingleChComm_Click();
    void CmdClearHoursCnt_Click();
    void CmdChangeStatoEcu_Click();
    void InvioSoh(QLineEdit* box, double BloccoParametri5::*campo);
    void ColoraSoh(QLineEdit* box, bool modificato);

    QList<QWidget*> controlli_;
    bool layoutRifiutatoDetto_ = false;
    QString testoMinutiLavoro1_;
    QString testoMinutiLavoro2_;
    std::array<double, 2> minutiMostrati_{};
    std::array<double, 2> sohMostrati_{}; // the values the two timing boxes were filled with
    QTimer* timerValori_ = nullptr;
    CancellazioneRinviabile cancellazione_{this};
};
