#pragma once
// The Map, Modeling and Calibration pages of the main window: their frames,
// commands and chart areas, and the page procedures the main window calls
// when a page becomes current.

#include <QObject>
#include <QList>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class PaginaMappa;
class PaginaModello;
class PaginaTaratura;
class QPushButton;
class QWidget;

// State of the automatic calibration; 0 while idle.
extern int StatoTaratura;

class PagineGrafici : public QObject {
    Q_OBJECT
public:
    PagineGrafici(QWidget* paginaMappa, QWidget* paginaModello, QWidget* paginaTaratura,
                  QObject* parent = nullptr);

    void DisponiTabMappa();
    void DisponiTabModello(bool animato = true);
    void DisponiTabTaratura();
    void PlottaLineaRifMod();
    void PlottaMatricePuntiMod(bool cinema);
    void AggiornaStatoPuntoMod();
    void DeselezionaPuntiMod();

    // Map page
    PaginaMappa* Mappa = nullptr;
    QGroupBox* FrmMapTuning = nullptr;
    QPushButton* CmdMapRead = nullptr;
    QCheckBox* ChkAbilAcqVacum = nullptr;
    QComboBox* CmbShoRpm = nullptr; // engine-speed band of the map sampling
    QFrame* FrmMap = nullptr;
    // Modeling page
    PaginaModello* Modello = nullptr;
    // Calibration page
    PaginaTaratura* Taratura = nullptr;
    QPushButton* CmdCalStart = nullptr;
    QPushButton* CmdCalCancel = nullptr;
    QGroupBox* FrmCalStatus = nullptr;
    QLabel* LblCalStep = nullptr;
    QLabel* LblCalMsg = nullptr;

};
