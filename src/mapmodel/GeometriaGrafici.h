#pragma once
// Geometry of the two charts of the main window, as plain values and pure
// functions (no widget): the Map chart (X the manifold vacuum / 1000, 0 to
// 1.0; Y an injection time in ms, 0 to MaxYMap) and the Mod chart (X the
// petrol and Y the gas injection time, 0 to 20 ms and 0 to 31 ms).
//
// Every position is in twips inside the chart's frame: Left grows to the
// right, Top downwards, so values are drawn upwards from the origin.
// A value pair lies at X = origin X + scale X * x, Y = origin Y - scale Y * y.
//
// A frame too small for its chart leaves the geometry "not ready": the scales
// keep their last positive values (none at start), the grids are empty and
// the painters draw nothing until a layout finds room.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// ---- Map chart
struct GeometriaMap {
    int16_t OrigineXMap = 375;
    int16_t OrigineYMap = 0;
    double MaxXMap = 1.0;
    double MaxYMap = 0.0; // at least 8 after the first layout; a larger value survives layouts
    double ScalaXMap = 0.0; // twips per X unit
    double ScalaYMap = 0.0; // twips per ms
    double PassoXMap = 1.0 / 10;
    double PassoYMap = 2.0;
    bool Pronta = false;
};

// ---- Mod chart
struct GeometriaMod {
    int16_t OrigineXMod = 330;
    int16_t OrigineYMod = 0;
    float EstensioneXMod = 300; // X extent, 15 times its value in ms (20 ms)
    float EstensioneYMod = 465; // Y extent, 15 times its value in ms (31 ms)
    float CampoXMod = 20.0f;
    float CampoYMod = 31.0f;
    float ScalaXMod = 0.0f; // twips per ms
    float ScalaYMod = 0.0f; // twips per ms
    double PassoXMod = 30.0; // vertical grid step, 15 times its value in ms (2 ms)
    double PassoYMod = 30.0; // horizontal grid step, likewise
    bool Pronta = false;

    // The extents in ms, rounded to single precision as every comparison takes them.
    float LimiteX() const { return float(EstensioneXMod / 15); }
    float LimiteY() const { return float(EstensioneYMod / 15); }
};

// The program's two charts.
extern GeometriaMap GraficoMap;
extern GeometriaMod GraficoMod;

// Computes the Map chart's geometry from its frame's size in twips. MaxYMap
// is raised to 8 when below it and otherwise kept. Returns Pronta.
bool InizVarMap(GeometriaMap& g, int larghezzaFrame, int altezzaFrame);
// Sets MaxYMap (the map's rescaling, the opening of a map file) and the Y
// scale that goes with it: round((OrigineYMap - 300) / MaxYMap). A maximum
// whose scale would not be positive is not taken: MaxYMap and the scale stay.
void ImpostaMaxYMap(GeometriaMap& g, double maxY);
// Computes the Mod chart's geometry from its frame's size in twips. Returns Pronta.
bool InizVarMod(GeometriaMod& g, int larghezzaFrame, int altezzaFrame);

// A value pair as a point in twips.
QPointF PuntoMap(const GeometriaMap& g, double v, double t);
QPointF PuntoMod(const GeometriaMod& g, double x, double y);

// Top-left corner, in whole twips, of a w x h item centred on a point. The
// point is first held inside +-LimiteDisegno twips, so a value far beyond the
// chart (a table entry of 32767, a time of 1000 ms) is drawn off the chart's
// edge without overflowing a coordinate.
constexpr double LimiteDisegno = 200000.0;
QPointF LimitaPerDisegno(QPointF p);
struct PosizioneTwip {
    int Left = 0;
    int Top = 0;
    bool operator==(const PosizioneTwip&) const = default;
};
PosizioneTwip CentraSu(QPointF centro, double larghezza, double altezza);

// Text of a grid label: the shortest decimal text that gives the value back
// to 15 significant digits, in the system's number format (3 * 0.1 reads
// "0,3" with a decimal comma).
QString TestoEtichettaGriglia(double valore);

// ---- The grid of a chart, element for element as it is drawn.
enum class StileLinea { Asse, Griglia, Bordo }; // axis; dotted dark grey; solid black
struct LineaGrafico {
    QPointF da, a;
    StileLinea stile = StileLinea::Asse;
};
// How a label sits on its anchor point.
enum class AncoraEtichetta {
    Sotto,    // centred across the point, its top at the point (X axis labels)
    Sinistra, // centred on the point's height, its right edge at the point (Y axis labels)
};
struct EtichettaGrafico {
    QPointF punto;
    QString testo;
    AncoraEtichetta ancora = AncoraEtichetta::Sotto;
};
// The rectangle, in twips, that a label of the given size takes on its anchor.
QRectF RettangoloEtichetta(const EtichettaGrafico& e, QSizeF dimensione);

struct GrigliaGrafico {
    // Vertical lines: [0] the Y axis, then the grid lines, the last the right border.
    std::vector<LineaGrafico> lineeX;
    // Horizontal lines: [0] the X axis, then the grid lines, the last the top border.
    std::vector<LineaGrafico> lineeY;
    std::vector<EtichettaGrafico> etichetteX; // [0] "0" under the origin
    std::vector<EtichettaGrafico> etichetteY; // [0] "0" beside the origin
    QRectF sfondo;                            // the plot area's background
};

// The grids; empty while the geometry is not ready.
GrigliaGrafico GrigliaMap(const GeometriaMap& g);
GrigliaGrafico GrigliaMod(const GeometriaMod& g);

// Top-left corner of the X axis title box, in the page's coordinates, for a
// frame at frameTwips (page coordinates) and a box of size titolo: at the
// frame's bottom-right corner, in the row of the X labels. Where the box would
// cover one of those labels (etichetteX, rectangles in the frame's
// coordinates: a narrow chart, a long title), it keeps its Left and moves down
// just below them, so that labels and title both stay readable.
PosizioneTwip PosizioneTitoloMap(const QRectF& frameTwips, QSizeF titolo,
                                 const std::vector<QRectF>& etichetteX = {});
PosizioneTwip PosizioneTitoloMod(const QRectF& frameTwips, double larghezzaTitolo);
// Top-left corner of the Y axis title box of the Mod chart, in the frame's
// twips: just inside the plot's top-left corner, clear of the Y axis and of
// the top border (above the plot there is no room for a line of text).
PosizioneTwip PosizioneTitoloYMod(const GeometriaMod& g);

// The part of the segment a-b that lies inside the rectangle (its edges
// included); nullopt when none does. Lines that run past the plot (the
// reference line of the Mod chart ends at 20.096 ms) are drawn up to its
// border only.
std::optional<std::array<QPointF, 2>> TagliaSegmento(const QRectF& r, QPointF a, QPointF b);

// Sizes of the Mod chart's painted items, in twips.
constexpr int LatoEtichettaPuntoMod = 165; // model point labels "0" to "5"
constexpr int LatoPuntoInjTime0 = 150;     // newest live marker
constexpr int LatoPuntoInjTime = LatoPuntoInjTime0 - 60; // the fifteen older ones
constexpr int LatoPuntoCurva = 45;         // correction-curve markers
constexpr int LatoPuntoPmin = 120;         // the calibration's idle point and its companion
