#pragma once
// The per-injector window: one row per cylinder with the injector's live
// petrol and gas times, its gas mode and a gas-time offset, and below the rows
// the injector sensitivity slider. Shown without waiting, owned by the main
// window, laid out anew at every opening.
//
// The window never sends anything: offsets and the sensitivity go into
// Blk3DaScrivere and arm RitardoScritturaBlk3; a mode change is posted as an
// injector-mode request (ModoInjTarget, InjRichiesto, ModoInjRichiesta) that
// the main scheduler serves. Sizes are in twips.
//
// What it shows is block 3 as the ECU holds it with the edits still on their
// way merged in, and it follows the car: at every poll the rows follow the
// cylinder count, and each selector (once no mode request is in course),
// offset and the sensitivity that differs from that block is shown again, so
// that a reconnection, a configuration load or a factory reset shows at once
// and the next edit is made on what the car holds.

#include "service/WindowUtils.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSlider;
class QTimer;
struct BloccoParametri3;

// ---- the rules, without a window --------------------------------------------

// The selector item of an injector mode: 4 the second gas mode (item 1), any
// other gas or transition mode item 0, mode 0 item 2 on rows past the first
// and no item (-1) on row 0.
int VoceModoInj(uint8_t modo, int riga);

// Offset bar steps of an offset in ms: offset / (K_Time_Inj x 10), rounded
// (halves to even) and held inside the bar's -50..50.
int PassiOffsetInj(double offsetMs);
// The offset in ms of a bar value: K_Time_Inj x 10 x steps.
double OffsetInjDaPassi(int passi);

// The sensitivity of a BadBit code in ms: (code - 1) x StepBadBit_us / 1000,
// rounded to one decimal, as text in the system's number format.
QString TestoSensibilitaInj(int badBit);

// The sensitivity slider offers the codes 1..25 at their own positions and,
// where the car holds a code outside them (0 before any block 3 was read or
// loaded, or one above 25), one more position at that end which stands for
// the code the car holds, shown as "-": the slider moved and moved back
// leaves nothing to write. codiceLetto: Blk3.BadBit.
inline constexpr int BadBitMinimo = 1;
inline constexpr int BadBitMassimo = 25;
struct ScalaSensibilitaInj {
    int minimo;
    int massimo;
};
ScalaSensibilitaInj ScalaSensibilita(int codiceLetto);
// The slider position of a code shown.
int PosizioneSensibilita(int codice);
// The code a slider position stands for.
int CodiceSensibilita(int posizione, int codiceLetto);

// What choosing a selector item asks for, from Blk3 and Blk2.
struct SceltaModoInj {
    enum Esito { Niente, Posta, Rifiuta } esito = Niente;
    int target = -1; // the mode to post
};
SceltaModoInj ValutaSceltaModoInj(int voce, int riga);

// The two live times of injector i as the window shows them (petrol, gas),
// from DatiRT.Key, Blk3.ModoInj, Blk2.RichiestaAlim and the smoothed times.
struct TempiRigaInj {
    QString petrol;
    QString gas;
};
TempiRigaInj TempiVisualizzatiInj(int i, const std::array<double, 9>& bnzMedi,
                                  const std::array<double, 9>& gasAggMedi);

// ---- the window ---------------------------------------------------------------

class FrmInjSet : public QDialog {
    Q_OBJECT
public:
    // tipoIniettore: the injector type the main window shows (the title's
    // second half); bnzMedi, gasAggMedi: the smoothed petrol times and gas
    // additions the main window keeps, read by the poll.
    FrmInjSet(QWidget* owner, const QString& tipoIniettore, const std::array<double, 9>* bnzMedi,
              const std::array<double, 9>* gasAggMedi);

    // The caption the window gives its column heading of that name in the
    // language in use; a null string for a control it does not caption so.
    static QString Didascalia(const QString& controllo);

    // Rows for n injectors (1..8; any other count leaves the rows as they
    // are); the rows beyond n are hidden.
    void DisponiIniettori(int n);
    // Selectors, offset bars and offset boxes from block 3.
    void VisualizzaIniettori();
    // The poll's and the activation's refresh: rows, selectors, offsets and
    // the sensitivity that differ from block 3 (with its pending edits).
    void SeguiBlocco();
    // After a change of language: captions, title and the selectors' items.
    void CambioLingua(const QString& tipoIniettore);
    // The injector type the main window shows now (the title's second half).
    void MostraTipo(const QString& tipoIniettore);
    // Rows shown (the injectors of the cylinder count).
    int RigheMostrate() const { return righeMostrate_; }

    // Handlers, with the row index.
    void CmbSelect_Click(int i);
    void CmbSelect_GotFocus(int i);
    void HScrTime_Change(int i);
    void CmdDefaultTime_Click(int i);
    void SldBadBit_Scroll();
    void Timer1_Timer();

    struct Riga {
        QLabel* LblInj = nullptr;
        QFrame* ShpBack = nullptr;
        QLineEdit* TxtInjFuelPetrol = nullptr;
        QLineEdit* TxtInjFuelGas = nullptr;
        QComboBox* CmbSelect = nullptr;
        QScrollBar* HScrTime = nullptr;
        QLineEdit* TxtInjGas = nullptr;
        QPushButton* CmdDefaultTime = nullptr;
        quint32 colore = 0x808080; // back colour of ShpBack, 0xBBGGRR
    };
    const std::vector<Riga>& Righe() const { return righe_; }

    QFrame* FrmInj = nullptr;
    QPushButton* CmdBack = nullptr;
    QLabel* LblInjNum = nullptr;
    QLabel* LblTimePetrol = nullptr;
    QLabel* LblTime = nullptr;
    QLabel* LblEnricht = nullptr;
    QLabel* LblInjSet = nullptr;
    QSlider* SldBadBit = nullptr;
    std::array<QLabel*, 3> LblBadBit{};
    QTimer* Timer1 = nullptr;

    // Heights in twips, as laid out.
    int AltezzaFrame() const { return altezzaFrame_; }
    int AltezzaEtichetta() const { return AltezzaRiga; }

    static constexpr int AltezzaRiga = 285; // row label height

protected:
    void changeEvent(QEvent* e) override;
    // Every close ends here: the window is deleted (once a handler that
    // waits has returned).
    void done(int r) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void CaricaTestiIniettori(const QString& tipoIniettore);
    void CreaRiga(int i);
    void SelezionaVoce(int i);
    void MostraOffset(int i);
    void MostraSensibilita();
    // Block 3 as the ECU holds it, with the edits still to be written.
    static BloccoParametri3 BloccoMostrato();
    // Frame, background panel, window and sensitivity line for n rows.
    void DimensionaFinestra(int n);

    std::vector<Riga> righe_;
    int righeMostrate_ = 0;
    std::array<double, 8> offsetMostrato_{}; // the offset each box was filled with, ms
    QString tipoIniettore_;
    bool RiempimentoInCorso = false;
    QString TestoModo3, TestoModo4, TestoModo0;
    const std::array<double, 9>* bnzMedi_;
    const std::array<double, 9>* gasAggMedi_;
    int altezzaFrame_ = 0;
    int topRiga0_ = 0;
    CancellazioneRinviabile cancellazione_{this};
};
