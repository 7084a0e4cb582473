#pragma once
// SegmentoLivello: one segment of the gas level gauge, a box frame filled
// with the palette's window colour when on; when off, what its containers
// paint under it, as if it were hidden. It stays shown and opaque all the
// time, so that turning it on or off (the gauge blinks several times a
// second) repaints the segment alone: hiding and showing a widget repaints
// the containers under it and dirties their opaque regions up to the window.
// The background it shows when off is captured once from the containers (and
// again when its size, its place in the window, the window's size or its
// containers' palette, style or state change); it sits on a background that
// only its containers paint. What it shows when on is drawn once into a
// picture too, so that each blink copies one picture.

#include "service/WindowUtils.h"

#include <QFrame>
#include <QPixmap>

#include <tuple>

class SegmentoLivello : public QFrame {
    Q_OBJECT
public:
    explicit SegmentoLivello(QWidget* parent = nullptr);

    bool Acceso() const { return acceso_; }
    // Repaints only when the state changed.
    void setAcceso(bool acceso);

    // Times the background was captured from the containers (for tests).
    int CattureSfondo() const { return catture_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void catturaSfondo();


    bool acceso_ = false;
    ImmagineWidget immagineAccesa_;
    QPixmap sfondo_;
    ChiaveSfondo chiaveSfondo_{};
    bool sfondoPronto_ = false;
    bool catturando_ = false;
    bool inAttesa_ = false;
    int catture_ = 0;
};
