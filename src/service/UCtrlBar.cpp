#include "service/UCtrlBar.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

int16_t ValoreBarra(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double r = std::nearbyint(v);
    return int16_t(std::clamp(r, -32768.0, 32767.0));
}

UCtrlBar::UCtrlBar(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted (the background colour first): opaque, so that
    // a new value repaints the bar alone, not the containers under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    segmenti_.push_back(Segmento{});
}

void UCtrlBar::Configura(int16_t MaxVal, int16_t MinVal, int16_t StepVal, quint32 BackBarClr, quint32 ForeBarClr,
                         int16_t ModeVal)
{
    const int larghezza = width() * TwipsPerPixel;
    const int altezza = height() * TwipsPerPixel;
    segmenti_[0].altezza = altezza;

    if (MaxVal < MinVal)
        MaxVal = MinVal;
    if (int(StepVal) > int(MaxVal) - int(MinVal))
        StepVal = int16_t(std::clamp(int(MaxVal) - int(MinVal), -32768, 32767));
    if (StepVal < 1)
        StepVal = 1;
    maxVal_ = MaxVal;
    minVal_ = MinVal;
    stepVal_ = StepVal;
    modo_ = ModeVal;

    ++forma_;
    backColor_ = BackBarClr;
    Segmento& s0 = segmenti_[0];
    s0.colore = ForeBarClr;
    s0.bordo = ModeVal > 0 ? 1 : 0;

    const int n = (int(MaxVal) - int(MinVal)) / int(StepVal);
    vuota_ = n < 1;
    if (vuota_) {
        // An empty scale has no segment to show.
        for (Segmento& s : segmenti_)
            s.acceso = false;
        update();
        return;
    }
    const float q = float(larghezza) / float(n) / float(TwipsPerPixel);
    s0.larghezza = int(std::nearbyint(q)) * TwipsPerPixel;
    s0.acceso = true;
    while (int(segmenti_.size()) < n) {
        Segmento copia = segmenti_[0];
        copia.acceso = false;
        segmenti_.push_back(copia);
    }
    for (size_t i = 1; i < segmenti_.size(); ++i) {
        segmenti_[i].sinistra = segmenti_[i - 1].sinistra + segmenti_[i - 1].larghezza;
        segmenti_[i].acceso = true;
    }
    update();
}

void UCtrlBar::setForeColor(quint32 colore)
{
    ++forma_;
    for (Segmento& s : segmenti_)
        s.colore = colore;
    update();
}

quint32 UCtrlBar::ForeColor() const
{
    return segmenti_[0].colore;
}

void UCtrlBar::setStepBorder(int16_t stile)
{
    ++forma_;
    for (Segmento& s : segmenti_)
        s.bordo = stile;
    update();
}

void UCtrlBar::setValore(int16_t v)
{
    if (vuota_)
        return; // an empty scale shows nothing
    if (v < 0)
        v = 0;
    int k = v / stepVal_;
    const int ultimo = int(segmenti_.size()) - 1;
    if (modo_ == 2)
        k = std::min(k, ultimo);
    // Repainted only when a segment changes: the bars are fed many times a
    // second with mostly the same value.
    bool cambiato = false;
    for (int j = 0; j <= ultimo; ++j) {
        const bool acceso = modo_ == 2 ? j == k : j < k;
        cambiato = cambiato || segmenti_[size_t(j)].acceso != acceso;
        segmenti_[size_t(j)].acceso = acceso;
    }
    if (cambiato)
        update();
}

int UCtrlBar::Valore() const
{
    int n = 0;
    while (n < int(segmenti_.size()) && segmenti_[size_t(n)].acceso)
        ++n;
    return n * stepVal_;
}

bool UCtrlBar::SegmentoAcceso(int i) const
{
    return i >= 0 && i < int(segmenti_.size()) && segmenti_[size_t(i)].acceso;
}

int UCtrlBar::SinistraSegmento(int i) const
{
    return i >= 0 && i < int(segmenti_.size()) ? segmenti_[size_t(i)].sinistra : 0;
}

int UCtrlBar::LarghezzaSegmento(int i) const
{
    return i >= 0 && i < int(segmenti_.size()) ? segmenti_[size_t(i)].larghezza : 0;
}

quint32 UCtrlBar::ColoreSegmento(int i) const
{
    return i >= 0 && i < int(segmenti_.size()) ? segmenti_[size_t(i)].colore : 0;
}

void UCtrlBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    segmenti_[0].altezza = height() * TwipsPerPixel;
    ++forma_;
}

QRect UCtrlBar::rettangolo(const Segmento& s)
{
    return QRect(s.sinistra / TwipsPerPixel, 0, s.larghezza / TwipsPerPixel, std::max(1, s.altezza / TwipsPerPixel));
}

void UCtrlBar::disegna(QPainter& p, bool accesi)
{
    const QPalette& pal = palette();
    p.fillRect(rect(), ColoreVb(backColor_, pal));
    for (const Segmento& s : segmenti_) {
        if (!accesi || s.larghezza <= 0)
            continue;
        const QRect r = rettangolo(s);
        // Disabled (stale data): the lit segments in grey.
        const QColor c = isEnabled() ? ColoreVb(s.colore, pal) : pal.color(QPalette::Disabled, QPalette::Mid);
        if (s.bordo) {
            // A thin gap of the background keeps neighbouring segments apart.
            p.fillRect(r.adjusted(0, 0, -1, 0), c);
            p.setPen(c.darker(140));
            p.drawRect(r.adjusted(0, 0, -2, -1));
        } else {
            p.fillRect(r, c);
        }
    }
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void UCtrlBar::paintEvent(QPaintEvent*)
{
    // The bar with every segment lit and with none, each drawn once into a
    // picture; a value is the unlit picture with the lit segments' columns
    // copied from the lit one (each segment draws within its own columns).
    for (bool accesi : {false, true}) {
        ImmagineWidget& im = accesi ? acceso_ : spento_;
        if (im.DaRidisegnare(this, forma_)) {
            QPainter q(&im.Immagine());
            disegna(q, accesi);
        }
    }
    const QPixmap& acceso = acceso_.Immagine();
    const qreal dpr = acceso.devicePixelRatio();
    QPainter p(this);
    p.drawPixmap(0, 0, spento_.Immagine());
    // Lit segments side by side are copied as one run.
    int inizio = 0, fine = 0; // columns of the run
    auto copia = [&] {
        if (fine > inizio)
            p.drawPixmap(QRectF(inizio, 0, fine - inizio, height()), acceso,
                         QRectF(inizio * dpr, 0, (fine - inizio) * dpr, height() * dpr));
        inizio = fine = 0;
    };
    for (const Segmento& s : segmenti_) {
        if (!s.acceso || s.larghezza <= 0)
            continue;
        const QRect r = rettangolo(s);
        if (fine > inizio && r.left() != fine)
            copia();
        if (fine <= inizio)
            inizio = r.left();
        fine = r.left() + r.width();
    }
    copia();
}
