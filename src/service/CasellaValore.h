#pragma once
// CasellaValore: a box that shows one live value (engine speed, a
// temperature, an injection time). It looks exactly like a read-only
// QLineEdit of the same style, size, font, palette and alignment: the style's
// sunken line-edit panel, the text laid out and placed as QLineEdit places
// it, the focus outline when it has the focus. It is light where a line edit
// is costly for a value that changes several times a second:
//   - a new text is laid out only when the box is painted, so a hidden box
//     (the copy on a panel under another page) costs a string assignment;
//   - it paints its own background: the few pixels its panel's rounded
//     corners leave to its containers are captured once from them (and again
//     when its size, its place in the window, the window's size or its
//     containers' palette, style or state change), so that the box is opaque
//     and a new value repaints the box alone, not the containers under it;
//   - its panel, drawn over that background, is kept in a pixmap.
// It sits on a background that only its containers paint, and that changes
// only with the things listed above (the windows place nothing under it).
// It takes no editing and no selection; Ctrl+C and its context menu's Copy
// put the whole value on the clipboard, as selecting all and copying did.

#include "service/WindowUtils.h"

#include <QPixmap>
#include <QRawFont>
#include <QTextLayout>
#include <QWidget>

#include <tuple>

class QStyleOptionFrame;
// The glyphs of plain characters in one font, shared by the boxes (see the source).
class GlifiSemplici;

class CasellaValore : public QWidget {
    Q_OBJECT
public:
    explicit CasellaValore(QWidget* parent = nullptr);

    QString text() const { return testo_; }
    // Repaints only when the text changed.
    void setText(const QString& testo);
    Qt::Alignment alignment() const { return allineamento_; }
    void setAlignment(Qt::Alignment a);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Times the background was captured from the containers, and whether the
    // text shown was composed from known glyphs rather than shaped (for tests).
    int CattureSfondo() const { return catture_; }
    bool TestoComposto() const { return disposto_ && composto_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void opzioniPannello(QStyleOptionFrame* o) const;
    void disponiTesto();
    void catturaSfondo();
    void disegnaTesto(QPainter& p, const QStyleOptionFrame& o);

    // What the panel drawn over the background depends on.
    using ChiavePannello = std::tuple<qint64, bool, bool, bool, const void*>;
    ChiavePannello chiavePannello() const;

    QString testo_;
    Qt::Alignment allineamento_ = Qt::AlignLeft | Qt::AlignVCenter;

    // The text laid out as a line edit lays it out, once per text and font.
    QTextLayout layout_;
    bool disposto_ = false;
    // Or, for a text of plain characters, its glyphs composed (see the
    // source): no shaping at each new value.
    bool composto_ = false;
    GlifiSemplici* glifiSemplici_ = nullptr; // the table of the box's font and direction
    QRawFont raw_;
    QList<quint32> glifi_;
    QList<QPointF> posizioni_;
    qreal ascesaReale_ = 0;
    int ascesa_ = 0;       // the line's ascent, rounded
    int larghezzaUsata_ = 0;
    int cursoreX_ = 0;     // x of the end of the text (where a line edit keeps its cursor)
    int altezzaTesto_ = 0;
    int scorrimento_ = 0;  // horizontal scroll of a text wider than the box

    QPixmap sfondo_;
    QPixmap pannello_;
    ChiaveSfondo chiaveSfondo_{};
    ChiavePannello chiavePannello_{};
    bool sfondoPronto_ = false;
    bool pannelloPronto_ = false;
    bool catturando_ = false;
    bool inAttesa_ = false;
    int catture_ = 0;
};
