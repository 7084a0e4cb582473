#pragma once
// The viewer's sample buffer and the cursor's look-up tables.
//
// Live: 2401 samples (0..2400) created zero at every start and restart of the
// sweep; NumeroCampioni is the newest sample, -1 when the next one starts a
// new sweep in element 0. The time origin of a sweep is TimeMs of element 0;
// the elements above the newest keep the previous sweep's samples.
// Review: the loaders size the buffer to the samples they read.
//
// TabXCampioni / TabIndiciCampioni: live, element n is the x (twips) of live
// sample n; review, one entry per drawn segment (x of its earlier sample,
// index of its later one), element 0 being 0. Within a sweep, and within a
// redraw whose times never go back, x never decreases and the cursor finds
// its sample by binary search; else it looks from the start, in order.

#include "core/Records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t UltimoIndiceLive = 2400;

struct CampioniView {
    std::vector<DatiRealTime> BufferCampioni = std::vector<DatiRealTime>(1);
    int32_t NumeroCampioni = 0;
    int32_t XUltimoCampione = 0;
    // Last sample of the previous live sweep (the part of it still on the
    // screen lies between NumeroCampioni + 1 and this); 0 when none.
    int32_t FineSweepPrecedente = 0;
    // The samples' times never decrease (the live clock; a file whose time
    // steps were all forward). A loader that saw a step back clears it: the
    // first drawn sample is then looked for in order, not by halves.
    bool TempiCrescenti = true;
    // The redraw's TabXCampioni never decreases.
    bool TabXCrescente = true;
    std::vector<int32_t> TabXCampioni = std::vector<int32_t>(1);
    std::vector<int32_t> TabIndiciCampioni = std::vector<int32_t>(1);

    int32_t ultimoIndice() const { return int32_t(BufferCampioni.size()) - 1; }

    // Start of live mode: buffer and tables 0..2400, all zero.
    void AvviaLive()
    {
        BufferCampioni.assign(size_t(UltimoIndiceLive) + 1, DatiRealTime{});
        TabXCampioni.assign(size_t(UltimoIndiceLive) + 1, 0);
        TabIndiciCampioni.assign(size_t(UltimoIndiceLive) + 1, 0);
        NumeroCampioni = 0;
        XUltimoCampione = 0;
        FineSweepPrecedente = 0;
        TempiCrescenti = true;
        TabXCrescente = true;
    }
    // No samples: one empty element, and cursor tables that find none.
    void Svuota()
    {
        BufferCampioni.assign(1, DatiRealTime{});
        TabXCampioni.assign(1, 0);
        TabIndiciCampioni.assign(1, 0);
        NumeroCampioni = 0;
        XUltimoCampione = 0;
        FineSweepPrecedente = 0;
        TempiCrescenti = true;
        TabXCrescente = true;
    }
    // The sweep starts again at the left edge with an empty buffer; the
    // tables keep their contents.
    void RiavviaSweep()
    {
        NumeroCampioni = -1;
        FineSweepPrecedente = 0; // the picture is cleared: nothing of it is left
        BufferCampioni.assign(size_t(UltimoIndiceLive) + 1, DatiRealTime{});
    }
    // Stores the newest live sample after NumeroCampioni (element 0 after a
    // restart, and also when the buffer ends there: nothing is written past
    // it). Returns its index.
    int32_t Memorizza(const DatiRealTime& d)
    {
        int32_t n = NumeroCampioni + 1;
        if (n < 0 || n > ultimoIndice())
            n = 0;
        BufferCampioni[size_t(n)] = d;
        NumeroCampioni = n;
        return n;
    }
};
