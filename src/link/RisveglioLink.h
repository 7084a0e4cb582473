#pragma once
// Wakes a step that talks to the ECU only when it has work, instead of on a
// fixed 1 ms tick: when the open port has bytes to read, or when the deadline
// the step reports falls due. This is how the link pump (the main window's
// Timer1) runs, and how any other code that polls the ECU should run, so that
// a connected, polling program stays under 1 % of one core.
//
// How it works: the object drives a periodic QTimer that its owner already
// has and connects it to the step (start() and stop() on that timer keep
// their meaning: a stopped timer is never re-armed, and no notification runs
// the step while it is stopped). Every time the thread is
// about to sleep in the event loop, the object asks `quando` for the next
// deadline and, when it moved, restarts the timer to fall due then (never
// sooner than 1 ms; PassoMassimo_ms from now when there is no deadline);
// while `quando` says the port's bytes are work, a read notification on the
// port's descriptor runs the step as well. Because the deadline is asked again before every sleep, whatever
// changed the link meanwhile (a request sent from a handler, a port closed
// from a menu) is seen without anyone telling the object. A port without a
// descriptor (the cable) is polled every millisecond while its bytes are work.
//
// Use, for a poller with its own timer `t` and step `tick`:
//
//     new RisveglioLink(t, [] { return ObjComm; },
//                       [this](double ora) {
//                           PassoLinkAtteso p = ProssimoPassoLink(*ObjComm, ora);
//                           p.quando = std::min(p.quando, prossimoPoll_);
//                           return p;
//                       },
//                       tick, this);
//     t->start();
//
// `quando` returns the absolute time (microseconds of TempoMicrosecondi) at
// which the step wants to run next, and whether bytes on the port are work
// for it: ask for bytes only when the step, or the link pump stepping beside
// it, reads them (the notification repeats while bytes wait unread). The link
// pump's own deadlines are ProssimoPassoLink (link/LinkStateMachine.h).
// While the step runs (a wait inside it lets events run), the object arms
// nothing for it - the timer sleeps until the step is over, and is armed
// again as the step returns - and no read notification runs: a step is never
// entered again from inside itself.

#include "link/LinkStateMachine.h"

#include <QObject>

#include <functional>

class ClsComm;
class QSocketNotifier;
class QTimer;

class RisveglioLink : public QObject {
public:
    // Longest sleep between two steps while the step has no deadline.
    static constexpr int PassoMassimo_ms = 100;

    using Quando = std::function<PassoLinkAtteso(double ora)>;

    // timer: the owner's timer, whose timeout now runs passo. comm: the link
    // object whose port is watched (may return nullptr).
    RisveglioLink(QTimer* timer, std::function<ClsComm*()> comm, Quando quando, std::function<void()> passo,
                  QObject* parent = nullptr);
    ~RisveglioLink() override;

    // Re-times the timer and the read notification now (it happens before
    // every sleep anyway).
    void Riarma();

    // Steps run since construction (by the timer or the notification).
    long Passi() const { return passi_; }

    // Stops every read notification at once: the port is about to close
    // (called by ClsComm::CloseComPort, so that no notifier watches a closed
    // descriptor). The next re-arm watches whatever port is open then.
    static void PortaInChiusura();

private:
    void passo();
    void notifica(bool attiva, int fd);

    QTimer* timer_;
    std::function<ClsComm*()> comm_;
    Quando quando_;
    std::function<void()> passo_;
    QSocketNotifier* notifier_ = nullptr;
    int fd_ = -1;
    double scadenzaArmata_ = -1;
    bool inPasso_ = false;
    long passi_ = 0;
};
