/*
 * Drives live acquisition one tick at a time. Each tick either shows the busy indicator while the
 * ECU is absent, or sends one request and stores and draws the answered sample. It then serves the
 * flags the window set and asks the wake-up source for the next tick. The wake-up source is a
 * single-shot Qt timer unless a factory set through setFabbricaSvegliaPoll replaces it.
 */
#include "viewer/AcquisizioneView.h"

#include "util/Clock.h"

#include <QTimer>

bool IndicatoreCaricamento::MostraCaricamento(bool mostra, const QString& t)
{
    if (!mostra) {
        // Hiding reports a change only when the indicator was shown or its bar was not empty.
        const bool cambia = visibile || larghezzaBarra != 0;
        visibile = false;
        larghezzaBarra = 0;
        return cambia;
    }
    const double ora = TempoMicrosecondi();
    // Calls that come sooner than IntervalloUs after the last step change nothing.
    if (!(ora > ProssimoAggiornamentoBarra))
        return false;
    if (!visibile) {
        testo = t;
        visibile = true;
    }
    larghezzaBarra += PassoBarra;
    // The bar restarts once it would reach 4155 - 105 = 4050 twips: after 33 steps it is 3960, and
    // the 34th would make 4080, so it returns to 0.
    if (!(LarghezzaEtichetta - 105 > larghezzaBarra))
        larghezzaBarra = 0;
    ProssimoAggiornamentoBarra = ora + IntervalloUs;
    return true;
}

namespace {

class SvegliaQt final : public SvegliaPoll {
public:
    explicit SvegliaQt(QObject* parent) : timer_(new QTimer(parent))
    {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
            // The flag keeps a timeout already queued before ferma from running a tick.
            if (attiva_ && tick_)
                tick_();
        });
    }
    void avvia(std::function<void()> tick) override
    {
        tick_ = std::move(tick);
        attiva_ = true;
        timer_->start(0);
    }
    void programma(double ritardoUs) override
    {
        // Microseconds become whole milliseconds with the fraction dropped: 20000 gives 20 ms, and
        // 0 gives the next turn of the event loop.
        if (attiva_)
            timer_->start(int(ritardoUs / 1000.0));
    }
    void ferma() override
    {
        attiva_ = false;
        timer_->stop();
    }
    bool attiva() const override { return attiva_; }

private:
    QTimer* timer_;
    std::function<void()> tick_;
    bool attiva_ = false;
};

} // namespace

std::unique_ptr<SvegliaPoll> SvegliaTimerQt(QObject* parent)
{
    return std::make_unique<SvegliaQt>(parent);
}

namespace {
std::function<std::unique_ptr<SvegliaPoll>(QObject*)>& fabbrica()
{
    static std::function<std::unique_ptr<SvegliaPoll>(QObject*)> f;
    return f;
}
} // namespace

std::unique_ptr<SvegliaPoll> CreaSvegliaPoll(QObject* parent)
{
    return fabbrica() ? fabbrica()(parent) : SvegliaTimerQt(parent);
}

void setFabbricaSvegliaPoll(std::function<std::unique_ptr<SvegliaPoll>(QObject*)> f)
{
    fabbrica() = std::move(f);
}

AcquisizioneLive::AcquisizioneLive(CampioniView& c, AzioniAcquisizione a, std::unique_ptr<SvegliaPoll> s)
    : campioni(c), azioni(std::move(a)), sveglia_(std::move(s))
{
}

void AcquisizioneLive::AvviaAcquisizione()
{
    campioni.AvviaLive();
    if (azioni.richiediDati)
        azioni.richiediDati();
    campioni.NumeroCampioni = 0;
    campioni.BufferCampioni[0] = azioni.datiCorrenti ? azioni.datiCorrenti() : DatiRealTime{};
}

void AcquisizioneLive::Abilita(bool on)
{
    if (on)
        sveglia_->avvia([this] { Timer1_Timer(); });
    else
        sveglia_->ferma();
}

bool AcquisizioneLive::Abilitato() const
{
    return sveglia_->attiva();
}

bool AcquisizioneLive::Timer1_Timer()
{
    // A call made while a tick is still running returns at once without taking a sample.
    if (TimerInCorso)
        return false;
    TimerInCorso = true;
    bool preso = false;
    const QString attesa = azioni.testoAttesa ? azioni.testoAttesa() : QString();
    if (azioni.ecuAssente && azioni.ecuAssente()) {
        if (azioni.mostraCaricamento)
            azioni.mostraCaricamento(true, attesa);
    } else {
        if (azioni.mostraCaricamento)
            azioni.mostraCaricamento(false, attesa);
        // What is pending (the window's first paint, the last sample's
        // repaint) runs now, not inside the pauses between the request's
        // bytes: an ECU drops a request whose bytes come too far apart, and
        // the link then waits out the whole reply time before it resends.
        AttesaMicrosecondi(0);
        if (azioni.richiediDati && azioni.richiediDati()) {
            int32_t n = campioni.Memorizza(azioni.datiCorrenti ? azioni.datiCorrenti() : DatiRealTime{});
            if (azioni.disegnaCampione)
                azioni.disegnaCampione(n);
            // Set again after drawing because disegnaCampione takes n by reference and may change
            // it.
            campioni.NumeroCampioni = n;
            if (azioni.aggiornaCursore)
                azioni.aggiornaCursore();
            preso = true;
        }
    }
    if (RichiestaScriviBlocco2) {
        if (azioni.scriviBlocco2)
            azioni.scriviBlocco2();
        RichiestaScriviBlocco2 = false;
    }
    TimerInCorso = false;
    if (azioni.controllaLog)
        azioni.controllaLog();
    if (SalvataggioRichiesto) {
        if (azioni.chiediSalvataggio)
            azioni.chiediSalvataggio();
        SalvataggioRichiesto = false;
    }
    if (ChiusuraRichiesta) {
        // The source is stopped before the window closes, and no next tick is scheduled.
        Abilita(false);
        if (azioni.chiudi)
            azioni.chiudi();
        return preso;
    }
    // The next tick comes 0 us after a sample, otherwise after 20000 us (20 ms).
    sveglia_->programma(preso ? 0.0 : AttesaSenzaRisposta_us);
    return preso;
}
