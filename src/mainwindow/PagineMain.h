#pragma once
// The pages of the main window's tab control and the layout on a resize:
// CheckTab prepares the page that has just become current (tab control
// height, parameters panel, focus, the page's own set-up), the resize handler
// lays the window out for its new size and the page shown with it (the other
// chart pages follow the size when they are selected). The
// window is reached through SuperficiePagine, so the rules run without one.

#include "mainwindow/Layout.h"
#include "requests/CorrectionTableEcu.h"

#include <QString>
#include <QtGlobal>

// Pages of the tab control.
enum PaginaMain { TabMappa = 0, TabModello = 1, TabTaratura = 2, TabConfigurazione = 3, TabGenerale = 4 };

// Set while the resize handler lays the window out.
extern quint8 ResizeInCorso;

// What the page rules act on. Sizes are in twips.
class SuperficiePagine {
public:
    virtual ~SuperficiePagine() = default;

    virtual int TabCorrente() = 0;
    // Selects tab t without a change notification (the caller prepares it).
    virtual void ScegliTab(int t) = 0;
    virtual bool Minimizzata() = 0;
    virtual double LarghezzaInterna() = 0;
    virtual double AltezzaInterna() = 0;
    virtual double LarghezzaEsterna() = 0;
    virtual double AltezzaEsterna() = 0;

    virtual RettangoloTwip GeometriaSst() = 0;
    virtual void ImpostaGeometriaSst(const RettangoloTwip& r) = 0;
    virtual double AltezzaFrmParametri() = 0;
    virtual double AltezzaCmdParametri() = 0;
    virtual void ImpostaPannello(const GeometriaPannello& g) = 0;
    virtual void MostraPannello(bool visibile) = 0;
    virtual void ImpostaBarraStato(const GeometriaBarraStato& g) = 0;
    virtual void DisponiPannelloParametri() = 0;

    virtual void Fuoco(const QString& controllo) = 0;
    virtual void Clessidra() = 0;
    virtual void CursorePredefinito() = 0;

    // Page set-up of the Map, Modeling and Calibration pages.
    virtual void DisponiTabMappa() = 0;
    // animato: the model's points reappear one by one (events running).
    virtual void DisponiTabModello(bool animato) = 0;
    virtual void DisponiTabTaratura() = 0;
    virtual void PlottaLineaRifMod() = 0;
    virtual void PlottaMatricePuntiMod(bool cinema) = 0;
    virtual void AggiornaStatoPuntoMod() = 0;
    virtual void DeselezionaPuntiMod() = 0;
    virtual void MostraFrmMod() = 0;
    virtual void MostraFrmMap() = 0;
    // Configuration page.
    virtual void CambiaCilindri() = 0;
    // Reads the correction table from the ECU (its result is not used).
    virtual void LeggiTabellaCorrezione() = 0;
    // Link state and the automatic calibration's state.
    virtual int ComState() = 0;
    virtual int StatoTaratura() = 0;
};

class PagineMain {
public:
    explicit PagineMain(SuperficiePagine& s) : s_(s) {}

    // Prepares the current page. A call while one runs restores the default
    // pointer and has the page current then prepared again after it.
    void CheckTab();
    // Selects tab t and prepares it (also when it is current already).
    void SelezionaTab(int t);
    // The window's resize handler. A resize that arrives while one is laid
    // out is laid out after it.
    void Ridimensiona();
    // The status bar for the current size.
    void DisponiBarraStato();

    bool CheckTabInCorso = false;
    bool CheckTabRimandato = false;
    bool ResizeRimandato = false;
    // Tab control height the layout gave (twips); the page heights derive
    // from it.
    double AltezzaBaseSstMain = 0;

private:
    void PreparaPagina(bool resize);
    void DisponiPerDimensione();

    SuperficiePagine& s_;
    bool rimandatoFuoriResize_ = false;
};
