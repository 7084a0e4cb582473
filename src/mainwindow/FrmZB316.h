#pragma once
// The main window: menus, the tab control of the pages, the link status line,
// and the three timers that drive the program (Timer1 the link pump, Timer2
// the main scheduler, Timer3 the automatic calibration).

#include "mainwindow/LogicaPrincipale.h"
#include "mainwindow/SceltaPorta.h"
#include "mainwindow/StatoCom.h"
#include "mainwindow/VistaPrincipale.h"

#include <QList>
#include <QMainWindow>

#include <array>

class FrmInit;
class PannelliPrincipali;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;

class FrmZB316 : public QMainWindow, public VistaPrincipale {
    Q_OBJECT
public:
    FrmZB316();
    ~FrmZB316() override;

    // Load handler: runs once, before the window is first shown.
    void Form_Load();

    void RiempiMnuLingue();
    void CaricaTestiLingua(int IdLingua);

    // VistaPrincipale
    void ElaboraMsgCom() override;
    int TabCorrente() override;
    EsitoAggiornamento EseguiAggiornamento() override;
    void CursorePredefinito() override;
    void Scarica() override;
    void AggiornaMatriceMod(bool forza) override;
    void RichiediRilascioSlave() override;

    // ---- link status line, device menu, ECU error indicator
    void AggiornaStatoCom() override;
    void CaricaErroriEcu() override;
    MenuPorte MenuDispositivo();
    std::array<QLineEdit*, 3> TxtStatusBar{};
    BarraStatoCom BarraStato;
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
    void AbilitaIniettoriCilindri() override;
    PannelliPrincipali* Pannelli = nullptr;
    // ----

    LogicaPrincipale logica{*this};
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;

    QTabWidget* SstMain = nullptr;
    int AltezzaBaseSstMain = 0;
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

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void CostruisciControlli();
    void Form_Activate();
    void PassoChiusura();

    enum class Fase { Aperta, AttesaSlave, AttesaUscite, Chiusa };
    Fase fase_ = Fase::Aperta;
    QTimer* timerChiusura_ = nullptr;
    double scadenzaSlave_ = 0;
    bool chiusuraProgramma_ = false;
    bool boxDizionario_ = false;
    bool rilascioInCorso_ = false;
};

// The one main window, while it exists.
extern FrmZB316* FinestraPrincipale;

// Makes the start routine show a new FrmZB316 and start its first two timers.
void InstallaAvvioFinestraPrincipale();
