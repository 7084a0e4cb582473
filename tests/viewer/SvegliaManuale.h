#pragma once
// A wake-up source for the viewer's live poll driven by hand: the test calls
// the tick itself and reads what the acquisition asked for.

#include "viewer/AcquisizioneView.h"

#include <vector>

struct SvegliaManuale final : SvegliaPoll {
    bool on = false;
    std::vector<double> ritardi;
    void avvia(std::function<void()>) override { on = true; }
    void programma(double r) override { ritardi.push_back(r); }
    void ferma() override { on = false; }
    bool attiva() const override { return on; }
};
