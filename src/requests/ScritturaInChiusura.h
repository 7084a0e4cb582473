#pragma once
// What the program writes as it closes. A close (the close box, File > Esc,
// SIGTERM or SIGINT) never drops an edit still on its way to the ECU: every
// parameter block whose write is pending (its countdown running, its write
// flag raised, or a field of its to-write copy set) and the correction table
// whose write is pending are sent at once, in the scheduler's order (block 3,
// 5, 2, then the table), each the way the scheduler sends it: a block whose
// read flag is raised is read first, then written, and its to-write fields
// are cleared only once the ECU acknowledged them; the table is built from
// the model line, written and read back (a table read back otherwise stays
// pending, named as not confirmed). Each request has the link's usual reply
// wait and resends. A request already on the wire when the close comes is waited
// for first, so that its reply is taken and logged.
//
// An edit goes out only into the ECU it was made for, as every other write:
// over a line unbroken since the ECU's values were read, or after a
// reconnection once the ECU on the line was weighed against the car the edit
// was made for (core/EcuDelleScritture.h) and the connection's first reads
// are over and found the block or table the edit was made on
// (core/BlocchiEcuConosciuti.h, core/TabellaEcuConosciuta.h). A close during those first reads first
// serves the reads that decide its writes and ends them (a step to run
// first, below), then writes by that rule; before the connection's firmware
// check has passed, those reads begin with what the check reads to tell who
// is on the line (its firmware identity and test data; no question, no box).
// What was not written is named with what the ECU did not acknowledge; an
// edit dropped for another ECU and not named yet is named apart, as made for
// the ECU on the line before.
//
// A step to run first (the calibration's stop, which gives the ECU back the
// table and blocks it saved at its start, and RUN; the first reads of a
// reconnection) runs inside the same bound, before the writes.
//
// The whole is bounded by DurataMassimaUs from the first step: past it the
// request being waited for is abandoned and nothing more is sent. Whatever
// the ECU did not acknowledge stays pending and NonScritte() names it.

#include "core/BlocchiEcuConosciuti.h"
#include "core/ScrittureForse.h"
#include "requests/ConfigFilesEcu.h"

#include <cstdint>
#include <functional>

class ClsComm;

// The writes to the ECU that are pending now; none without a link object or
// while the link is stopped (offline the edits go to the current copies).
unsigned ScrittureInSospeso(const ClsComm* comm);

// The link is sending a request of ours or waiting for its reply (the
// link's own keep-alive is not waited for).
bool RichiestaSulFilo(const ClsComm* comm);

class ScritturaInChiusura {
public:
    // With the shipped link settings a request waits 4 s for its reply and
    // is sent up to eleven times: a silent ECU would hold the close for
    // minutes. Five seconds let an answering ECU take all three blocks and
    // the table (about a second at 38400 baud) after a request already on
    // the wire, and end the close soon when the ECU is silent.
    static constexpr double DurataMassimaUs = 5'000'000.0;

    // One step of the close's writing; call it until it gives true (the
    // close's own timer does). libero: nothing runs below the caller (no wait
    // open, no timer handler midway): the writes start only then, and run
    // to their end inside this call (each request waits in the event loop);
    // called again meanwhile it does nothing.
    // prima: the step to run first (see above), given on every call.
    bool Passo(ClsComm* comm, bool libero, const std::function<void()>& prima = {});
    bool Conclusa() const { return conclusa_; }
    // The bound has run out (from the first step).
    bool Scaduta() const;
    // The link is ready for a request of the close, within the bound. A
    // request of the link's own is waited for first: the keep-alive it sends
    // every few seconds can go out between two requests of the close (the
    // pump steps on after a reply, before its waiter sees it; likelier on a
    // loaded machine). Sends nothing; waits in the event loop.
    bool LinkPronto(ClsComm& comm) const;
    // Once concluded: the writes the ECU did not acknowledge (mask).
    unsigned NonScritte() const { return nonScritte_; }
    // Once concluded: the edits dropped because the ECU on the line does not
    // hold what they were made on, not named before (mask).
    unsigned Scartate() const { return scartate_; }
    // Their fields, by block id (see core/BlocchiEcuConosciuti.h), and the
    // configuration file among them.
    const QMap<int, QStringList>& CampiScartati() const { return campiScartati_; }
    const QString& ConfigurazioneScartata() const { return configurazioneScartata_; }
    // Of those, what went out to the ECU before without its answer
    // (core/ScrittureForse.h), and what the dropped configuration's last try
    // got into it.
    const ScritteForseScartate& ForseScartate() const { return forseScartate_; }
    const ScrittureConfigurazione& ScritteConfigurazioneScartata() const { return scritteConfigurazione_; }

private:
    void Scrivi(ClsComm& comm);

    double inizioUs_ = -1;
    bool inScrittura_ = false;
    bool conclusa_ = false;
    unsigned nonScritte_ = 0;
    unsigned scartate_ = 0;
    QMap<int, QStringList> campiScartati_;
    QString configurazioneScartata_;
    ScritteForseScartate forseScartate_;
    ScrittureConfigurazione scritteConfigurazione_;
};
