#pragma once
// The signal viewer window. The main window fills the eight channel names
// and shows it modally with its main scheduler stopped; the viewer may change
// K_gm (to block 3's at a live start, or the cylinder choice's), which the
// caller restores with K_Lambda after it closed, and puts the block-3
// cylinder and coil counts back itself. A recording opened decodes with its
// own header's factors, never the globals.
//
// Live mode records the ECU's live data (AcquisizioneLive) and sweeps it
// across the trace area; review mode shows a recording from the slider's
// position. Opened with the link stopped the viewer is review-only.
//
// Everything with rules lives in plain classes: the channels and their
// settings file (CanaliView), the sample buffer (CampioniView), the live
// poll (AcquisizioneLive), the drawing and the cursor read-out (TracceView).
// This window shows them and turns the user's actions into their edits.
//
// Layout in twips (15 twips = 1 pixel): channel panel on the left, the zero
// markers' strip and the trace area (9120 x 7170) in the middle, the slider
// with the seek buttons below it, the mode, file, time-scale, gain and offset
// controls and the fuel switch picture on the right.

#include "viewer/AcquisizioneView.h"
#include "viewer/CampioniView.h"
#include "viewer/CanaliView.h"
#include "viewer/RegistrazioniView.h"
#include "viewer/TracceView.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QToolButton;
struct PassoSecDiv;

// The viewer's channel names, filled by the caller before it shows it.
extern std::array<QString, 8> NomiCanaliView;

// The trace area: the image of the traces, the grid dots over it and the
// cursor line, painted by one handler.
class PctSignalView : public QWidget {
    Q_OBJECT
public:
    explicit PctSignalView(ImmagineTracce& img, QWidget* parent);
    // Repaints the part of the image changed since the last call.
    void AggiornaSporco();
    void ImpostaCursore(double xTwip);
    double cursore() const { return cursore_; }
    std::function<void(double xTwip)> onMouseMove;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    ImmagineTracce& img_;
    std::vector<QPointF> griglia_;
    double cursore_ = 0;
};

class FrmView : public QDialog {
    Q_OBJECT
public:
    explicit FrmView(QWidget* owner);
    ~FrmView() override;

    // --- state (the window's own variables)
    CanaliView canali;
    CampioniView campioni;
    ImmagineTracce tracce;
    std::unique_ptr<AcquisizioneLive> acquisizione;
    IndicatoreCaricamento caricamento;
    bool FormInCaricamento = false;
    // True while a file loads or is saved (events run meanwhile): mouse
    // moves over the traces are ignored, and REC, STOP, open, reload, save,
    // seek and close do nothing.
    bool FileInCaricamento = false;
    QString FileCorrente;
    double SecondiDivisione = 5.0;
    int32_t PosizioneFinestra = 1;
    bool BloccoScroll = false;
    // Loaded span (ms) and the start of the whole log, set by the loaders;
    // 64 bits, as the link's clock counts from boot.
    int64_t TempoPrimoCampione = 0;
    int64_t TempoUltimoCampione = 0;
    int64_t TempoInizioLog = 0;
    // Where the windows of the log shown start.
    PosizioneLog posizioneLog;
    // The factors in the header of the traffic log shown: they decode that
    // recording alone. Live data and the header of a new recording take the
    // connected car's (K_gm from block 3, K_Lambda as the main window has it).
    double KGmRegistrazione = KGmPredefinito;
    double KLambdaRegistrazione = KLambdaPredefinito;
    // The recording shown lacks its end: the traffic log could not be written
    // (ErroreLogIncompleto) past MsLogIncompleto (ms after the first sample),
    // FineLogIncompleto on the log's clock.
    bool RegistrazioneIncompleta = false;
    QString ErroreLogIncompleto;
    int64_t MsLogIncompleto = 0;
    int64_t FineLogIncompleto = 0;
    // Nothing of the live run is kept: its traffic log is not open, holds an
    // older log it could not move away, or failed before it held a reply
    // (ErroreLogIncompleto says why). Its end saves nothing and shows nothing.
    bool RegistrazioneAssente = false;

    // --- controls
    std::array<QPointer<QPushButton>, 2> OptRun{};
    QPointer<QPushButton> CmdOpen, CmdReload, CmdSaveLogOsc, CmdReset;
    QPointer<QPushButton> CmdSecDivM, CmdSecDivP, CmdZoomIn, CmdZoomOut, CmdUp, CmdDw;
    QPointer<QPushButton> CmdSeekPrev, CmdSeekNext;
    QPointer<QScrollBar> SldSample;
    QPointer<QLabel> LblSecDiv, LblZoomChl, LblOffset, LblCN, LblOffsetTime, LblSample;
    QPointer<QLabel> LblLoading;
    QPointer<QFrame> ShpLoading;
    QPointer<QComboBox> CmbChnInj;
    std::array<QPointer<QLabel>, NumCanaliView> LblSignal{};
    std::array<QPointer<QLabel>, NumCanaliView> LblZero{};
    std::array<QPointer<QLabel>, NumCanaliView> PctMostra{};
    QPointer<QWidget> PctOffset;
    QPointer<PctSignalView> PctSignal;
    QPointer<QLabel> PctCommutatore;
    QPointer<QGroupBox> Frame1, Frame2;
    std::array<QPointer<QLineEdit>, NumCanaliView> TxtSignal{};
    std::array<QPointer<QCheckBox>, NumCanaliView> ChkSignal{};
    QPointer<QPushButton> CmdEscSet, CmdEscCylCoil;
    QPointer<QComboBox> CmbCyl, CmbCoil;
    QPointer<QLabel> Label1, Label2;

    // --- operations
    bool Live() const; // option 0 selected
    static bool FileExists(const QString& percorso);
    void RichiediScriviBlocco2() { acquisizione->RichiediScriviBlocco2(); }
    // A click on a mode option: the option already chosen, REC while a
    // recording runs or is being stopped, and either option during a load or
    // a save change nothing (the option's look goes back as it was).
    void OptRun_Premuto(int indice);
    void OptRun_Click(int indice);
    void SelezionaOpzione(int indice); // selects an option and runs its handler
    void ChiediSalvataggio();
    void MostraCaricamento(bool mostra, const QString& testo);
    void DisegnaUltimoCampione(int32_t& n);
    void DrawLinee();
    void AggiornaValoriCursore(double x);
    void LblSignal_Click(int indice);
    void ChkSignal_Click(int indice);
    void PctMostra_Click(int indice);
    void CmdReset_Click();
    void CmdEscSet_Click();
    void CmdEscCylCoil_Click();
    void ApriFrame2(); // right click on the "Rpm" label
    void ResizeVisiblePicture();
    void CopiaNomiCanali();
    void PosizionaZeri();
    void AggiornaSecDiv();
    void AggiornaLblZoomOffset();
    bool SalvaOsciConfig();
    // Starts the sweep again at the left edge with an empty buffer (live).
    void RiavviaSweep();
    // The traffic log closed, moved to "RxTx_Last.TXT" when `ruota`, opened
    // again and given its five-line header.
    void RiavviaLogRxTx(bool ruota);
    // After each live tick: a run whose traffic log cannot keep it is said
    // at once, as is the first failed write of the log, which marks the
    // recording incomplete.
    void ControllaLogRxTx();

    // Recording files and the slider (filled in by the file handlers):
    // review load of a file window (direction 0, +1, -1), save of the
    // current log, the slider's set-up after a load.
    bool CaricaFileView(const QString& percorso, int direzione);
    bool SalvaFileView();
    // The part of a live run before a change of cylinders that started its
    // recording again, left in "RxTx_Last.TXT": the restart is said and the
    // part offered for saving, as at the end of a run. `marca` ends a part
    // cut short (its traffic log could not be written past it).
    void OffriParteFinoAlCambio(const QByteArray& marca);
    void CaricaScalaTemporale(bool reset);
    // The slider as for a fresh recording (0, with nothing to scroll), before
    // a live start or the load of a recording opened: a recording too short
    // for the set-up does not keep the last one's position.
    void AzzeraScalaTemporale();
    void CmdOpen_Click();
    void CmdReload_Click();
    void CmdSaveLogOsc_Click();
    // The export of the sample buffer as "*.vflf": no control leads to it.
    void EsportaFileFormat();
    bool EsportaCampioniVflf();

    // Display controls (FrmViewControlli.cpp).
    void CmdSecDivM_Click();
    void CmdSecDivP_Click();
    void CmdZoomIn_Click();
    void CmdZoomOut_Click();
    void CmdUp_Click();
    void CmdDw_Click();
    void SldSample_Scroll();
    void CmdSeekNext_Click();
    void CmdSeekPrev_Click();
    // Shows the seek buttons with the slider between them, or hides them
    // and gives their places to the slider.
    void MostraSeek(bool mostra);
    void Label1_Click(); // the "CYLINDER" label: the seek buttons' switch
    void CmbChnInj_Click(int indice);

    // Reads the window's hot keys (Ctrl+Alt+Shift+S shows the "Setting" frame).
    static bool TastoImpostazioni(int tasto, Qt::KeyboardModifiers m);

    // Every close (Esc, the close button, the window manager) comes here:
    // refused during a load or a save; while a recording runs it asks for
    // the save prompt, after which the live timer closes the window.
    void reject() override;

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void creaControlli();
    void collegaComandi();
    void applicaSecDiv(const PassoSecDiv& p, QPushButton* altro);
    void seguitoCanale(bool zeri);
    void seek(int direzione);
    void mostraTitolo(const QString& percorso);
    void Form_Load();
    void ripristinaBlocco3();
    bool CaricaFile(const QString& percorso, int direzione);
    // The save dialog, then the copy of `sorgente` (ended by `marca`) to the
    // file chosen: that file, or "" when cancelled or failed (said). A
    // warning that leaves the copy whole (its cleaning, the live log not
    // reopened) goes into *avviso for the caller to show.
    QString copiaScelta(const QString& sorgente, const QByteArray& marca, QString* avviso);
    void mostraAvvisoCopia(const QString& avviso);
    // After a traffic log opened: a factor its header lacks or holds twice
    // is said, with the value used.
    void direFattoriRegistrazione(const QString& percorso);
    // The header of the traffic log last loaded; none after any other load.
    std::optional<CostantiLog> costantiCaricate_;
    // A load, a save or the end of a recording is under way.
    bool occupato() const { return FileInCaricamento || fineRegistrazione_; }
    // True when the close waits (see reject).
    bool chiusuraRinviata();
    bool fineRegistrazione_ = false;
    bool primaPartenzaLive_ = true;
    bool logRiavviatoAlCaricamento_ = false;
    bool erroreCaricamentoMostrato_ = false;
    bool blocco3Salvato_ = false;
    int16_t cilindriAllApertura_ = 0, bobineAllApertura_ = 0;
    bool mouseInCorso_ = false;
    // Why the viewer's settings file could not be written, as last said (the
    // same reason is said once until a save goes through).
    QString erroreOsciConfigDetto_;
};

// Brings the viewer to the front and runs it modally, owned by `owner`.
// Replaceable (tests install their own); an empty function restores the
// default.
void MostraFrmView(QWidget* owner);
void setMostraFrmView(std::function<void(QWidget*)> f);
