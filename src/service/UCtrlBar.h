#pragma once
// UCtrlBar: a bar graph of equal rectangular segments laid side by side from
// left to right. Mode 2 lights one moving segment; any other mode fills the
// bar from the left. Sizes are kept in twips (15 twips = 1 pixel), as the
// window that places the bar lays it out.
//
// Colours are 0xBBGGRR values; a value with the top bit set is a system
// colour (0x8000000F the button face) and follows the palette. A disabled
// bar (data that are not live) draws its lit segments grey.
//
// The bar with all segments lit and with none is drawn once into two
// pictures (again when its shape, colours, size or palette change); a new
// value copies columns of them.

#include "service/WindowUtils.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <vector>


class QPainter;

class UCtrlBar : public QWidget {
    Q_OBJECT
public:
    explicit UCtrlBar(QWidget* parent = nullptr);

    void Configura(int16_t MaxVal, int16_t MinVal, int16_t StepVal, quint32 BackBarClr, quint32 ForeBarClr,
                   int16_t ModeVal);

    void setForeColor(quint32 colore);
    quint32 ForeColor() const;
    int16_t MaxVal() const { return maxVal_; }
    int16_t MimVal() const { return minVal_; }
    int16_t StepVal() const { return stepVal_; }
    quint32 BackColor() const { return backColor_; }
    void setStepBorder(int16_t stile);

    void setValore(int16_t v);
    int Valore() const;

    // What the segments look like, for the window and its tests.
    int NumeroSegmenti() const { return int(segmenti_.size()); }
    bool SegmentoAcceso(int i) const;
    int SinistraSegmento(int i) const; // twips
    int LarghezzaSegmento(int i) const; // twips
    quint32 ColoreSegmento(int i) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Segmento {
        int sinistra = 0; // twips
        int larghezza = 0;
        int altezza = 0;
        quint32 colore = 0;
        int bordo = 0;
        bool acceso = false;
    };
    static QRect rettangolo(const Segmento& s); // pixels
    void disegna(QPainter& p, bool accesi);

    std::vector<Segmento> segmenti_;
    ImmagineWidget spento_;
    ImmagineWidget acceso_;
    unsigned forma_ = 0; // changes of the segments' shape and colours
    int16_t maxVal_ = 100;
    int16_t minVal_ = 0;
    int16_t stepVal_ = 10;
    int16_t modo_ = 0;
    bool vuota_ = false; // configured with no segment
    quint32 backColor_ = ColoreSistemaFacciaPulsante;
};

// A time or voltage as a bar value: rounded to the nearest whole number
// (halves to even) and kept within the 16-bit range.
int16_t ValoreBarra(double v);
