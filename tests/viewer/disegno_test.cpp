// Trace drawing: value to y, the live segment and its erase band, the full
// redraw, the channel rules, extreme values and the cursor read-out.

#include "viewer/TracceView.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Pixel colours as pixelTwip returns them: soloCanale draws in white, and erased or untouched
// areas read black in these tests.
constexpr QRgb Nero = 0x000000;
constexpr QRgb Bianco = 0xFFFFFF;

// Builds a sample with only its time and engine speed set; every other field keeps DatiRealTime's
// default.
DatiRealTime campione(double tMs, int32_t giri = 0)
{
    DatiRealTime d;
    d.TimeMs = tMs;
    d.Giri = giri;
    return d;
}

// Only channel k shown, gain 1, zero line at `offset`.
CanaliView soloCanale(int k, double offset = 3000, double guadagno = 1)
{
    // Every channel but k is hidden, so a pixel check sees only channel k's trace; with offset
    // 3000 and gain 1, a value v lies at y 3120 − v, as the later tests use.
    CanaliView c;
    for (int i = 0; i < NumCanaliView; ++i)
        c.canali[size_t(i)].mostrato = i == k;
    c.canali[size_t(k)].offset = offset;
    c.canali[size_t(k)].guadagno = guadagno;
    c.canali[size_t(k)].colore = 0xFFFFFF;
    c.canali[size_t(k)].nome = QStringLiteral("C%1").arg(k);
    return c;
}

TEST(Disegno, ValueToYHalvesToEven)
{
    struct Caso { double offset, guadagno, valore; int32_t y; };
    // Each row follows y = offset + 120 − value × gain, rounded half to even: 5745 + 120 − 800 ×
    // 0.25 = 5665, and 1065 + 120 − 2.5 × 64 = 1025; the last two rows are clamped to ±100000000
    // instead of overflowing int32.
    const Caso casi[] = {
        {1000, 1, 0, 1120},
        {1000, 1, 0.5, 1120},   // 1119.5 -> 1120
        {1000, 1, 1.5, 1118},   // 1118.5 -> 1118
        {5745, 0.25, 800, 5665},
        {1065, 64, 2.5, 1025},
        {0, 1, -1e300, 100000000}, // held in range: no overflow
        {0, 2048, 1e300, -100000000},
    };
    for (const Caso& c : casi) {
        Canale ch;
        ch.offset = c.offset;
        ch.guadagno = c.guadagno;
        EXPECT_EQ(YValore(c.valore, ch), c.y) << c.valore;
    }
}

TEST(Disegno, FirstLiveSampleOnlyClearsTheBand)
{
    ImmagineTracce img;
    // Horizontal lines every 15 twips cover the whole picture, so the erased band shows up as
    // black where they were.
    for (int32_t y = 0; y < AltezzaTracce; y += 15)
        img.Orizzontale(0, LarghezzaTracce, y, Bianco);
    CampioniView b;
    b.AvviaLive();
    b.BufferCampioni[0] = campione(1000, 3000);
    int32_t n = 0;
    // With n at 0 there is no earlier sample to join: the call only erases ahead of x 0 and leaves
    // n and XUltimoCampione at 0.
    DisegnaUltimoCampione(b, n, soloCanale(5), 5.0, img);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(b.XUltimoCampione, 0);
    // The band covers x 15 to 150 and stops before x 165, at the top, at the zero line and at the
    // bottom alike.
    for (int32_t y : {0, 3000, AltezzaTracce - 15}) {
        EXPECT_EQ(img.pixelTwip(0, y), Bianco);
        EXPECT_EQ(img.pixelTwip(15, y), Nero);
        EXPECT_EQ(img.pixelTwip(150, y), Nero);
        EXPECT_EQ(img.pixelTwip(165, y), Bianco);
    }
}

TEST(Disegno, LiveSegmentHoldsTheEarlierValueAndStepsAtTheNewSample)
{
    ImmagineTracce img;
    CampioniView b;
    b.AvviaLive();
    // 5 s a division: 1500 twips for 5000 ms, 0.3 twips a ms.
    b.BufferCampioni[0] = campione(1000, 100);
    b.BufferCampioni[1] = campione(2000, 100);
    b.BufferCampioni[2] = campione(4000, 600);
    const CanaliView c = soloCanale(5);
    int32_t n = 2;
    // Sample 2 sits (4000 − 1000) × 0.3 = 900 twips right; the segment from sample 1 at x 300 is
    // held at 100 (y 3020) and steps to 600 (y 2520) at x 900.
    DisegnaUltimoCampione(b, n, c, 5.0, img);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(b.TabXCampioni[2], 900);
    EXPECT_EQ(b.XUltimoCampione, 900);
    EXPECT_EQ(img.pixelTwip(300, 3020), Bianco);  // held at 100 from x 300
    EXPECT_EQ(img.pixelTwip(885, 3020), Bianco);
    EXPECT_EQ(img.pixelTwip(900, 2800), Bianco);  // the step at x 900
    EXPECT_EQ(img.pixelTwip(900, 2520), Bianco);
    EXPECT_EQ(img.pixelTwip(285, 3020), Nero);    // nothing before the segment
    EXPECT_EQ(img.pixelTwip(930, 2520), Nero);    // nor after it
}

TEST(Disegno, SweepRestartsAtTheRightEdgeAndAtTheBufferEnd)
{
    ImmagineTracce img;
    CampioniView b;
    b.AvviaLive();
    const CanaliView c = soloCanale(5);
    // Right edge: the earlier sample lies beyond the picture.
    b.BufferCampioni[0] = campione(1);
    b.BufferCampioni[1] = campione(1 + 40000);
    b.BufferCampioni[2] = campione(1 + 40100);
    int32_t n = 2;
    DisegnaUltimoCampione(b, n, c, 1.0, img); // 1.5 twips a ms: x1 = 60000
    // A restart is reported as −1; once fed back as NumeroCampioni, Memorizza stores at element 0,
    // as checked below.
    EXPECT_EQ(n, -1);
    // Buffer end: element 2400 filled well before the edge.
    b.AvviaLive();
    for (int i = 0; i <= UltimoIndiceLive; ++i)
        b.BufferCampioni[size_t(i)] = campione(1 + i);
    n = UltimoIndiceLive;
    // At 20 s a division, 0.075 twips a ms, the 2400 ms of samples reach only x 180, so the
    // restart comes from UltimoIndiceLive alone.
    DisegnaUltimoCampione(b, n, c, 20.0, img);
    EXPECT_EQ(n, -1);
    b.NumeroCampioni = n;
    EXPECT_EQ(b.Memorizza(campione(5000)), 0);
    // A buffer a loader left shorter is never written past.
    b.BufferCampioni.resize(10);
    b.NumeroCampioni = 9;
    EXPECT_EQ(b.Memorizza(campione(6000)), 0);
    // An index past the shortened buffer is left as it is: nothing is drawn and n stays 50.
    n = 50;
    DisegnaUltimoCampione(b, n, c, 20.0, img);
    EXPECT_EQ(n, 50);
}

TEST(Disegno, GasChannelFollowsTheEarlierSamplesInjection)
{
    DatiRealTime prima = campione(1000);
    DatiRealTime dopo = campione(2000);
    prima.TempiInjBnz[1] = 4;
    prima.TempiInjGasAgg[1] = 1;
    dopo.TempiInjBnz[1] = 6;
    dopo.TempiInjGasAgg[1] = 2;
    dopo.TempiInj1[1] = 5;
    // The gas channel draws TempiInjBnz + TempiInjGasAgg only when the earlier sample injected in
    // that cylinder; prima.TempiInj1 is 0 here, so both ends are 0 although dopo has 5.
    EXPECT_EQ(ValoriSegmento(0, prima, dopo, 1), std::make_pair(0.0, 0.0));
    EXPECT_EQ(TestoLettura(0, prima, 1), "0");
    prima.TempiInj1[1] = 5;
    // With injection in the earlier sample the ends are 4 + 1 = 5 and 6 + 2 = 8; channel 1 takes
    // TempiInjBnz alone.
    EXPECT_EQ(ValoriSegmento(0, prima, dopo, 1), std::make_pair(5.0, 8.0));
    EXPECT_EQ(ValoriSegmento(1, prima, dopo, 1), std::make_pair(4.0, 6.0));
    EXPECT_EQ(ValoriSegmento(0, prima, dopo, 0), std::make_pair(0.0, 0.0)) << "another cylinder";
}

TEST(Disegno, HighEngineSpeedIsDrawnAsZeroButKept)
{
    // Only the earlier end above 18000 rpm becomes 0; the later end keeps 20000, and 18000 itself
    // is not above the limit.
    EXPECT_EQ(ValoriSegmento(5, campione(1, 20000), campione(2, 20000), 0), std::make_pair(0.0, 20000.0));
    EXPECT_EQ(ValoriSegmento(5, campione(1, 18000), campione(2, 100), 0), std::make_pair(18000.0, 100.0));

    CampioniView b;
    b.BufferCampioni = {campione(1000), campione(2000, 20000), campione(3000, 20000), campione(4000, 20000)};
    ImmagineTracce img;
    DrawLinee(b, 0, soloCanale(5), 1.0, img);
    // Drawing leaves the buffer untouched: the sample still holds 20000 and its read-out text
    // shows it.
    EXPECT_EQ(b.BufferCampioni[2].Giri, 20000);
    EXPECT_EQ(TestoLettura(5, b.BufferCampioni[2], 0), "20000");
    // Each segment steps from 0 rpm (its earlier sample, drawn as 0) up to
    // the later sample's 20000, above the picture.
    EXPECT_EQ(img.pixelTwip(0, 3120), Bianco);
    EXPECT_EQ(img.pixelTwip(1500, 3120), Bianco);
    EXPECT_EQ(img.pixelTwip(750, 3120), Nero);
}

TEST(Disegno, LiveReadOutShowsTheSpeedTheTraceHolds)
{
    // Live, the sample read is the earlier one of its segment: a speed above
    // 18000 is held there at 0, and reads 0; review reads the later sample,
    // whose speed is drawn as it is.
    const CanaliView c = soloCanale(5);
    ImmagineTracce img;
    CampioniView b;
    b.AvviaLive();
    int32_t n = -1;
    // Each pass stores with NumeroCampioni at the last index and draws at once; sample i lands at
    // time 1000 + 1000 i, which is x 1500 i at 1 s a division.
    for (const int32_t giri : {100, 20000, 18000, 200}) {
        b.NumeroCampioni = n;
        n = b.Memorizza(campione(1000 + 1000.0 * (n + 1), giri));
        DisegnaUltimoCampione(b, n, c, 1.0, img);
        b.NumeroCampioni = n;
    }
    ContestoCursore live;
    live.live = true;
    struct Caso { double x; int32_t indice; const char* lettura; int32_t yTraccia; };
    for (const Caso k : {Caso{700, 0, "C5\r\n100", 3120 - 100}, Caso{2200, 1, "C5\r\n0", 3120},
                         Caso{3700, 2, "C5\r\n18000", 3120 - 18000}}) {
        const LetturaCursore l = AggiornaValoriCursore(b, c, k.x, live);
        EXPECT_EQ(l.indice, k.indice) << k.x;
        EXPECT_EQ(l.etichette[5], k.lettura) << k.x;
        // For 18000 rpm the trace's y, 3120 − 18000, lies above the picture, so only the read-out
        // is checked.
        if (k.yTraccia >= 0) {
            EXPECT_EQ(img.pixelTwip(int32_t(k.x), k.yTraccia), Bianco) << k.x;
        }
    }
    EXPECT_EQ(b.BufferCampioni[1].Giri, 20000) << "the sample keeps its value";
    EXPECT_EQ(TestoLettura(5, b.BufferCampioni[1], 0), "20000");
}

TEST(Disegno, ReviewNeverDrawsElementZero)
{
    const CanaliView c = soloCanale(5);
    CampioniView b;
    ImmagineTracce img;
    b.BufferCampioni = {campione(1000, 100), campione(2000, 100)};
    DrawLinee(b, 0, c, 1.0, img);
    // Drawing begins one past the first sample, so two samples leave a single entry and no
    // segment.
    EXPECT_EQ(b.NumeroCampioni, 1);
    EXPECT_EQ(b.TabXCampioni.size(), 1u) << "two samples draw nothing";
    EXPECT_EQ(img.pixelTwip(0, 3020), Nero);

    b.BufferCampioni = {campione(1000, 50), campione(2000, 100), campione(3000, 200), campione(4000, 300)};
    DrawLinee(b, 0, c, 1.0, img);
    // Element 1 is x 0; segments 1→2 and 2→3 start at x 0 and 1500, each drawn at its later
    // sample's value.
    EXPECT_EQ(b.TabIndiciCampioni, (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(b.TabXCampioni, (std::vector<int32_t>{0, 0, 1500}));
    EXPECT_EQ(img.pixelTwip(0, 3120 - 200), Bianco);    // value of 2 from its earlier sample's x
    EXPECT_EQ(img.pixelTwip(1485, 3120 - 200), Bianco);
    EXPECT_EQ(img.pixelTwip(1500, 3120 - 300), Bianco); // value of 3 from x 1500
    EXPECT_EQ(img.pixelTwip(0, 3120 - 50), Nero);       // element 0's value appears nowhere
    EXPECT_EQ(img.pixelTwip(750, 3120 - 50), Nero);

    // From the slider: the first sample at or after 1500 ms is 2, drawing starts at 3.
    DrawLinee(b, 1500, c, 1.0, img);
    EXPECT_EQ(b.NumeroCampioni, 3);
    EXPECT_EQ(b.TabIndiciCampioni, (std::vector<int32_t>{0}));
    // A slider beyond the last sample draws nothing; the cursor shows names alone.
    DrawLinee(b, 1e9, c, 1.0, img);
    // Index −1 leaves each label with the channel name alone.
    const LetturaCursore l = AggiornaValoriCursore(b, c, 100, ContestoCursore{});
    EXPECT_EQ(l.indice, -1);
    EXPECT_EQ(l.etichette[5], "C5");
}

// The redraw as the rule states it: every segment, two lines per drawn
// channel, in order.
void ridisegnoSegmentoPerSegmento(CampioniView& b, double pos, const CanaliView& canali, double sec,
                                  ImmagineTracce& img)
{
    img.Pulisci();
    // Milliseconds per twip: at 1 s a division this is 1000/1500.
    const double k = KMsPerTwip(sec);
    const auto& buf = b.BufferCampioni;
    const int32_t ultimo = b.ultimoIndice();
    int32_t f = 0;
    // The scan runs in order rather than as a search, so with a time that steps back it still
    // yields the first element whose offset from element 0 reaches pos; at the latest it stops at
    // ultimo.
    while (f < ultimo && buf[size_t(f)].TimeMs - buf[0].TimeMs < pos)
        ++f;
    // Element s is time zero for x; element f never starts a segment.
    const int32_t s = f + 1;
    if (s > ultimo)
        return;
    const double ts = buf[size_t(s)].TimeMs;
    for (int32_t j = s + 1; j <= ultimo; ++j) {
        const DatiRealTime& prima = buf[size_t(j - 1)];
        const DatiRealTime& dopo = buf[size_t(j)];
        const int32_t x1 = CoordinataTwip((prima.TimeMs - ts) / k);
        // x2 is built from the rounded x1 plus the gap, so the rounding of x1 carries into x2.
        const int32_t x2 = CoordinataTwip((dopo.TimeMs - prima.TimeMs) / k + x1);
        // A segment whose earlier sample has a time of 0 or less draws nothing, yet its x1 still
        // counts for the break below.
        if (prima.TimeMs > 0)
            for (int ch = 0; ch < NumCanaliView; ++ch) {
                if (!canali.disegnabile(ch))
                    continue;
                const Canale& c = canali.canali[size_t(ch)];
                // A horizontal at the later value runs from x1 to x2, then a vertical at x1 joins
                // it to the earlier value.
                const auto [v1, v2] = ValoriSegmento(ch, prima, dopo, canali.CilindroSelezionato);
                img.Orizzontale(x1, x2, YValore(v2, c), c.colore);
                img.Verticale(x1, YValore(v2, c), YValore(v1, c), c.colore);
            }
        // The first segment that starts past the picture is still drawn before the loop ends.
        if (img.larghezza() < x1)
            break;
    }
}

TEST(Disegno, RedrawOfDenseRecordingsGivesThePictureOfEverySegment)
{
    // Several samples to a pixel column, traces that cross and overlap, the
    // gas and speed rules, values off the picture, a time that goes back.
    CanaliView canali;
    const uint32_t colori[NumCanaliView] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                            0xFF00FF, 0xFFFF00, 0x8080FF, 0xFFFFFF};
    // Every trace between 1600 and 4700 twips: they cross all the time.
    const double offset[NumCanaliView] = {4000, 4000, 5000, 5000, 4500, 4500, 4000, 4000};
    // A gain of 0.5 on channel 5 keeps speeds of 2000 to 5000 rpm between y 2120 and 3620, while
    // the 20000 rpm of every 17th sample exercises the above-18000 rule.
    const double guadagno[NumCanaliView] = {100, 100, 30, 30, 100, 0.5, 50, 50};
    for (int k = 0; k < NumCanaliView; ++k) {
        canali.canali[size_t(k)].colore = colori[k];
        canali.canali[size_t(k)].offset = offset[k];
        canali.canali[size_t(k)].guadagno = guadagno[k];
    }
    auto registrazione = [](int n, double passoMs, int variante) {
        std::vector<DatiRealTime> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            DatiRealTime& d = v[size_t(i)];
            // (i × 37 mod 101) / 101 hops between 0 and 1 from one sample to the next.
            const double f = (i * 37 % 101) / 101.0; // jumps about
            const double g = (i % 50) / 50.0;         // a ramp
            d.TimeMs = 1000 + passoMs * i;
            d.TempiInj1[0] = (i / 3) % 4 == 0 ? 0 : 3;
            d.TempiInjBnz[0] = 5 + 10 * g;
            d.TempiInjGasAgg[0] = 2 * f;
            d.Vacuum = 40 + 60 * f;
            d.PressVap = 40 + 60 * g;       // crosses the vacuum trace
            // Variant 1 drives lambda to about ±5e8 and TempVap to −32768, far off the picture.
            d.Lambda = variante == 1 ? 1e9 * (f - 0.5) : 20 * f;
            d.Giri = i % 17 == 0 ? 20000 : int32_t(2000 + 3000 * g);
            d.TempGas = int16_t(50 * f);
            d.TempVap = int16_t(variante == 1 ? -32768 : 10 + 40 * g);
        }
        if (variante == 2)
            v[size_t(n / 2)].TimeMs = v[size_t(n / 2 - 5)].TimeMs; // a time that goes back
        return v;
    };
    struct Caso { int n; double passoMs, sec, pos; int variante, solo; };
    const Caso casi[] = {
        {3000, 26, 20, 0, 0, -1}, {3000, 26, 20, 20000, 1, -1}, {3000, 3, 1, 500, 2, -1},
        {400, 260, 20, 0, 0, -1}, {5000, 26, 5, 60000, 0, -1},
        {3000, 26, 20, 0, 0, 0}, // the gas trace alone: its flat stretches leave gaps in a column
    };
    for (const Caso& c : casi) {
        for (int k = 0; k < NumCanaliView; ++k)
            canali.canali[size_t(k)].mostrato = c.solo < 0 ? k != 6 : k == c.solo;
        CampioniView a, r;
        a.BufferCampioni = r.BufferCampioni = registrazione(c.n, c.passoMs, c.variante);
        ImmagineTracce ia, ir;
        // Both pictures come from the same inputs; any differing pixel fails the case.
        DrawLinee(a, c.pos, canali, c.sec, ia);
        ridisegnoSegmentoPerSegmento(r, c.pos, canali, c.sec, ir);
        EXPECT_TRUE(ia.immagine() == ir.immagine()) << c.n << " samples, " << c.passoMs << " ms apart, " << c.sec
                                                    << " s/div, variant " << c.variante << ", alone " << c.solo;
    }
}

TEST(Disegno, ExtremeValuesAreClippedToThePicture)
{
    DatiRealTime estremo = campione(0);
    estremo.TempVap = -32768;
    estremo.Lambda = 65535 * 0.001;
    estremo.Giri = std::numeric_limits<int32_t>::max();
    estremo.PressVap = 1e308;
    estremo.Vacuum = -1e308;
    CanaliView c;
    for (Canale& ch : c.canali)
        ch.guadagno = 2048;
    CampioniView b;
    // Times jump to 1e12 ms and back, so x values land far outside the int32 range.
    b.BufferCampioni = {estremo, campione(1e12), estremo, campione(5), campione(5), estremo};
    ImmagineTracce img;
    DrawLinee(b, 0, c, 1.0, img);
    b.AvviaLive();
    for (int i = 0; i < 6; ++i)
        b.BufferCampioni[size_t(i)] = i % 2 ? estremo : campione(-1e15 * i);
    for (int32_t n = 0; n < 6; ++n) {
        int32_t m = n;
        DisegnaUltimoCampione(b, m, c, 20.0, img);
    }
    // The only check is that the test gets this far.
    SUCCEED();
}

TEST(Disegno, CursorTimeText)
{
    struct Caso { double ms; const char* testo; };
    // 3599999.9 ms shows 59:59.999: the milliseconds are cut, not rounded up to 60:00.000.
    for (const Caso& c : {Caso{65250, " 1: 05. 250 min "}, Caso{0, " 0: 00. 000 min "},
                          Caso{3599999.9, " 59: 59. 999 min "}, Caso{12345, " 0: 12. 345 min "}})
        EXPECT_EQ(TestoTempoCursore(c.ms), c.testo) << c.ms;

    // Review: k x X + slider (20 s a division: 13.333 ms a twip).
    CampioniView b;
    b.BufferCampioni = {campione(1000), campione(2000), campione(3000)};
    ContestoCursore ctx;
    // 1.5 s a division is 1500 ms over 1500 twips, 1 ms a twip: x 5250 plus the slider's 60000
    // gives 65250 ms, shown as 1:05.250.
    ctx.secondiDivisione = 1.5;
    ctx.posizioneMs = 60000;
    EXPECT_EQ(AggiornaValoriCursore(b, soloCanale(5), 5250, ctx).tempo, " 1: 05. 250 min ");
    ctx.live = true;
    EXPECT_EQ(AggiornaValoriCursore(b, soloCanale(5), 5250, ctx).tempo, "");
}

TEST(Disegno, CursorReadsTheSampleDrawnUnderIt)
{
    CanaliView c = soloCanale(5);
    // Channel 3 is enabled but hidden, so its label shows its name and "- - -" instead of a value.
    c.canali[3].abilitato = true;
    c.canali[3].mostrato = false;
    c.canali[3].nome = QStringLiteral("P");
    ImmagineTracce img;
    CampioniView b;
    b.BufferCampioni = {campione(1000, 10), campione(2000, 20), campione(3000, 30), campione(4000, 40)};
    DrawLinee(b, 0, c, 1.0, img); // segments at x 0 (1 -> 2) and 1500 (2 -> 3)
    ContestoCursore ctx;
    ctx.secondiDivisione = 1.0;
    struct Caso { double x; int32_t indice; };
    // The cursor reads the first segment whose start x is not below it: x 0 reads index 0, x 1 to
    // 1500 reads the segment starting at 1500 (sample 2), and past the last start it reads
    // nothing.
    for (const Caso k : {Caso{0, 0}, Caso{1, 2}, Caso{1500, 2}, Caso{1501, -1}})
        EXPECT_EQ(AggiornaValoriCursore(b, c, k.x, ctx).indice, k.indice) << k.x;
    const LetturaCursore l = AggiornaValoriCursore(b, c, 700, ctx);
    EXPECT_EQ(l.etichette[5], "C5\r\n30");
    EXPECT_EQ(l.etichette[3], "P\r\n- - -");
    // The sample label is the index followed by its time in ms.
    EXPECT_EQ(l.campione, "2 3000");
}

TEST(Disegno, LiveCursorRightOfTheNewestSampleReadsThePreviousSweep)
{
    const CanaliView c = soloCanale(5);
    ImmagineTracce img;
    CampioniView b;
    b.AvviaLive();
    ContestoCursore live;
    live.live = true;
    // First sweep: samples every 1000 ms at 1 s a division (1.5 twips a ms).
    int32_t n = 0;
    // Each call stores with NumeroCampioni at the current index and then draws, as one live
    // acquisition step does.
    auto prendi = [&](double t, int32_t giri) {
        b.NumeroCampioni = n;
        n = b.Memorizza(campione(t, giri));
        DisegnaUltimoCampione(b, n, c, 1.0, img);
        b.NumeroCampioni = n;
    };
    n = -1;
    for (int i = 0; i < 5; ++i)
        prendi(1000 + 1000.0 * i, 100 + i);
    // (5000 − 1000) × 1.5 = 6000.
    EXPECT_EQ(b.XUltimoCampione, 6000);
    EXPECT_EQ(AggiornaValoriCursore(b, c, 7000, live).indice, -1) << "first sweep: nothing right of it";
    EXPECT_EQ(AggiornaValoriCursore(b, c, 2000, live).indice, 1);
    EXPECT_EQ(AggiornaValoriCursore(b, c, 2000, live).etichette[5], "C5\r\n101");
    for (int i = 5; i < 9; ++i)
        prendi(1000 + 1000.0 * i, 100 + i);
    ASSERT_EQ(n, -1) << "past the right edge";
    // Second sweep: two samples so far.
    prendi(20000, 500);
    prendi(21000, 501);
    EXPECT_EQ(b.XUltimoCampione, 1500);
    const LetturaCursore l = AggiornaValoriCursore(b, c, 4000, live);
    // x 4000 lies right of the newest x 1500, so the read-out falls back to the first sweep's
    // segment ending at x 4500, which reads sample 2.
    EXPECT_EQ(l.indice, 2);
    EXPECT_EQ(l.etichette[5], "C5\r\n102") << "the previous sweep's sample under the cursor";
    EXPECT_EQ(AggiornaValoriCursore(b, c, 1000, live).etichette[5], "C5\r\n500");
}

TEST(Disegno, GridHas1239Dots)
{
    const auto p = PuntiGriglia(LarghezzaTracce, AltezzaTracce);
    EXPECT_EQ(p.size(), 1239u);
    // The last dot's y is 98 steps of 73.125 twips below the first dot's y of 15.
    EXPECT_EQ(p.front(), QPointF(0, 15));
    EXPECT_EQ(p.back(), QPointF(9000, 73.125 * 98 + 15));
}

} // namespace
