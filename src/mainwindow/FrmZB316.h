#pragma once
// The main window: menus, the tab control of the pages, the link status line,
// and the three timers that drive the program (Timer1 the link pump, Timer2
// the main scheduler, Timer3 the automatic calibration).

#include "mainwindow/LogicaPrincipale.h"
#include "mainwindow/PagineMain.h"
#include "mainwindow/SceltaPorta.h"
#include "mainwindow/StatoCom.h"
#include "mainwindow/VistaPrincipale.h"
#include "requests/ConfigCommands.h"
#include "requests/CorrectionTableEcu.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <optional>

class FrmErrEcu;
class FrmInit;
class FrmInjSet;
class FrmLevelSetting;
class FrmSetExpert;
class FrmStartUp;
class LogicaTaratura;
class VistaTaraturaMain;
class PagineGrafici;
class PannelliPrincipali;
class QFrame;
class QAction;
class QLabel;
class CasellaValore;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;

class FrmZB316 : public QMainWindow, public VistaPrincipale, public SuperficiePagine {
    Q_OBJECT
public:
    FrmZB316();
    ~FrmZB316() override;

    // Load handler: runs once, before the window is first shown.
    void Form_Load();

    void RiempiMnuLingue();
    void CaricaTestiLingua(int IdLingua);
    // The language the window's texts are in (the last one chosen).
    int LinguaMostrata = 0;

    // VistaPrincipale
    void ElaboraMsgCom() override;
    int TabCorrente() override;
    EsitoAggiornamento EseguiAggiornamento(bool recupero, const PianoRecupero& piano = {},
                                           FineAggiornamento* fine = nullptr) override;
    void CursorePredefinito() override;
    void Scarica() override;
    void AggiornaMatriceMod(bool forza) override;
    void AggiornaMappa(bool compute) override;
    void MostraBandaMappa() override;
    void AggiornaLblCalRpm() override;
    void VisualizzaPuntoInjTimeMod() override;
    void ColoraAlfaOffset() override;
    void PlottaCurvaMod() override;
    bool TastoPremuto() override;
    void AggiornaAttesaModello() override;
    void VisualizzaPuntoInjTimeMap() override;
    void RichiediRilascioSlave() override;
    void NominaModificheScartate(const QString& testo) override;
    void NominaRichiesteRifiutate(const QString& testo) override;

    // ---- link status line, device menu, ECU error indicator
    void AggiornaStatoCom() override;
    void CaricaErroriEcu() override;
    MenuPorte MenuDispositivo();
    std::array<CasellaValore*, 3> TxtStatusBar{};
    BarraStatoCom BarraStato;
    // What the status line's two boxes show now, so that a step of the link
    // that changes nothing costs them nothing (empty: to be shown again).
    std::optional<std::array<CasellaStato, 2>> BarraMostrata;
    // The time of the live data shown as the link broke (DatiRT.TimeMs);
    // empty once live data were read after it.
    std::optional<double> DatiRTPrimaDellInterruzione;
    // ----

    // ---- live values, injector bars, configuration page (PannelliPrincipali)
    void VisualizzaRpm() override;
    void AggiornaTempiIniettori() override;
    void VisualizzaLambda() override;
    void VisualizzaLivelloGas() override;
    void AggiornaIndicatoriStato() override;
    void VisualizzaPressione() override;
    void VisualizzaTemperature() override;
    void VisualizzaTensione() override;
    void CambiaCilindri() override;
    void SeguiConfigurazione() override;
    void AbilitaIniettoriCilindri() override;
    PannelliPrincipali* Pannelli = nullptr;
    // ----

    // ---- menus, hot key, window buttons, pages and layout
    void MnuFileLoadConf_Click();
    void MnuFileSaveConf_Click();
    void MnuFileEsc_Click();
    void MnuViewTab_Click(int Index);
    void SstMain_Click();
    void MnuLngT_Click(int Index);
    void MnuInfoHelp_Click();
    void MnuInfoAbout_Click();
    void Form_KeyUp(int tasto, Qt::KeyboardModifiers modificatori);
    void ImgLogo_MouseDown(QLabel* logo);
    void ImgLogo_MouseUp(QLabel* logo);
    void CmdErrInj_Click();
    void CmdExpert_Click();
    void CmdTpyGLS_Click();
    void CmdTpyInj_Click();
    void CmdView_Click();
    // The Map page's engine-speed band: clears the sampled points and writes
    // the band's limits to block 5.
    void CmbShoRpm_Click();
    // Shows or hides the expert view's extra controls.
    void MostraVistaEsperto(bool esperto);
    // Lays out the window at load, after the first CheckTab.
    void DisponiFrmMain();
    // The window's smallest size: every page's own smallest size inside the
    // tab control, with the margins of the resize layout and the parameters
    // panel under the chart pages. Captions change it: set again after a
    // change of language.
    void ImpostaDimensioneMinima();
    AzioniConfigurazione AzioniConfig();

    bool ApriConfigurazione(const QString& nomeFile) override;
    void ControlloDispositiviUsb() override;
    bool OscilloscopioRichiesto() override;
    void ApriOscilloscopio() override;
    bool AutoTuning() override;

    // SuperficiePagine
    void ScegliTab(int t) override;
    bool Minimizzata() override;
    double LarghezzaInterna() override;
    double AltezzaInterna() override;
    double LarghezzaEsterna() override;
    double AltezzaEsterna() override;
    RettangoloTwip GeometriaSst() override;
    void ImpostaGeometriaSst(const RettangoloTwip& r) override;
    double AltezzaFrmParametri() override;
    double AltezzaCmdParametri() override;
    void ImpostaPannello(const GeometriaPannello& g) override;
    void MostraPannello(bool visibile) override;
    void ImpostaBarraStato(const GeometriaBarraStato& g) override;
    void DisponiPannelloParametri() override;
    void Fuoco(const QString& controllo) override;
    void Clessidra() override;
    void DisponiTabMappa() override;
    void DisponiTabModello(bool animato) override;
    void DisponiTabTaratura() override;
    void PlottaLineaRifMod() override;
    void PlottaMatricePuntiMod(bool cinema) override;
    void AggiornaStatoPuntoMod() override;
    void DeselezionaPuntiMod() override;
    void MostraFrmMod() override;
    void MostraFrmMap() override;
    void LeggiTabellaCorrezione() override;
    int ComState() override;
    int StatoTaratura() override;

    PagineMain Pagine{*this};
    PagineGrafici* Grafici = nullptr;
    QPushButton* CmdParametri = nullptr;
    QFrame* CmdBarBack = nullptr;
    QPushButton* CmdExpert = nullptr;
    QPushButton* CmdView = nullptr;
    QLabel* ImgLogo = nullptr;
    QLabel* ImgLogoS = nullptr;
    QFrame* ShpLevel = nullptr;
    QFrame* ShpLevelS = nullptr;
    QAction* MnuInfoHelp = nullptr;
    QAction* MnuInfoAbout = nullptr;
    QPointer<FrmErrEcu> frmErrEcu;
    QPointer<FrmSetExpert> frmSetExpert;
    QPointer<FrmLevelSetting> frmLevelSetting;
    QPointer<FrmInjSet> frmInjSet;
    QPointer<FrmStartUp> frmStartUp;
    // ----

    LogicaPrincipale logica{*this};
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    // The automatic calibration run by Timer3 and the Calibration page.
    LogicaTaratura* Calibrazione = nullptr;
    VistaTaraturaMain* vistaTaratura = nullptr;

    QTabWidget* SstMain = nullptr;
    QPushButton* CmdErrInj = nullptr;
    FrmInit* frmInit = nullptr;

    QMenu* MnuFile = nullptr;
    QAction* MnuFileLoadConf = nullptr;
    QAction* MnuFileSaveConf = nullptr;
    QAction* MnuFileEsc = nullptr;
    QMenu* MnuView = nullptr;
    QAction* MnuViewTab[5] = {};
    QMenu* MnuPjct = nullptr;
    QMenu* MnuDevice = nullptr;
    QAction* MnuOffLine = nullptr;
    QAction* MnuSearcCom = nullptr;
    QList<QAction*> MnuDevCom;
    QMenu* MnuLng = nullptr;
    QList<QAction*> MnuLngT;
    QMenu* MnuInfo = nullptr;

    // True once the unload has completed (the window is about to go).
    bool Scaricata() const { return fase_ == Fase::Chiusa; }

    // The program is asked to end from outside (SIGTERM, SIGINT, SIGHUP): the
    // close box's path, without asking anything. Boxes take their answer that
    // starts nothing, dialogs are cancelled as with Esc (again and again
    // until the unload is through, for a window busy at first), and the
    // unload runs at once: the pending writes go to the ECU (what it did not
    // acknowledge is named on standard error and in the traffic log), the
    // ECU goes back to RUN where a close gives it back, the port is closed
    // and the traffic log too.
    void FineSenzaDomande();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void CostruisciControlli();
    void CostruisciComandi();
    void CostruisciBarraStato(QWidget* centro);
    void ConnettiComandi();
    void Form_Activate();
    void PassoChiusura();

    enum class Fase { Aperta, ScritturaPendenti, AttesaSlave, AttesaUscite, Chiusa };
    Fase fase_ = Fase::Aperta;
    QTimer* timerChiusura_ = nullptr;
    QTimer* timerCongedo_ = nullptr; // dismisses what waits for an answer after a request to end
    double scadenzaSlave_ = 0;
    bool chiusuraProgramma_ = false;
    // The status the program ends with: not 0 once a signal ended it while a
    // firmware update was under way.
    int codiceUscita_ = 0;
    bool boxDizionario_ = false;
    bool rilascioInCorso_ = false;
};

// The one main window, while it exists.
extern FrmZB316* FinestraPrincipale;

// Makes the start routine show a new FrmZB316 and start its first two timers.
void InstallaAvvioFinestraPrincipale();
