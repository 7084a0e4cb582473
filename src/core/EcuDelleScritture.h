#pragma once
// Which ECU the program's values, and every write made from them, are for.
//
// The pages show the values of one ECU: the one last accepted on the line
// (its number below). Whatever is made from them is for that ECU, also when
// it is made while no ECU answers: an edit waiting in a to-write copy or in
// the model line, an injector-mode request, a RUN/SLAVE request, a fuel swap,
// the sampled points' clears, a question's Yes, a configuration file queued
// by the installer.
//
// After every break of the line the ECU that answers is weighed against it,
// by the same gate as the firmware update's and the calibration's writes
// (service/CancelloScritture.h), before anything is written to it
// (EcuDaDecidere holds the writes meanwhile). What the ECU tells of itself
// decides, never what its blocks or table hold: a serial that says something
// decides; a car that told a serial is never taken for one that tells none,
// nor the other way round; a car without a serial is the same only over a
// line unbroken since it was shown to be, or on the installer's answer. The
// contents' checks (core/BlocchiEcuConosciuti.h, core/TabellaEcuConosciuta.h)
// come after, for the same car only, and can only drop an edit. The same car
// keeps its number.
// Another car gets a new one, and what waits for the old number is dropped
// and named: it never reaches the other car. A question asked of one ECU
// (EcuDeiValori taken as it opens) holds only while that number stays.

#include <QtGlobal>

// The number of the ECU whose values the program holds; 0 until the first
// ECU was accepted.
extern quint64 EcuDeiValori;
// The ECU on the line has not been weighed since the line last broke:
// nothing is written to it meanwhile.
extern bool EcuDaDecidere;

// The line broke (the link closed, stopped or is reopening): whatever answers
// next is weighed before any write.
void LineaInterrotta();
// The ECU on the line was weighed and is the car of the values.
void StessaEcuSullaLinea();
// Another car (or the first one) is on the line: every write still waiting
// for the car before is dropped and kept for the window to name
// (ModificheScartate, core/BlocchiEcuConosciuti.h), what of it went out to
// the car before without its answer kept apart to be named as perhaps
// written into it (core/ScrittureForse.h), and the ECU on the line gets a new
// number. (A configuration file waiting in the queue is the caller's:
// requests/ConfigCommands.h.)
void AltraEcuSullaLinea();
// Something made for the car of the values still waits to be written (what
// AltraEcuSullaLinea would drop).
bool ScrittureDellEcuInSospeso();

// The SLAVE that the Expert page's ECU state switch gave a car is ours to
// give back: it is held with the car it was given to until that car is seen
// back in RUN, across OFFLINE, breaks of the line and reconnections. ecu: the
// number of that car (EcuDeiValori as the switch went out); forse: the car did not acknowledge the switch (or the RUN asked
// of it since), so it may be in SLAVE. The scheduler sets it as it serves the
// switch; the main window follows that car by what it says of itself (its
// number changes when another car was on the line between), gives it RUN
// back at the close and at OFFLINE, and names it where it cannot
// (mainwindow/SlaveDellExpert.h).
struct SlaveDato {
    bool tenuto = false; // a car is held so
    quint64 ecu = 0;
    bool forse = false;
};
extern SlaveDato SlaveDallExpert;
