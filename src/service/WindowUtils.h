#pragma once
// Window helpers shared by all windows.

#include "util/RettangoloTwip.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <tuple>

class QString;
class QWidget;

// The colour of a 0xBBGGRR value, or of a system colour (top bit set) taken
// from the palette.
QColor ColoreVb(quint32 colore, const QPalette& palette);
QColor ColoreVb(quint32 colore);

// System colours as the windows use them.
inline constexpr quint32 ColoreSistemaFacciaPulsante = 0x8000000F; // button face
inline constexpr quint32 ColoreSistemaOmbraPulsante = 0x80000010;  // button shadow

// Twips (1/1440 inch) to device-independent pixels and back: 15 twips make
// one pixel.
constexpr int TwipsPerPixel = 15;
inline int TwipToPixel(double twips) { return int(twips / TwipsPerPixel); }
inline double PixelToTwip(int pixels) { return double(pixels) * TwipsPerPixel; }

// A rectangle given in twips, in pixels.
inline QRect TwipRectToPixel(double left, double top, double width, double height)
{
    return {TwipToPixel(left), TwipToPixel(top), TwipToPixel(width), TwipToPixel(height)};
}
inline QRect TwipRectToPixel(const RettangoloTwip& r) { return TwipRectToPixel(r.Left, r.Top, r.Width, r.Height); }

// Places a control at a rectangle given in twips.
void PosizionaTwip(QWidget* controllo, double left, double top, double width, double height);

// Puts the window in the middle of its screen, 450 twips (30 pixels) above
// the true centre.
void CentraForm(QWidget* finestra);
// Where CentraForm puts a window whose frame (title bar and borders
// included) has that size, on a screen of that geometry.
QRect RettangoloCentraForm(const QRect& schermo, const QSize& esterno);

// Puts the window in the true middle of its screen.
void CentraSulloSchermo(QWidget* finestra);

// Gives the window the icon LNG/ico.ico below the installation root when the
// file exists.
void CaricaIconaFinestra(QWidget* finestra);

// The most a picture file of the installation (LNG/ico.ico, LNG/IMG.IMG,
// LNG/img4.img) is read to.
inline constexpr qint64 MassimoFileImmagine = 16 * 1024 * 1024;
// The picture of a file below the installation root (format told by its
// content); a null image when the file is missing, or cannot be read or shown:
// the last two are said once (the file, why, and invece: what the window
// shows instead).
QImage CaricaImmagineFile(const QString& relativo, const char* invece);

// Makes every control of the window visible, one after the other. Controls
// are the named child widgets (objectName set, as the windows set on the
// controls they lay out); the inner parts of compound widgets and the pages
// of a stack or tab control are left to their owner.
void MostraTuttiControlli(QWidget* finestra);

// What the containers paint under an opaque widget that keeps it as its own
// background: the window rendered over the widget's rectangle, the widget not
// opaque meanwhile (an opaque child is left out of its parents' painting) and
// `enCattura` true, for its paint handler to draw nothing. A null pixmap when
// the widget is hidden or has no size.
QPixmap CatturaSfondoSotto(QWidget* w, bool& enCattura);

// What such a captured background depends on: the widget's size and place in
// its window, the window's size, the pixel ratio, the container's palette and
// state, whether the window is active, and the style. A capture whose key
// differs is out of date.
using ChiaveSfondo = std::tuple<QSize, QPoint, QSize, qreal, qint64, bool, bool, const void*>;
ChiaveSfondo ChiaveSfondoDi(const QWidget* w);

// A picture a widget draws of itself (or of a part of its look) once, and
// again only when what it depends on changes: the widget's size and pixel
// ratio, its palette and state, whether its window is active, its style, and
// `altro`, a count of the widget's own changes.
class ImmagineWidget {
public:
    // True when the picture must be drawn again: it is then the widget's
    // size, undrawn.
    bool DaRidisegnare(const QWidget* w, unsigned altro = 0);
    QPixmap& Immagine() { return immagine_; }

private:
    using Chiave = std::tuple<QSize, qreal, qint64, bool, bool, const void*, unsigned>;
    QPixmap immagine_;
    Chiave chiave_{};
};

// A window that deletes itself when it is closed keeps itself while one of
// its handlers waits (a question, a request to the ECU, a pass over the
// events): a close meanwhile hides it at once, and its deletion waits until
// the handler has returned, because the control whose signal started the
// handler is still at work below it. After its wait the handler asks
// Chiusa() and then leaves the window alone: what it was doing goes with the
// window. The window's done() calls Chiudi() in place of deleting itself,
// and each such handler holds an Uso while it runs.
class CancellazioneRinviabile {
public:
    explicit CancellazioneRinviabile(QWidget* finestra) : finestra_(finestra) {}
    CancellazioneRinviabile(const CancellazioneRinviabile&) = delete;
    CancellazioneRinviabile& operator=(const CancellazioneRinviabile&) = delete;

    // The window was closed: deleted now, or once its handlers have returned.
    void Chiudi();
    // The window was closed while a handler ran: its deletion waits.
    bool Chiusa() const { return rinviata_; }

    // Held by a handler of the window finestra (whose member c is); an owner
    // that deletes the window meanwhile leaves it nothing to do.
    class Uso {
    public:
        Uso(QWidget* finestra, CancellazioneRinviabile& c);
        ~Uso();
        Uso(const Uso&) = delete;
        Uso& operator=(const Uso&) = delete;

    private:
        QPointer<QWidget> finestra_;
        CancellazioneRinviabile* c_;
    };

private:
    QWidget* finestra_;
    int usi_ = 0;
    bool rinviata_ = false;
    bool cancellaAllaChiusura_ = false; // its Qt::WA_DeleteOnClose, held off meanwhile
};
