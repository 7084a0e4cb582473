#pragma once
// What the main window's timer logic asks of the window: refreshes, page
// procedures and the windows it opens. The main window implements it; every
// hook does nothing by default, so tests and stand-ins give only what they
// need.

#include "service/EsitoAggiornamento.h"

#include <QString>

class VistaPrincipale {
public:
    virtual ~VistaPrincipale() = default;

    // start-up message window
    virtual void ElaboraMsgCom() {}
    // link status text
    virtual void AggiornaStatoCom() {}

    // configuration page
    virtual void CambiaCilindri() {}
    // The page's lists show again what the ECU holds with the edits still to
    // be written, when that changed since they were set.
    virtual void SeguiConfigurazione() {}
    virtual void AbilitaIniettoriCilindri() {}

    // Map, Modeling and Calibration pages
    virtual void AggiornaMatriceMod(bool /*forza*/) {}
    virtual void VisualizzaPuntoInjTimeMod() {}
    virtual void VisualizzaPuntoInjTimeMap() {}
    virtual void AggiornaLblCalRpm() {}
    virtual void ColoraAlfaOffset() {}
    virtual void AggiornaMappa(bool /*estesa*/) {}
    // The Map page's band list shows the band the ECU's block 5 holds (run
    // after the scheduler's requests, which may have read it).
    virtual void MostraBandaMappa() {}
    virtual void PlottaCurvaMod() {}
    // The Modeling page shows whether it waits for the connected ECU's
    // table (ModelloInAttesa).
    virtual void AggiornaAttesaModello() {}
    // Loads a configuration file; true when it was loaded.
    virtual bool ApriConfigurazione(const QString& /*nomeFile*/) { return false; }

    // live values, lamps, bars
    virtual void VisualizzaRpm() {}
    virtual void AggiornaTempiIniettori() {}
    virtual void VisualizzaLambda() {}
    virtual void VisualizzaLivelloGas() {}
    virtual void AggiornaIndicatoriStato() {}
    virtual void VisualizzaPressione() {}
    virtual void VisualizzaTemperature() {}
    virtual void VisualizzaTensione() {}

    // ECU error indicator (asks the ECU for its error memory)
    virtual void CaricaErroriEcu() {}
    // USB device watch
    virtual void ControlloDispositiviUsb() {}
    // signal viewer asked for while connected
    virtual bool OscilloscopioRichiesto() { return false; }
    virtual void ApriOscilloscopio() {}

    // selected page: 0 Map, 1 Modeling, 2 Calibration, 3 Configuration, 4 General
    virtual int TabCorrente() { return 4; }
    // a press-and-hold button of the model editor is held
    virtual bool TastoPremuto() { return false; }
    // the "Auto Tuning" check box is checked
    virtual bool AutoTuning() { return false; }

    // Runs the firmware update window modally, Timer2 stopped around it.
    // recupero: a recovery flash of an ECU left by an update; it writes back
    // and closes what piano says. *fine, when given: what the words after it
    // name.
    virtual EsitoAggiornamento EseguiAggiornamento(bool /*recupero*/, const PianoRecupero& /*piano*/ = {},
                                                   FineAggiornamento* /*fine*/ = nullptr)
    {
        return EsitoAggiornamento::NonAvviato;
    }
    virtual void CursorePredefinito() {}
    // Asks for LogicaPrincipale::RilasciaSlave to run outside the link pump
    // (it sends and waits, which the pump must never do).
    virtual void RichiediRilascioSlave() {}

    // Names edits dropped because the ECU on the line does not hold what
    // they were made on (the text says which).
    virtual void NominaModificheScartate(const QString& /*testo*/) {}
    // Names writes given up after the ECU refused them over and over (the
    // text says which).
    virtual void NominaRichiesteRifiutate(const QString& /*testo*/) {}

    // Unloads the main window (the exit path).
    virtual void Scarica() {}
};
