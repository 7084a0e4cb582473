#include "service/CasellaValore.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>

namespace {
// The margins a line edit keeps between its contents rectangle and its text.
constexpr int MargineOrizzontale = 2;
constexpr int MargineVerticale = 1;
} // namespace

CasellaValore::CasellaValore(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setBackgroundRole(QPalette::Base);
    layout_.setCacheEnabled(true);
}

void CasellaValore::setText(const QString& testo)
{
    if (testo == testo_)
        return;
    testo_ = testo;
    disposto_ = false;
    update();
}

void CasellaValore::setAlignment(Qt::Alignment a)
{
    if (a == allineamento_)
        return;
    allineamento_ = a;
    update();
}

QSize CasellaValore::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(font());
    const int icona = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int h = std::max(fm.height(), std::max(14, icona - 2)) + 2 * MargineVerticale;
    const int w = fm.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * MargineOrizzontale;
    QStyleOptionFrame o;
    opzioniPannello(&o);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &o, QSize(w, h), this);
}

QSize CasellaValore::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics fm = fontMetrics();
    const int h = fm.height() + std::max(2 * MargineVerticale, fm.leading());
    const int w = fm.maxWidth();
    QStyleOptionFrame o;
    opzioniPannello(&o);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &o, QSize(w, h), this);
}

void CasellaValore::opzioniPannello(QStyleOptionFrame* o) const
{
    // As a read-only line edit describes itself to the style.
    o->initFrom(this);
    o->rect = contentsRect();
    o->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, o, this);
    o->midLineWidth = 0;
    o->state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
    o->features = QStyleOptionFrame::None;
}

void CasellaValore::disponiTesto()
{
    // One line, laid out as a line edit lays out its display text (control
    // characters shown as spaces).
    QString mostrato = testo_;
    for (QChar& c : mostrato)
        if ((c.unicode() < 0x20 && c.unicode() != 0x09) || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
            || c == QChar::ObjectReplacementCharacter)
            c = QLatin1Char(' ');
    layout_.setFont(font());
    layout_.setText(mostrato);
    QTextOption opzione = layout_.textOption();
    opzione.setTextDirection(layoutDirection());
    opzione.setFlags(QTextOption::IncludeTrailingSpaces);
    layout_.setTextOption(opzione);
    layout_.clearLayout();
    layout_.beginLayout();
    const QTextLine riga = layout_.createLine();
    layout_.endLayout();
    ascesa_ = qRound(riga.ascent());
    larghezzaUsata_ = qRound(riga.naturalTextWidth()) + 1;
    cursoreX_ = qRound(riga.cursorToX(int(mostrato.size())));
    const QFontMetrics fm = fontMetrics();
    altezzaTesto_ = std::max(fm.boundingRect(testo_).height(), fm.height());
    disposto_ = true;
}

void CasellaValore::disegnaTesto(QPainter& p, const QStyleOptionFrame& o)
{
    if (!disposto_)
        disponiTesto();
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &o, this);
    p.setClipRect(r);
    const Qt::Alignment va = QStyle::visualAlignment(layoutDirection(), allineamento_);
    int cima = 0;
    switch (va & Qt::AlignVertical_Mask) {
    case Qt::AlignBottom: cima = r.y() + r.height() - altezzaTesto_ - MargineVerticale; break;
    case Qt::AlignTop: cima = r.y() + MargineVerticale; break;
    default: cima = r.y() + (r.height() - altezzaTesto_ + 1) / 2; break;
    }
    const QRect riga(r.x() + MargineOrizzontale, cima, r.width() - 2 * MargineOrizzontale, altezzaTesto_);

    // The horizontal scroll a line edit gives its text, its cursor at the end.
    if (larghezzaUsata_ <= riga.width()) {
        switch (va & ~(Qt::AlignAbsolute | Qt::AlignVertical_Mask)) {
        case Qt::AlignRight: scorrimento_ = larghezzaUsata_ - riga.width() + 1; break;
        case Qt::AlignHCenter: scorrimento_ = (larghezzaUsata_ - riga.width()) / 2; break;
        default: scorrimento_ = 0; break;
        }
    } else if (cursoreX_ - scorrimento_ >= riga.width()) {
        scorrimento_ = cursoreX_ - riga.width() + 1;
    } else if (cursoreX_ - scorrimento_ < 0 && scorrimento_ < larghezzaUsata_) {
        scorrimento_ = cursoreX_;
    } else if (larghezzaUsata_ - scorrimento_ < riga.width()) {
        scorrimento_ = larghezzaUsata_ - riga.width() + 1;
    } else {
        scorrimento_ = std::max(0, scorrimento_);
    }

    const QPoint origine = riga.topLeft() - QPoint(scorrimento_, ascesa_ - fontMetrics().ascent());
    p.setPen(palette().text().color());
    layout_.draw(&p, origine, {}, r);
}

CasellaValore::ChiaveSfondo CasellaValore::chiaveSfondo() const
{
    const QWidget* finestra = window();
    const QWidget* g = parentWidget();
    return {size(),
            mapTo(finestra, QPoint(0, 0)),
            finestra->size(),
            devicePixelRatioF(),
            g ? g->palette().cacheKey() : 0,
            g ? g->isEnabled() : true,
            finestra->isActiveWindow(),
            style()};
}

CasellaValore::ChiavePannello CasellaValore::chiavePannello() const
{
    return {palette().cacheKey(), isEnabled(), hasFocus(), window()->isActiveWindow(), style()};
}

void CasellaValore::paintEvent(QPaintEvent*)
{
    if (catturando_)
        return;
    QStyleOptionFrame o;
    opzioniPannello(&o);
    QPainter p(this);
    if (sfondoPronto_ && chiaveSfondo() == chiaveSfondo_) {
        const ChiavePannello k = chiavePannello();
        if (!pannelloPronto_ || k != chiavePannello_) {
            pannello_ = sfondo_.copy();
            QPainter q(&pannello_);
            style()->drawPrimitive(QStyle::PE_PanelLineEdit, &o, &q, this);
            chiavePannello_ = k;
            pannelloPronto_ = true;
        }
        p.drawPixmap(0, 0, pannello_);
    } else {
        // No background yet, or it may have changed: the style draws the
        // panel over what the containers left (beneath a box that is not yet
        // opaque, they have just painted), and the background is captured
        // once this repaint is over (a widget cannot render inside a paint).
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &o, &p, this);
        if (!inAttesa_) {
            inAttesa_ = true;
            QTimer::singleShot(0, this, [this] { catturaSfondo(); });
        }
    }
    disegnaTesto(p, o);
}

void CasellaValore::catturaSfondo()
{
    inAttesa_ = false;
    QWidget* finestra = window();
    if (!isVisible() || width() <= 0 || height() <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    QPixmap pm((QSizeF(size()) * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    // What the containers paint under the box: the window rendered over the
    // box's rectangle, the box itself drawing nothing and not opaque (an
    // opaque child is left out of its parents' painting).
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    catturando_ = true;
    finestra->render(&pm, QPoint(), QRegion(QRect(mapTo(finestra, QPoint(0, 0)), size())),
                     QWidget::DrawWindowBackground | QWidget::DrawChildren);
    catturando_ = false;
    sfondo_ = pm;
    chiaveSfondo_ = chiaveSfondo();
    sfondoPronto_ = true;
    pannelloPronto_ = false;
    ++catture_;
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    update();
}

void CasellaValore::changeEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        disposto_ = false;
        break;
    case QEvent::StyleChange:
        sfondoPronto_ = false;
        update();
        break;
    case QEvent::ActivationChange:
        if (!palette().isEqual(QPalette::Active, QPalette::Inactive))
            update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(e);
}
