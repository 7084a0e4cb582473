#include "service/CasellaValore.h"
#include "service/WindowUtils.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QRegion>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <array>
#include <memory>

namespace {
// The margins a line edit keeps between its contents rectangle and its text.
constexpr int MargineOrizzontale = 2;
constexpr int MargineVerticale = 1;

// The one line of a text as the shaper lays it out: its glyph runs and its
// natural width.
struct Riga {
    QList<QGlyphRun> glifi;
    qreal larghezza = 0;
    qreal ascesa = 0;
};

Riga Modella(const QFont& font, const QString& testo, const QTextOption& opzione)
{
    QTextLayout l(testo, font);
    l.setTextOption(opzione);
    l.beginLayout();
    const QTextLine riga = l.createLine();
    l.endLayout();
    return {l.glyphRuns(), riga.naturalTextWidth(), riga.ascent()};
}

} // namespace

// Printable ASCII characters of one font, each with its glyph and advance as
// the shaper gives them alone, and the pairs of them the shaper places as the
// two characters apart (no kerning, no ligature): each character and each
// pair is shaped once, and a text made only of such characters and pairs is
// composed from them instead of being shaped again. The glyphs are those of
// the shaper, so the text looks the same.
class GlifiSemplici {
public:
    explicit GlifiSemplici(const QFont& font, const QTextOption& opzione)
        : font_(font), opzione_(opzione), altezzaFont_(QFontMetrics(font).height()),
          ascesaFont_(QFontMetrics(font).ascent())
    {
    }

    // The font's height and ascent, as its metrics give them (asked of every
    // new text; the metrics look the font's engine up at each question).
    int AltezzaFont() const { return altezzaFont_; }
    int AscesaFont() const { return ascesaFont_; }

    // The text composed (glyphs at their positions from 0, on the baseline),
    // or false when it has to be shaped whole.
    bool Componi(const QString& testo, QList<quint32>& glifi, QList<QPointF>& posizioni, qreal& larghezza,
                 qreal& ascesa, qreal& altoInchiostro, qreal& bassoInchiostro, QRawFont& raw)
    {
        const qsizetype n = testo.size();
        if (n == 0 || n > 64)
            return false;
        glifi.resize(n);
        posizioni.resize(n);
        qreal x = 0;
        altoInchiostro = 0;
        bassoInchiostro = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const int c = Indice(testo.at(i));
            if (c < 0 || !Carattere(c))
                return false;
            if (i > 0 && !Coppia(Indice(testo.at(i - 1)), c))
                return false;
            glifi[i] = glifo_[size_t(c)];
            posizioni[i] = QPointF(x, 0);
            x += avanza_[size_t(c)];
            altoInchiostro = std::min(altoInchiostro, alto_[size_t(c)]);
            bassoInchiostro = std::max(bassoInchiostro, basso_[size_t(c)]);
        }
        larghezza = x;
        ascesa = ascesa_;
        raw = raw_;
        return true;
    }

private:
    static int Indice(QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F ? c.unicode() - 0x20 : -1; }

    bool Carattere(int c)
    {
        if (stato_[size_t(c)] == 0) {
            stato_[size_t(c)] = -1;
            const Riga r = Modella(font_, QString(QChar(c + 0x20)), opzione_);
            if (r.glifi.size() != 1 || r.glifi[0].glyphIndexes().size() != 1 || r.glifi[0].positions().value(0).x() != 0)
                return false;
            const QRawFont f = r.glifi[0].rawFont();
            if (pronto_ && (f != raw_ || r.ascesa != ascesa_))
                return false;
            raw_ = f;
            ascesa_ = r.ascesa;
            pronto_ = true;
            const quint32 g = r.glifi[0].glyphIndexes()[0];
            const QRectF inchiostro = raw_.boundingRect(g);
            glifo_[size_t(c)] = g;
            avanza_[size_t(c)] = r.larghezza;
            alto_[size_t(c)] = inchiostro.top();
            basso_[size_t(c)] = inchiostro.bottom();
            stato_[size_t(c)] = 1;
        }
        return stato_[size_t(c)] > 0;
    }

    bool Coppia(int a, int b)
    {
        const int k = a * 95 + b;
        auto it = coppie_.constFind(k);
        if (it != coppie_.constEnd())
            return *it;
        const QString due = QString(QChar(a + 0x20)) + QChar(b + 0x20);
        const Riga r = Modella(font_, due, opzione_);
        bool uguale = r.glifi.size() == 1 && r.glifi[0].rawFont() == raw_;
        if (uguale) {
            const QList<quint32> g = r.glifi[0].glyphIndexes();
            const QList<QPointF> pos = r.glifi[0].positions();
            uguale = g.size() == 2 && pos.size() == 2 && g[0] == glifo_[size_t(a)] && g[1] == glifo_[size_t(b)]
                     && pos[0].x() == 0 && pos[1].x() == avanza_[size_t(a)] && pos[0].y() == pos[1].y()
                     && r.larghezza == avanza_[size_t(a)] + avanza_[size_t(b)];
        }
        coppie_.insert(k, uguale);
        return uguale;
    }

    QFont font_;
    QTextOption opzione_;
    int altezzaFont_ = 0;
    int ascesaFont_ = 0;
    QRawFont raw_;
    bool pronto_ = false;
    qreal ascesa_ = 0;
    std::array<qint8, 95> stato_{};
    std::array<quint32, 95> glifo_{};
    std::array<qreal, 95> avanza_{};
    std::array<qreal, 95> alto_{};
    std::array<qreal, 95> basso_{};
    QHash<int, bool> coppie_;
};

namespace {

// One table per font and direction, shared by every box.
GlifiSemplici& Glifi(const QFont& font, const QTextOption& opzione)
{
    static QHash<QString, std::shared_ptr<GlifiSemplici>> tabelle;
    const QString chiave = font.key() + QLatin1Char('|') + QString::number(int(opzione.textDirection()));
    std::shared_ptr<GlifiSemplici>& t = tabelle[chiave];
    if (!t)
        t = std::make_shared<GlifiSemplici>(font, opzione);
    return *t;
}
} // namespace

CasellaValore::CasellaValore(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setBackgroundRole(QPalette::Base);
}

void CasellaValore::resizeEvent(QResizeEvent* e)
{
    rettangoloPronto_ = false;
    QWidget::resizeEvent(e);
}

void CasellaValore::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(testo_);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CasellaValore::contextMenuEvent(QContextMenuEvent* e)
{
    // The line edit's own wording, so Qt's translations name it in the
    // language chosen.
    QMenu menu(this);
    QAction* copia = menu.addAction(QCoreApplication::translate("QLineEdit", "&Copy"));
    copia->setShortcut(QKeySequence::Copy);
    copia->setEnabled(!testo_.isEmpty());
    connect(copia, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(testo_); });
    menu.exec(e->globalPos());
}

void CasellaValore::setText(const QString& testo)
{
    if (testo == testo_)
        return;
    testo_ = testo;
    disposto_ = false;
    if (!isVisible())
        return;
    const QRect r = rettangoloTesto();
    if (r.isEmpty())
        return;
    // On a box already drawn over its background, with the old text and the
    // new one both within it, only the glyphs that changed are repainted
    // (the value's last digits, the port at the end of the search line).
    if (!sfondoPronto_ || !disegnataValida_) {
        update();
        return;
    }
    disponiTesto();
    bool sta = false;
    const int scorrimento = scorrimento_; // the scroll stays the paint's to set
    const Scritta nuova = scrittaAttuale(origineTesto(r, &sta));
    scorrimento_ = scorrimento;
    if (!sta || !disegnataIntera_) {
        update();
        return;
    }
    const QRegion cambiata = differenza(disegnata_, nuova) & r;
    if (!cambiata.isEmpty())
        update(cambiata);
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
    QTextOption opzione;
    opzione.setTextDirection(layoutDirection());
    opzione.setFlags(QTextOption::IncludeTrailingSpaces);
    qreal larghezza = 0, ascesa = 0, alto = 0, basso = 0;
    // The font's table, looked up once per font and direction (a font's key
    // is a text built anew at every call).
    if (!glifiSemplici_)
        glifiSemplici_ = &Glifi(font(), opzione);
    ascesaFont_ = glifiSemplici_->AscesaFont();
    composto_ = glifiSemplici_->Componi(mostrato, glifi_, posizioni_, larghezza, ascesa, alto, basso, raw_);
    if (composto_) {
        // The run drawn at every paint of this text.
        corsa_ = QGlyphRun();
        corsa_.setRawFont(raw_);
        corsa_.setGlyphIndexes(glifi_);
        corsa_.setPositions(posizioni_);
        // What the line and the font metrics give for the same glyphs.
        ascesaReale_ = ascesa;
        ascesa_ = qRound(ascesa);
        larghezzaUsata_ = qRound(larghezza) + 1;
        cursoreX_ = qRound(larghezza);
        altezzaTesto_ = std::max(qRound(basso - alto), glifiSemplici_->AltezzaFont());
    } else {
        // A text shaped before in this font is laid out as it was then.
        qsizetype i = 0;
        while (i < disposti_.size() && disposti_[i].testo != testo_)
            ++i;
        if (i == disposti_.size()) {
            const QFontMetrics fm = fontMetrics();
            Disposto d;
            d.testo = testo_;
            QTextLayout layout(mostrato, font());
            layout.setTextOption(opzione);
            layout.beginLayout();
            const QTextLine riga = layout.createLine();
            layout.endLayout();
            d.ascesa = qRound(riga.ascent());
            d.larghezzaUsata = qRound(riga.naturalTextWidth()) + 1;
            d.cursoreX = qRound(riga.cursorToX(int(mostrato.size())));
            d.altezzaTesto = std::max(fm.boundingRect(testo_).height(), fm.height());
            d.corse = layout.glyphRuns();
            ++testiModellati_;
            disposti_.prepend(d);
            if (disposti_.size() > DispostiTenuti)
                disposti_.removeLast();
        } else if (i > 0) {
            disposti_.move(i, 0);
        }
        const Disposto& d = disposti_.front();
        ascesa_ = d.ascesa;
        larghezzaUsata_ = d.larghezzaUsata;
        cursoreX_ = d.cursoreX;
        altezzaTesto_ = d.altezzaTesto;
    }
    disposto_ = true;
}

const QRect& CasellaValore::rettangoloTesto()
{
    if (!rettangoloPronto_) {
        QStyleOptionFrame o;
        opzioniPannello(&o);
        rettangoloTesto_ = style()->subElementRect(QStyle::SE_LineEditContents, &o, this);
        rettangoloPronto_ = true;
    }
    return rettangoloTesto_;
}

QPoint CasellaValore::origineTesto(const QRect& r, bool* sta)
{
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

    if (sta)
        *sta = larghezzaUsata_ <= riga.width();
    return riga.topLeft() - QPoint(scorrimento_, ascesa_ - ascesaFont_);
}

CasellaValore::Scritta CasellaValore::scrittaAttuale(const QPoint& origine) const
{
    // A composed text's run is placed on its baseline; the shaped line's runs
    // are placed as the layout draws them.
    if (composto_)
        return {QPointF(origine.x(), origine.y() + ascesaReale_), {corsa_}};
    return {QPointF(origine), disposti_.front().corse};
}

void CasellaValore::disegnaTesto(QPainter& p)
{
    if (!disposto_)
        disponiTesto();
    const QRect r = rettangoloTesto();
    p.setClipRect(r);
    bool sta = false;
    disegnata_ = scrittaAttuale(origineTesto(r, &sta));
    disegnataValida_ = true;
    disegnataIntera_ = sta;
    p.setPen(palette().text().color());
    for (const QGlyphRun& corsa : disegnata_.corse)
        p.drawGlyphRun(disegnata_.punto, corsa);
}

QRegion CasellaValore::differenza(const Scritta& prima, const Scritta& dopo)
{
    // The glyphs one by one, where they are drawn; from the first that is
    // not the same glyph of the same font in the same place, the ink of the
    // rest of both texts (a pixel or two around it for the smoothing).
    struct Glifo {
        QRawFont font;
        quint32 indice;
        QPointF pos;
    };
    auto glifi = [](const Scritta& t) {
        QList<Glifo> v;
        for (const QGlyphRun& c : t.corse) {
            const QRawFont f = c.rawFont();
            const QList<quint32> indici = c.glyphIndexes();
            const QList<QPointF> pos = c.positions();
            for (qsizetype i = 0; i < indici.size() && i < pos.size(); ++i)
                v.append({f, indici[i], pos[i] + t.punto});
        }
        return v;
    };
    const QList<Glifo> a = glifi(prima), b = glifi(dopo);
    qsizetype primo = 0;
    while (primo < a.size() && primo < b.size() && a[primo].indice == b[primo].indice && a[primo].pos == b[primo].pos
           && a[primo].font == b[primo].font)
        ++primo;
    QRegion r;
    for (const QList<Glifo>* v : {&a, &b})
        for (qsizetype i = primo; i < v->size(); ++i) {
            const Glifo& g = v->at(i);
            r += g.font.boundingRect(g.indice).translated(g.pos).toAlignedRect().adjusted(-2, -2, 2, 2);
        }
    return r;
}

CasellaValore::ChiavePannello CasellaValore::chiavePannello() const
{
    return {isEnabled(), hasFocus(), window()->isActiveWindow(), style()};
}

const QPixmap& CasellaValore::pannello()
{
    const ChiavePannello k = chiavePannello();
    const QPalette& tavolozza = palette();
    for (qsizetype i = 0; i < pannelli_.size(); ++i) {
        if (pannelli_[i].chiave == k && pannelli_[i].palette == tavolozza) {
            if (i > 0)
                pannelli_.move(i, 0);
            return pannelli_.front().pixmap;
        }
    }
    QStyleOptionFrame o;
    opzioniPannello(&o);
    QPixmap pm = sfondo_.copy();
    {
        QPainter q(&pm);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &o, &q, this);
    }
    pannelli_.prepend({tavolozza, k, pm});
    ++pannelliDisegnati_;
    if (pannelli_.size() > PannelliTenuti)
        pannelli_.removeLast();
    return pannelli_.front().pixmap;
}

void CasellaValore::paintEvent(QPaintEvent*)
{
    if (catturando_)
        return;
    QPainter p(this);
    if (sfondoPronto_ && ChiaveSfondoDi(this) == chiaveSfondo_) {
        p.drawPixmap(0, 0, pannello());
    } else {
        // No background yet, or it may have changed: the style draws the
        // panel over what the containers left (beneath a box that is not yet
        // opaque, they have just painted), and the background is captured
        // once this repaint is over (a widget cannot render inside a paint).
        QStyleOptionFrame o;
        opzioniPannello(&o);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &o, &p, this);
        if (!inAttesa_) {
            inAttesa_ = true;
            QTimer::singleShot(0, this, [this] { catturaSfondo(); });
        }
    }
    disegnaTesto(p);
}

void CasellaValore::catturaSfondo()
{
    inAttesa_ = false;
    QPixmap pm = CatturaSfondoSotto(this, catturando_);
    if (pm.isNull())
        return;
    sfondo_ = pm;
    chiaveSfondo_ = ChiaveSfondoDi(this);
    sfondoPronto_ = true;
    pannelli_.clear();
    ++catture_;
    update();
}

void CasellaValore::changeEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        disposto_ = false;
        glifiSemplici_ = nullptr;
        rettangoloPronto_ = false;
        disposti_.clear();
        break;
    case QEvent::StyleChange:
        sfondoPronto_ = false;
        rettangoloPronto_ = false;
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
