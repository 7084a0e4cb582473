#include "link/RisveglioLink.h"

#include "link/ClsComm.h"
#include "util/Clock.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
std::vector<RisveglioLink*> g_istanze;
// The longest interval armed (also while the step waits: no step lasts it),
// and the mark of the step waiting.
constexpr int Sospensione_ms = 3600 * 1000;
constexpr double InSospeso = -2;
} // namespace

RisveglioLink::RisveglioLink(QTimer* timer, std::function<ClsComm*()> comm, Quando quando,
                             std::function<void()> passo, QObject* parent)
    : QObject(parent), timer_(timer), comm_(std::move(comm)), quando_(std::move(quando)), passo_(std::move(passo))
{
    g_istanze.push_back(this);
    timer_->setSingleShot(false);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { this->passo(); });
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] { Riarma(); });
}

RisveglioLink::~RisveglioLink()
{
    g_istanze.erase(std::remove(g_istanze.begin(), g_istanze.end(), this), g_istanze.end());
}

void RisveglioLink::PortaInChiusura()
{
    for (RisveglioLink* r : g_istanze)
        r->notifica(false, -1);
}

void RisveglioLink::passo()
{
    if (inPasso_)
        return;
    inPasso_ = true;
    scadenzaArmata_ = -1;
    ++passi_;
    // The bytes are read by the step; until it is over, waiting bytes are no
    // news.
    notifica(false, -1);
    passo_();
    inPasso_ = false;
    // Armed again now, not at the next sleep in the loop: a step that paused
    // left the timer asleep, and the code after it may wait in short passes
    // that never sleep there.
    Riarma();
}

void RisveglioLink::notifica(bool attiva, int fd)
{
    if (!attiva) {
        if (notifier_ && notifier_->isEnabled())
            notifier_->setEnabled(false);
        return;
    }
    if (!notifier_) {
        notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        fd_ = fd;
        connect(notifier_, &QSocketNotifier::activated, this, [this] { this->passo(); });
        return;
    }
    if (fd != fd_) {
        notifier_->setEnabled(false);
        notifier_->setSocket(fd);
        fd_ = fd;
    }
    if (!notifier_->isEnabled())
        notifier_->setEnabled(true);
}

void RisveglioLink::Riarma()
{
    if (!timer_->isActive()) {
        notifica(false, -1);
        scadenzaArmata_ = -1;
        return;
    }
    if (inPasso_) {
        // The step itself waits, events running (a pause): nothing can run it
        // before it returns, and then this is asked again. The timer stays
        // started (its owner's say) but wakes nobody meanwhile.
        notifica(false, -1);
        if (scadenzaArmata_ != InSospeso) {
            scadenzaArmata_ = InSospeso;
            timer_->start(Sospensione_ms);
        }
        return;
    }
    const double ora = TempoMicrosecondi();
    bool suiByte = false;
    int fd = -1;
    const PassoLinkAtteso p = quando_(ora);
    // A deadline is armed as it is, however far (one that does not move is
    // armed once, not again before every sleep); without one, the step
    // comes at least every PassoMassimo_ms.
    double quando = std::isfinite(p.quando) ? p.quando : ora + PassoMassimo_ms * 1000.0;
    if (p.suiByte) {
        const ClsComm* c = comm_();
        fd = c ? c->DescrittorePorta() : -1;
        suiByte = fd >= 0;
        if (!suiByte) // no notification: poll
            quando = std::min(quando, ora + 1000.0);
    }
    notifica(suiByte, fd);
    // Whole milliseconds, rounded up, at least one.
    const int ms = int(std::clamp(std::ceil((quando - ora) / 1000.0), 1.0, double(Sospensione_ms)));
    const double scadenza = ora + ms * 1000.0;
    if (scadenzaArmata_ >= 0 && std::abs(scadenzaArmata_ - scadenza) <= 1000.0)
        return;
    scadenzaArmata_ = scadenza;
    timer_->start(ms);
}
