#pragma once
// CasellaValore: a box that shows one live value (engine speed, a
// temperature, an injection time). It looks exactly like a read-only
// QLineEdit of the same style, size, font, palette and alignment: the style's
// sunken line-edit panel, the text laid out and placed as QLineEdit places
// it, the focus outline when it has the focus. It is light where a line edit
// is costly for a value that changes several times a second:
//   - a new text is laid out only when the box is painted, so a hidden box
//     (the copy on a panel under another page) costs a string assignment;
//     a text of plain characters is composed from their glyphs, and any
//     other keeps its layout for when it comes back (a status box goes back
//     and forth between a few texts), so that nothing is shaped again;
//   - it paints its own background: the few pixels its panel's rounded
//     corners leave to its containers are captured once from them (and again
//     when its size, its place in the window, the window's size or its
//     containers' palette, style or state change), so that the box is opaque
//     and a new value repaints the box alone, not the containers under it;
//   - its panel, drawn over that background, is kept in a pixmap, one for
//     each of the last few palettes it had (a status box goes back and forth
//     between a few colours);
//   - a new text repaints only the glyphs that changed (from the first that
//     differs, when both texts are within the box), and a box too narrow to
//     show any text (the status line's sliver) is not repainted at all.
// It sits on a background that only its containers paint (and the frames
// placed under it that never change), and that changes only with the things
// listed above.
// It takes no editing and no selection; Ctrl+C and its context menu's Copy
// put the whole value on the clipboard, as selecting all and copying did.

#include "service/WindowUtils.h"

#include <QGlyphRun>
#include <QList>
#include <QPalette>
#include <QPixmap>
#include <QPointF>
#include <QRawFont>
#include <QWidget>

#include <tuple>

class QRegion;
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

    // Times the background was captured from the containers, panels drawn
    // over it, and whether the text shown was composed from known glyphs
    // rather than shaped (for tests).
    int CattureSfondo() const { return catture_; }
    int PannelliDisegnati() const { return pannelliDisegnati_; }
    int TestiModellati() const { return testiModellati_; }
    bool TestoComposto() const { return disposto_ && composto_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void opzioniPannello(QStyleOptionFrame* o) const;
    void disponiTesto();
    void catturaSfondo();
    void disegnaTesto(QPainter& p);
    // The text as drawn: its glyph runs and the point they are drawn at.
    struct Scritta {
        QPointF punto;
        QList<QGlyphRun> corse;
    };
    // Where the text's line starts in the rectangle r (and the scroll a line
    // edit gives it); `sta` whether it is all within r.
    QPoint origineTesto(const QRect& r, bool* sta = nullptr);
    Scritta scrittaAttuale(const QPoint& origine) const;
    // What differs on the screen between two texts drawn in the same box.
    static QRegion differenza(const Scritta& prima, const Scritta& dopo);
    // The rectangle the text shows in (the line edit's contents), kept
    // while the size and the style stay.
    const QRect& rettangoloTesto();
    // The panel over the background for the box's palette and state.
    const QPixmap& pannello();

    // What the panel drawn over the background depends on, besides the
    // palette: enabled, focus, active window, style.
    using ChiavePannello = std::tuple<bool, bool, bool, const void*>;
    ChiavePannello chiavePannello() const;
    struct Pannello {
        QPalette palette;
        ChiavePannello chiave;
        QPixmap pixmap;
    };
    static constexpr int PannelliTenuti = 4;

    QString testo_;
    Qt::Alignment allineamento_ = Qt::AlignLeft | Qt::AlignVCenter;

    // The text laid out as a line edit lays it out, once per text and font:
    // the last few texts the shaper laid out, the last used first, each as
    // the glyph runs of its line and the line's measures.
    struct Disposto {
        QString testo;
        QList<QGlyphRun> corse;
        int ascesa = 0;
        int larghezzaUsata = 0;
        int cursoreX = 0;
        int altezzaTesto = 0;
    };
    static constexpr int DispostiTenuti = 12;
    QList<Disposto> disposti_;
    bool disposto_ = false;
    // Or, for a text of plain characters, its glyphs composed (see the
    // source): no shaping at each new value.
    bool composto_ = false;
    GlifiSemplici* glifiSemplici_ = nullptr; // the table of the box's font and direction
    QRawFont raw_;
    QList<quint32> glifi_;
    QList<QPointF> posizioni_;
    QGlyphRun corsa_; // the composed glyphs as one run
    // The text on the screen (as the last paint drew it), and whether it was
    // all within the box.
    Scritta disegnata_;
    bool disegnataValida_ = false;
    bool disegnataIntera_ = false;
    qreal ascesaReale_ = 0;
    int ascesa_ = 0;       // the line's ascent, rounded
    int ascesaFont_ = 0;   // the font's ascent, as its metrics give it
    int larghezzaUsata_ = 0;
    int cursoreX_ = 0;     // x of the end of the text (where a line edit keeps its cursor)
    int altezzaTesto_ = 0;
    int scorrimento_ = 0;  // horizontal scroll of a text wider than the box

    QRect rettangoloTesto_;
    bool rettangoloPronto_ = false;

    QPixmap sfondo_;
    QList<Pannello> pannelli_; // the last used first
    ChiaveSfondo chiaveSfondo_{};
    bool sfondoPronto_ = false;
    bool catturando_ = false;
    bool inAttesa_ = false;
    int catture_ = 0;
    int pannelliDisegnati_ = 0;
    int testiModellati_ = 0;
};
