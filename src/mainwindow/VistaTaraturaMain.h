#pragma once
// The main window's side of the automatic calibration: the Calibration page
// and the two live-values boxes show the calibration's screen, Timer3 runs
// its tick, and the Modeling page redraws what the calibration changed.

#include "mapmodel/LogicaTaratura.h"

class FrmZB316;

class VistaTaraturaMain : public VistaTaratura {
public:
    explicit VistaTaraturaMain(FrmZB316& f) : f_(f) {}

    void SchermoCambiato() override;
    void AttivaTimer(bool attivo) override;
    int LarghezzaBarraPasso() override;
    void PlottaMatricePuntiMod(bool cinema) override;
    void PlottaLineaRifMod() override;
    void AggiornaStatoPuntoMod() override;
    void DeselezionaPuntiMod() override;
    bool CaricamentoInCorso() override;
    int IndiceTipoIniettore() override;

    LogicaTaratura* logica = nullptr;

private:
    FrmZB316& f_;
    SchermoTaratura mostrato_;
    bool primo_ = true;
};
