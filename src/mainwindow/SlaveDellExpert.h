#pragma once
// The car that the Expert page's ECU state switch put in SLAVE
// (core/EcuDelleScritture.h: SlaveDallExpert), as the main window follows
// it: what that car said of itself while it was the car of the values, so
// that it is known again when it comes back after another car was on the
// line (its serial decides, as for every write: service/CancelloScritture.h;
// a car that tells none is known again only over an unbroken line, never on
// what it holds).
//
// Its RUN is given back at the close and at OFFLINE, and read back, when that
// car is on the line; where it cannot be, the car is named as left in SLAVE
// (as perhaps left there when it did not acknowledge a switch) and stays held.
// At a connection, once its first reads are over, a car that reports SLAVE in
// block 2 while no procedure of ours holds it there is offered RUN (a
// question whose Yes writes; No, its default, leaves it as it is: a held car
// stays held): the car named as left, and any other car found in SLAVE, since
// whatever left it there (this page, a calibration whose own settings are no
// longer offered, a fuel change that could not finish) is ours to give back.
// A calibration's record that offers the car its own settings at that
// connection offers RUN with them. The car tells itself whether it is in
// SLAVE, so the offer needs nothing kept on disk: a car a close left in SLAVE
// is offered RUN at its first connection after the next start. A held car
// that reports RUN is let go.

#include "service/CancelloEcu.h"

#include <QString>

#include <optional>

class ClsComm;

class SlaveDellExpert {
public:
    // A car is held in SLAVE (or may be in it).
    static bool Tenuto();
    // The held car is the car of the values, weighed on the line now, and
    // the link is ready for a request.
    static bool SullaLinea(const ClsComm& comm);
    // The held car was named as left in SLAVE and has not been weighed on
    // the line since.
    bool Lasciato() const { return Tenuto() && lasciato_; }
    // A car is held whose RUN is still ours to give back: not named as left
    // since it was last weighed on the line.
    bool DaRidare() const { return Tenuto() && !lasciato_; }

    // After the ECU on the line was weighed (valori: how the car of the
    // values was last shown to be on the line): keeps what the held car says
    // of itself while it is the car of the values, and knows it again when
    // it comes back after another car.
    void Segui(const std::optional<ProvaEcu>& valori);
    // The car of the values (shown on the line as valori) is held from now
    // on: it is in SLAVE and ours to give back.
    void Prendi(const std::optional<ProvaEcu>& valori);
    // The held car was on the line again and left in SLAVE there: held, not
    // left any more.
    void Ritrovato() { lasciato_ = false; }
    // Gives the held car RUN (sent once, not again after a silence) and reads
    // its block 2 to see that it took. True when it reads back RUN: the car
    // is let go. Sends and waits.
    bool RidaiRun(ClsComm& comm);
    // Names the held car as left in SLAVE (or perhaps) and marks it named.
    QString Lascia();
    // No car is held any more (it took RUN, reports it, or a start): nothing
    // is kept of it.
    void Rilascia();

private:
    QString Descrizione() const;

    std::optional<ProvaEcu> auto_;
    quint64 numeroAuto_ = 0;  // the number of the car auto_ describes
    quint64 numeroVisto_ = 0; // the last other car of the values weighed against it
    bool lasciato_ = false;
};
