#pragma once
// Plugs a simulated ECU into the fake port driver of the link: every byte the
// link writes goes to the simulator at the time of the microsecond clock, and
// its replies are queued for the link with their delays (pacing, late
// replies). A pulled-cable fault pulls the fake's cable; closing the port
// drops what was on the line.
//
//   FakePorts porte;
//   EcuSim sim;
//   EcuSimPorta ecu(sim, porte.com);

#include "ecusim/EcuSim.h"

class FakePortDriver;

class EcuSimPorta {
public:
    // Takes over the driver's onWrite and onClose hooks until destroyed.
    EcuSimPorta(EcuSim& sim, FakePortDriver& porta);
    ~EcuSimPorta();
    EcuSimPorta(const EcuSimPorta&) = delete;
    EcuSimPorta& operator=(const EcuSimPorta&) = delete;

private:
    void trasferisci();
    EcuSim& sim_;
    FakePortDriver& porta_;
};
