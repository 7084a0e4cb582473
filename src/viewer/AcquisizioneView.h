#pragma once
// Live acquisition of the viewer: one live-data request at a time, each
// answered sample copied into the sample buffer and handed to the live sweep,
// and between requests the fuel switch, the save prompt and the close that
// the window's handlers leave as flags.
//
// The tick runs on a wake-up source of its own (SvegliaPoll): after a tick
// that took a sample the next is due at once (the wait for the reply was
// inside the tick); after a tick that could not send (the ECU not answering,
// the link reopening) it is due a little later. It never wakes every
// millisecond to find nothing to do. The source is swappable (tests drive
// the tick by hand).

#include "viewer/CampioniView.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

// The busy indicator: a label (4155 x 375 twips) with a bar inside that
// grows by 120 twips at most every 250 ms and starts again when full. A
// visible indicator keeps the text it was shown with.
struct IndicatoreCaricamento {
    static constexpr int LarghezzaEtichetta = 4155;
    static constexpr int PassoBarra = 120;
    static constexpr double IntervalloUs = 250000;
    bool visibile = false;
    QString testo = QStringLiteral("LOADING");
    int larghezzaBarra = 0;
    double ProssimoAggiornamentoBarra = 0;
    // True when something changed (the window then repaints it).
    bool MostraCaricamento(bool mostra, const QString& t);
};

// When the next tick is due.
class SvegliaPoll {
public:
    virtual ~SvegliaPoll() = default;
    virtual void avvia(std::function<void()> tick) = 0; // first tick at once
    virtual void programma(double ritardoUs) = 0;      // next tick
    virtual void ferma() = 0;
    virtual bool attiva() const = 0;
};
// A precise single-shot Qt timer.
std::unique_ptr<SvegliaPoll> SvegliaTimerQt(QObject* parent);
// The source the viewer creates: SvegliaTimerQt unless replaced (tests, or a
// source that follows the link's own wake-ups); an empty function restores
// the default.
std::unique_ptr<SvegliaPoll> CreaSvegliaPoll(QObject* parent);
void setFabbricaSvegliaPoll(std::function<std::unique_ptr<SvegliaPoll>(QObject*)> f);

// Pause before the next tick after one that could not send.
constexpr double AttesaSenzaRisposta_us = 20000;

struct AzioniAcquisizione {
    std::function<bool()> ecuAssente;               // the link's WDogPresente
    std::function<bool()> richiediDati;             // one live-data request; true when answered
    std::function<DatiRealTime()> datiCorrenti;     // DatiRT
    std::function<void(int32_t& n)> disegnaCampione;
    std::function<void()> aggiornaCursore;
    std::function<void(bool, const QString&)> mostraCaricamento;
    std::function<void()> scriviBlocco2;            // ScriviELeggiBlocco2
    std::function<void()> chiediSalvataggio;        // the end of a recording
    std::function<void()> chiudi;                   // unloads the window
    std::function<QString()> testoAttesa;           // the communication-failure text
    std::function<void()> controllaLog;             // after each tick, outside its busy flag
};

class AcquisizioneLive {
public:
    AcquisizioneLive(CampioniView& campioni, AzioniAcquisizione azioni, std::unique_ptr<SvegliaPoll> sveglia);

    CampioniView& campioni;
    AzioniAcquisizione azioni;

    bool TimerInCorso = false;
    bool RichiestaScriviBlocco2 = false;
    bool SalvataggioRichiesto = false;
    bool ChiusuraRichiesta = false;

    // Live buffer, one request, sample 0 = the current live data whether or
    // not it was answered.
    void AvviaAcquisizione();
    // The poll timer's Enabled.
    void Abilita(bool on);
    bool Abilitato() const;
    // One tick; true when a sample was taken.
    bool Timer1_Timer();
    void RichiediScriviBlocco2() { RichiestaScriviBlocco2 = true; }

    SvegliaPoll& sveglia() { return *sveglia_; }

private:
    std::unique_ptr<SvegliaPoll> sveglia_;
};
