#pragma once
// What the Mod chart shows, as plain state in twips inside the chart's frame
// (mapmodel/GeometriaGrafici.h): the six model point labels with their tool
// tips and the five segments between them, the reference line of slope and
// offset, the trail of the last sixteen live (petrol, gas) times, the 192
// markers of the ECU's correction curve, and the calibration's idle point
// with its companion at the origin (expert view).
//
// Every operation compares before it moves or recolours, and reports each
// area that really changed through `invalida` (twips), so the chart's one
// paint handler repaints only that. Slot 6 of the model line is carried,
// never drawn.

#include "core/CorrectionTable.h"
#include "core/ModelLine.h"
#include "mapmodel/GeometriaGrafici.h"

#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// The automatic calibration's idle reference petrol time and the model
// offset at the end of its minimum-load cycles, ms (0 until it ran).
extern double TInjRifMin;
extern double OffsetFineMin;

constexpr int NumPuntiTraccia = 16;
constexpr quint32 ColoreTracciaCompensazione = 33023; // orange
constexpr quint32 ColoreTracciaNormale = 0xC00000;   // dark blue

// The map's pair markers (ShpMapMod), twips.
constexpr int LatoPuntoMapMod = 120;

struct EtichettaPuntoMod {
    PosizioneTwip pos;
    bool visibile = false;
    QString tooltip;
};

struct SegmentoMod {
    std::array<double, 4> estremi{}; // X1, Y1, X2, Y2
    bool visibile = false;
};

// Top-left corner of the correction curve's marker for entry i of a table,
// whose correction c (ms) adds to the entry's petrol time.
PosizioneTwip AngoloPuntoCurva(const GeometriaMod& g, int i, double c);
// Top-left corner of a model point's label at (x, y) ms.
PosizioneTwip AngoloEtichettaPuntoMod(const GeometriaMod& g, double x, double y);
// Where a live (petrol, gas) pair is marked, ms: each time held inside its
// extent, 0 to 20 and 0 to 31 ms (not a number: 0), so on the plot.
QPointF PuntoTracciaMod(const GeometriaMod& g, double petrol, double gas);

class GraficoModello {
public:
    explicit GraficoModello(GeometriaMod& geometria = GraficoMod) : g(geometria) {}

    GeometriaMod& g;
    GrigliaGrafico griglia;

    std::array<EtichettaPuntoMod, NumPuntiAttivi> punti;
    std::array<SegmentoMod, NumPuntiAttivi - 1> segmenti;
    std::array<QPointF, 2> lineaRif{};
    std::array<PosizioneTwip, NumPuntiTraccia> traccia{};
    quint32 coloreTraccia0 = ColoreTracciaNormale;
    std::array<PosizioneTwip, NumVociTabCorr> curva{};
    bool curvaPosata = false; // the curve's markers have a position
    PosizioneTwip pmin, pload;
    bool esperto = false; // curve, ShpPmin and ShpPLoad are shown

    // The Map page's pairs of petrol and gas samples (ShpMapMod), as value
    // pairs in ms: placed by its Compute, hidden by its clears.
    std::vector<QPointF> marcatoriMappa;

    // Area that changed, twips; empty hook: nothing to tell.
    std::function<void(const QRectF&)> invalida;

    // Lays the chart out for its frame's size (twips); false while the
    // frame is too small (the chart then waits for room and shows nothing).
    bool Disponi(int larghezzaFrame, int altezzaFrame);

    void PlottaMatricePuntiMod(bool cinema);
    void PlottaLineaRifMod();
    // The live trail from the histories of petrol and gas times (element 0
    // the newest); in the expert view also the idle point.
    void VisualizzaPuntoInjTimeMod(const std::array<double, 17>& storicoBnz, const std::array<double, 17>& storicoGas);
    void PlottaCurvaMod(const TabellaCorrezione& tabella);
    void ImpostaColoreTraccia(quint32 colore);
    void ImpostaEsperto(bool esperto);
    void ImpostaMarcatoriMappa(const std::vector<QPointF>& ms);

    // Index of the point label at a position in twips, -1 for none.
    int PuntoA(QPointF twips) const;
    // A marker of that side at that corner is drawn: its centre lies on the
    // plot (the curve's entries past 20 ms, up to 24.4 ms, are not shown).
    bool NelPiano(PosizioneTwip angolo, int lato) const;

private:
    // The curve's markers from the table last plotted, on the geometry now.
    void PosaCurva();
    // The trail's markers from the times last shown, on the geometry now.
    void PosaTraccia();
    void Invalida(const QRectF& r);
    void InvalidaPunto(PosizioneTwip p, int lato);
    void InvalidaSegmento(const SegmentoMod& s);
    void Sposta(PosizioneTwip& pos, PosizioneTwip nuova, int lato);

    TabellaCorrezione tabellaCurva_{}; // the table the curve shows
    // The live times the trail shows (none before the first).
    std::optional<std::array<double, 17>> storicoBnz_, storicoGas_;
};
