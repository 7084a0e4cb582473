#pragma once
// A container (a group box, a tab widget) that keeps its own drawing, the
// frame and panel its style paints beneath its children, in a pixmap and
// copies it on each repaint. A display box inside it is not opaque, so every
// time its text changes the container repaints the region under the box, and
// a style's frame is costly to draw (a group box's frame loads its image each
// time); the copy costs a blit clipped to that region. The pixmap is drawn
// anew, by the base class's own paint handler, right after a repaint that
// found anything the frame depends on changed: size, pixel ratio, palette,
// font, enabled and active state, style, direction, and the container's own
// state (ChiaveCornice).

#include <QGroupBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <tuple>
#include <utility>

// What the frame of each kind of container depends on beside the common
// state: compared at every repaint, so plain values, no text built.
inline auto ChiaveCornice(const QGroupBox& g)
{
    return std::make_tuple(g.title(), g.isCheckable(), g.isChecked(), g.isFlat(), g.hasFocus(), g.underMouse(),
                           int(g.alignment()));
}

inline auto ChiaveCornice(const QTabWidget& t)
{
    const QTabBar* b = t.tabBar();
    return std::make_tuple(t.currentIndex(), t.count(), int(t.tabPosition()), int(t.tabShape()), t.documentMode(),
                           b->geometry(), b->tabRect(t.currentIndex()), b->isHidden());
}

// The state every container's frame depends on.
inline auto ChiaveComune(const QWidget& w)
{
    return std::make_tuple(w.size(), w.devicePixelRatioF(), w.palette().cacheKey(), w.font(), w.isEnabled(),
                           w.isActiveWindow(), w.style(), int(w.layoutDirection()));
}

template <class Base>
class CorniceInCache : public Base {
public:
    using Base::Base;

    // Times the frame was drawn by the style (for tests).
    int DisegniCornice() const { return disegni_; }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (disegnando_ || !pronta_ || chiave() != chiave_) {
            // Drawn by the style (for the pixmap, or while the pixmap is out
            // of date: a widget cannot be rendered from inside its own
            // paint handler, so a fresh pixmap is made right after).
            Base::paintEvent(e);
            if (!disegnando_ && !inAttesa_) {
                inAttesa_ = true;
                QTimer::singleShot(0, this, [this] { prepara(); });
            }
            return;
        }
        // Only the rectangles being repainted: a blit of the whole pixmap,
        // even clipped, would be split across the painter's worker threads.
        QPainter p(this);
        const qreal dpr = cornice_.devicePixelRatio();
        for (const QRect& r : e->region())
            p.drawPixmap(r, cornice_, QRect((QPointF(r.topLeft()) * dpr).toPoint(), (QSizeF(r.size()) * dpr).toSize()));
    }

private:
    using Chiave = decltype(std::make_tuple(ChiaveComune(std::declval<const QWidget&>()),
                                            ChiaveCornice(std::declval<const Base&>())));
    Chiave chiave() const
    {
        return std::make_tuple(ChiaveComune(*this), ChiaveCornice(static_cast<const Base&>(*this)));
    }

    void prepara()
    {
        inAttesa_ = false;
        if (this->isHidden() || this->width() <= 0 || this->height() <= 0)
            return;
        const qreal dpr = this->devicePixelRatioF();
        QPixmap pm((QSizeF(this->size()) * dpr).toSize());
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        disegnando_ = true;
        this->render(&pm, QPoint(), QRegion(), {}); // the frame alone: no background, no children
        disegnando_ = false;
        cornice_ = pm;
        chiave_ = chiave();
        pronta_ = true;
        ++disegni_;
    }

    QPixmap cornice_;
    Chiave chiave_{};
    bool disegnando_ = false;
    bool inAttesa_ = false;
    bool pronta_ = false;
    int disegni_ = 0;
};
