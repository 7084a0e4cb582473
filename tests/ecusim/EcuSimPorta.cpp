/*
 * Each byte the link writes goes to the simulator at the microsecond clock's time, and trasferisci
 * then hands every queued reply to the fake driver with its delay from now.
 */
#include "ecusim/EcuSimPorta.h"

#include "link/FakePortDriver.h"
#include "util/Clock.h"

#include <algorithm>
#include <cmath>

EcuSimPorta::EcuSimPorta(EcuSim& sim, FakePortDriver& porta) : sim_(sim), porta_(porta)
{
    porta_.onWrite = [this](uint8_t b) {
        sim_.ricevi(QByteArray(1, char(b)), TempoMicrosecondi());
        trasferisci();
    };
    porta_.onClose = [this] { sim_.scollega(); };
}

EcuSimPorta::~EcuSimPorta()
{
    porta_.onWrite = nullptr;
    porta_.onClose = nullptr;
}

void EcuSimPorta::trasferisci()
{
    const double ora = TempoMicrosecondi();
    for (;;) {
        const double t = sim_.prossimaScadenzaUs();
        if (!std::isfinite(t))
            return;
        if (sim_.staccoDovuto(t)) {
            porta_.pullCable();
            sim_.scollega();
            return;
        }
        // Each pass takes the bytes due by t; a due time already past is sent with no delay.
        porta_.peerSend(sim_.preleva(t), std::max(0.0, t - ora));
    }
}
