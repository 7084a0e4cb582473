#pragma once
// The Map chart (FrmMap), painted by one paint handler: background, grid and
// labels from the Map chart's geometry (GraficoMap), one small label per
// petrol sample and, over them, one per gas sample, and the live operating
// point with its shadow. Samples are placed only when new ones arrived
// (RidisegnaMappa); the live point repaints only the area it left and the
// one it reached.

#include "mapmodel/GeometriaGrafici.h"
#include "mapmodel/LogicaMappa.h"

#include <QFrame>

#include <array>
#include <vector>

// Sizes in twips of the painted items.
constexpr int LatoCampioneMappa = 105;  // a sample label (LblTgMap, LblTpMap)
constexpr int LatoPuntoLiveMappa = 150; // the live point (ShpInjTimeMap)
constexpr int ScartoOmbraMappa = 15;    // its shadow, right of and below it

class GraficoMappa : public QFrame {
    Q_OBJECT
public:
    explicit GraficoMappa(QWidget* genitore);

    // The grid again from GraficoMap (after a layout or a rescale), and the
    // samples placed on it.
    void DisponiGrigliaMap();
    // The sample labels where the samples are (PlottaMatricePuntiMap's
    // placing): gas sample i at LblTgMap(i), petrol sample i at LblTpMap(i).
    void PosizionaCampioni();
    // The live point at a value pair (already held inside the chart).
    void PosizionaPuntoLive(ValoreMappa valore);

    // Centres in twips (for tests and the benchmark).
    const std::array<QPointF, NumPuntiMappa>& CentriGas() const { return gas_; }
    const std::array<QPointF, NumPuntiMappa>& CentriBnz() const { return bnz_; }
    // Which slots hold a sample and are drawn (an empty slot is not).
    const std::array<bool, NumPuntiMappa>& PresentiGas() const { return gasPresenti_; }
    const std::array<bool, NumPuntiMappa>& PresentiBnz() const { return bnzPresenti_; }
    QPointF CentroPuntoLive() const { return live_; }
    const GrigliaGrafico& Griglia() const { return griglia_; }
    // Where the X axis labels are painted, in twips inside the frame.
    std::vector<QRectF> RettangoliEtichetteX() const;
    // Paint events received (the benchmark and tests count repaints).
    int Ridisegni = 0;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QRect AreaPuntoLive() const;

    GrigliaGrafico griglia_;
    std::array<QPointF, NumPuntiMappa> gas_{};
    std::array<QPointF, NumPuntiMappa> bnz_{};
    std::array<bool, NumPuntiMappa> gasPresenti_{};
    std::array<bool, NumPuntiMappa> bnzPresenti_{};
    QPointF live_;
    bool liveVisibile_ = false;
};
