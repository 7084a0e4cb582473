#include "mainwindow/SegmentoLivello.h"
#include "service/WindowUtils.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

SegmentoLivello::SegmentoLivello(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    // Until the background is captured the containers paint under it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void SegmentoLivello::setAcceso(bool acceso)
{
    if (acceso == acceso_)
        return;
    acceso_ = acceso;
    update();
}

void SegmentoLivello::paintEvent(QPaintEvent* e)
{
    if (catturando_)
        return;
    const bool pronto = sfondoPronto_ && ChiaveSfondoDi(this) == chiaveSfondo_;
    if (!pronto && !inAttesa_) {
        // No background yet, or it may have changed: the containers have
        // just painted under the segment (not opaque until captured); the
        // capture runs once this repaint is over (a widget cannot render
        // inside a paint).
        inAttesa_ = true;
        QTimer::singleShot(0, this, [this] { catturaSfondo(); });
    }
    if (acceso_) {
        // As a frame that fills its background, drawn once into a picture.
        if (immagineAccesa_.DaRidisegnare(this)) {
            QPainter q(&immagineAccesa_.Immagine());
            q.fillRect(rect(), palette().brush(backgroundRole()));
            drawFrame(&q);
        }
        QPainter p(this);
        p.drawPixmap(0, 0, immagineAccesa_.Immagine());
    } else if (sfondoPronto_) {
        // (Out of date at worst until the capture just asked for repaints it.)
        QPainter p(this);
        p.drawPixmap(0, 0, sfondo_);
    }
}

void SegmentoLivello::catturaSfondo()
{
    inAttesa_ = false;
    QPixmap pm = CatturaSfondoSotto(this, catturando_);
    if (pm.isNull())
        return;
    sfondo_ = pm;
    chiaveSfondo_ = ChiaveSfondoDi(this);
    sfondoPronto_ = true;
    ++catture_;
    update();
}

void SegmentoLivello::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::StyleChange) {
        sfondoPronto_ = false;
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        update();
    }
    QFrame::changeEvent(e);
}
