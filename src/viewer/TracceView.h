#pragma once
// Trace drawing of the viewer: the value each channel takes from a sample,
// samples to twips, the live segment, the full redraw from the slider's
// position, the grid and the cursor read-out.
//
// The trace area is 9120 x 7170 twips (x to the right, y downward), black,
// drawn into an image of one pixel per 15 twips. A division is 1500 twips
// wide and 585 high and lasts SecondiDivisione seconds. A value v of channel
// k lies at y = offset + 120 - v x gain (rounded, halves to even), 120 twips
// below its zero marker's top. Traces are staircases of axis-parallel lines,
// which the image draws itself, clipped to the picture: extreme values give
// lines off the picture, never a coordinate overflow.

#include "viewer/CampioniView.h"
#include "viewer/CanaliView.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

constexpr int TwipsPerPixelTracce = 15;

// Engine speeds above this are drawn as 0 where they start a segment.
constexpr int32_t GiriMassimiDisegno = 18000;
// Erase band ahead of the live sweep, in twips after the newest sample.
constexpr int BandaDa = 15;
constexpr int BandaA = 150;

// A coordinate in twips: rounded, halves to even, held within a range that
// no drawing can overflow.
inline int32_t CoordinataTwip(double v)
{
    if (std::isnan(v))
        return 0;
    // Within +-1e8, adding and taking away 1.5 x 2^52 leaves the nearest
    // whole number, halves to even (the default rounding mode), as
    // std::nearbyint does, without its cost: the redraw rounds every sample.
    constexpr double limite = 1e8;
    constexpr double magico = 6755399441055744.0;
    const double c = std::clamp(v, -limite, limite);
    return int32_t((c + magico) - magico);
}

inline int32_t YValore(double valore, const Canale& c)
{
    return CoordinataTwip(c.offset + 120.0 - valore * c.guadagno);
}

// The two values of channel k for the segment from `prima` to `dopo` on
// cylinder element `cil` (0..7): the gas channel is flat at 0 unless the
// earlier sample injects on that cylinder; an engine speed above 18000 in
// the earlier sample is drawn as 0 (the sample keeps its value).
std::pair<double, double> ValoriSegmento(int k, const DatiRealTime& prima, const DatiRealTime& dopo, int cil);
// The read-out text of channel k in a sample (system number format). The
// read-out shows the value the trace holds there: live the sample read is
// the earlier one of its segment (inizioSegmento), whose engine speed above
// 18000 is drawn, and so read, as 0.
QString TestoLettura(int k, const DatiRealTime& s, int cil, bool inizioSegmento = false);

// The picture of the traces, in twips; remembers the part changed since the
// last PrendiSporco so that the window repaints only that.
class ImmagineTracce {
public:
    explicit ImmagineTracce(int larghezzaTw = LarghezzaTracce, int altezzaTw = AltezzaTracce);
    const QImage& immagine() const { return img_; }
    int larghezza() const { return larghezza_; }
    int altezza() const { return altezza_; }
    void Pulisci();
    void Orizzontale(int32_t x1, int32_t x2, int32_t y, uint32_t bbggrr);
    void Verticale(int32_t x, int32_t y1, int32_t y2, uint32_t bbggrr);
    // Clears the columns from x1 to x2 over the whole height.
    void CancellaBanda(int32_t x1, int32_t x2);
    // The same lines in pixels, already inside the picture (a <= b).
    void OrizzontalePixel(int a, int b, int py, QRgb c);
    void VerticalePixel(int px, int a, int b, QRgb c);
    // The pixels for writing (no copy is shared from here on) and the
    // distance between two rows, in pixels.
    QRgb* pixelScrivibili() { return reinterpret_cast<QRgb*>(img_.bits()); }
    qsizetype passoRiga() const { return img_.bytesPerLine() / qsizetype(sizeof(QRgb)); }
    // Pixel rectangle changed since the last call (empty when none).
    QRect PrendiSporco();
    // Pixel of a twip position, for tests.
    QRgb pixelTwip(int32_t x, int32_t y) const;

private:
    void sporca(int x1, int y1, int x2, int y2);
    QImage img_;
    int larghezza_, altezza_;
    QRect sporco_;
};

// Twips per ms of the live sweep and ms per twip of the redraw and cursor.
inline double KTwipPerMs(double secondiDivisione) { return 9.0 / (secondiDivisione * 6.0); }
inline double KMsPerTwip(double secondiDivisione) { return secondiDivisione * 6.0 / 9.0; }

// Live segment of sample n (by reference: -1 when the sweep restarts, at
// the right edge or once the buffer's last element is filled).
void DisegnaUltimoCampione(CampioniView& b, int32_t& n, const CanaliView& canali, double secondiDivisione,
                           ImmagineTracce& img);

// Full redraw from the slider position (ms after element 0): rebuilds the
// cursor tables and sets NumeroCampioni to the first drawn sample. Costs the
// visible part only, and the picture's columns rather than its samples: the
// segments that start in one pixel column are painted there as one line a
// channel (the same pixels, and the same colour where traces cross, as
// drawing them one by one).
void DrawLinee(CampioniView& b, double posizioneMs, const CanaliView& canali, double secondiDivisione,
               ImmagineTracce& img);

// Grid dots (top-left corners, twips, 30 x 30 each): every 187.5 twips along
// a vertical line every 1500 twips and every 73.125 twips along a
// horizontal line every 585 twips.
std::vector<QPointF> PuntiGriglia(int larghezzaTw, int altezzaTw);
constexpr int LatoPuntoGriglia = 30;
constexpr uint32_t ColoreGriglia = 0xE0E0E0;

// The cursor's time text: " m: ss. mmm min ".
QString TestoTempoCursore(double tMs);

// Cursor read-out at x (twips).
struct LetturaCursore {
    int32_t indice = -1;     // sample read, -1 none
    QString tempo;           // review only
    QString campione;        // review only: index and time
    std::array<QString, NumCanaliView> etichette; // name, CR LF, value or "- - -"
};
struct ContestoCursore {
    bool live = false;
    double secondiDivisione = 5.0;
    double posizioneMs = 0;     // the slider
    double correzioneMs = 0;    // later windows of a long log: from its start
};
int32_t CampioneSottoCursore(const CampioniView& b, double x, bool live);
LetturaCursore AggiornaValoriCursore(const CampioniView& b, const CanaliView& canali, double x,
                                     const ContestoCursore& ctx);
