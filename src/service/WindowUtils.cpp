/*
 * Window helpers for centring windows, placing controls in twips, loading the installation's
 * pictures, showing controls, turning colour values into QColor and caching pictures of widgets.
 * CentraForm and RettangoloCentraForm share one rectangle computation, so the predicted and the
 * applied positions agree. Cached pictures are redrawn only when their key tuple changes.
 * CancellazioneRinviabile and its Uso share a counter: the last Uso to end restores
 * WA_DeleteOnClose and carries out any deletion Chiudi() put off.
 */
#include "service/WindowUtils.h"

#include "util/GlobFunct.h"
#include "util/LetturaFile.h"
#include "util/MessageService.h"
#include "util/Paths.h"
#include "util/TestiTradotti.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QWidget>

namespace {

// Integer halving truncates, and the result is raised by sopraTwip in pixels. Example: area 0,0
// 1920x1080, size 800x600, 450 twips: left 560, top 240 − 30 = 210.
QRect RettangoloCentrato(const QRect& area, const QSize& dim, int sopraTwip)
{
    const int sinistra = area.x() + (area.width() - dim.width()) / 2;
    const int alto = area.y() + (area.height() - dim.height()) / 2 - TwipToPixel(sopraTwip);
    return {QPoint(sinistra, alto), dim};
}

void Centra(QWidget* finestra, int sopraTwip)
{
    if (!finestra)
        return;
    // The window's own screen, else the primary one; with no window or no screen, nothing moves.
    QScreen* schermo = finestra->screen();
    if (!schermo)
        schermo = QGuiApplication::primaryScreen();
    if (!schermo)
        return;
    // The size from frameGeometry and the point given to move() both refer to the frame, so the
    // title bar and borders are centred too.
    finestra->move(RettangoloCentrato(schermo->geometry(), finestra->frameGeometry().size(), sopraTwip).topLeft());
}

} // namespace

void CentraForm(QWidget* finestra) { Centra(finestra, 450); }

QRect RettangoloCentraForm(const QRect& schermo, const QSize& esterno)
{
    return RettangoloCentrato(schermo, esterno, 450);
}

void CentraSulloSchermo(QWidget* finestra) { Centra(finestra, 0); }

void PosizionaTwip(QWidget* controllo, double left, double top, double width, double height)
{
    controllo->setGeometry(TwipRectToPixel(left, top, width, height));
}

QImage CaricaImmagineFile(const QString& relativo, const char* invece)
{
    // Read whole and shown from memory: a FIFO or a device in its place is
    // refused at once, never waited on.
    const QString percorso = PercorsoRoot(relativo);
    QByteArray dati;
    ErroreFile errore;
    QImage immagine;
    // The read is bounded by MassimoFileImmagine; on a false return, errore holds the reason for
    // the checks below.
    if (LeggiFileLimitato(percorso, MassimoFileImmagine, &dati, &errore)) {
        immagine = QImage::fromData(dati);
        // Bytes that were read but cannot be decoded become a content error, so they are reported
        // like a failed read.
        if (immagine.isNull())
            errore = ErroreFile::DiContenuto("it is not a picture the program can show.");
    }
    // A missing file counts as success here: a null image comes back with no message.
    if (!errore.presente() || errore.mancante()) {
        FileLettoBene(percorso);
        return immagine;
    }
    // DaSegnalare decides whether the problem is reported at all; either way the caller gets a
    // null image.
    if (DaSegnalare(percorso, errore))
        MostraMessaggio(TestoFileNonUsato(percorso, errore, TestoTradotto(invece)), TitoloApplicazione,
                        MsgIcon::Warning, MsgButtons::Ok);
    return {};
}

void CaricaIconaFinestra(QWidget* finestra)
{
    if (!finestra)
        return;
    const QImage icona =
        CaricaImmagineFile(QStringLiteral("LNG/ico.ico"), "The program's windows show no icon of their own.");
    // A null picture leaves whatever icon the window already had.
    if (!icona.isNull())
        finestra->setWindowIcon(QIcon(QPixmap::fromImage(icona)));
}

void MostraTuttiControlli(QWidget* finestra)
{
    if (!finestra)
        return;
    // findChildren searches recursively, so controls inside containers are shown too.
    const auto controlli = finestra->findChildren<QWidget*>();
    for (QWidget* c : controlli) {
        if (c->isWindow())
            continue; // child dialogs are windows of their own, not controls
        const QString nome = c->objectName();
        if (nome.isEmpty() || nome.startsWith(QLatin1String("qt_")))
            continue; // parts of a compound widget, shown or hidden by it
        if (qobject_cast<QStackedWidget*>(c->parentWidget()))
            continue; // pages: their stack shows one at a time
        c->setVisible(true);
    }
}

QColor ColoreVb(quint32 colore, const QPalette& palette)
{
    // With the top bit set, the low byte picks a palette role, so 0x80000012 gives ButtonText;
    // unlisted indexes fall back to the button face.
    if (colore & 0x80000000u) {
        switch (colore & 0xFFu) {
        case 5: return palette.color(QPalette::Base);        // window background
        case 8: return palette.color(QPalette::Text);        // window text
        case 16: return palette.color(QPalette::Dark);       // button shadow
        case 18: return palette.color(QPalette::ButtonText); // button text
        case 20: return palette.color(QPalette::Light);      // button highlight
        case 15:
        default: return palette.color(QPalette::Button);     // button face
        }
    }
    // Otherwise red is the low byte and blue the third: 0x0000FF is pure red and 0xFF0000 pure
    // blue.
    return QColor(int(colore & 0xFF), int((colore >> 8) & 0xFF), int((colore >> 16) & 0xFF));
}

QColor ColoreVb(quint32 colore)
{
    return ColoreVb(colore, QApplication::palette());
}

QPixmap CatturaSfondoSotto(QWidget* w, bool& enCattura)
{
    if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
        return {};
    QWidget* finestra = w->window();
    const qreal dpr = w->devicePixelRatioF();
    // The pixmap has the physical size and carries the ratio, so rendering uses logical
    // coordinates: 100x20 at 1.5 gives 150x30.
    QPixmap pm((QSizeF(w->size()) * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    // Starting transparent keeps whatever the containers leave unpainted clear.
    pm.fill(Qt::transparent);
    w->setAttribute(Qt::WA_OpaquePaintEvent, false);
    enCattura = true;
    // Only the widget's rectangle, in window coordinates, is rendered, and it lands at the
    // pixmap's origin.
    finestra->render(&pm, QPoint(), QRegion(QRect(w->mapTo(finestra, QPoint(0, 0)), w->size())),
                     QWidget::DrawWindowBackground | QWidget::DrawChildren);
    enCattura = false;
    w->setAttribute(Qt::WA_OpaquePaintEvent, true);
    return pm;
}

ChiaveSfondo ChiaveSfondoDi(const QWidget* w)
{
    const QWidget* finestra = w->window();
    const QWidget* g = w->parentWidget();
    // With no parent, the palette key is 0 and the state enabled; the style pointer serves only as
    // an identity.
    return {w->size(),
            w->mapTo(finestra, QPoint(0, 0)),
            finestra->size(),
            w->devicePixelRatioF(),
            g ? g->palette().cacheKey() : 0,
            g ? g->isEnabled() : true,
            finestra->isActiveWindow(),
            w->style()};
}

bool ImmagineWidget::DaRidisegnare(const QWidget* w, unsigned altro)
{
    const qreal dpr = w->devicePixelRatioF();
    const Chiave chiave{w->size(), dpr, w->palette().cacheKey(), w->isEnabled(), w->window()->isActiveWindow(),
                        w->style(), altro};
    // A null picture is always redrawn, even when the key matches.
    if (!immagine_.isNull() && chiave == chiave_)
        return false;
    // The new pixmap's content is undefined, so the caller must paint all of it.
    immagine_ = QPixmap((QSizeF(w->size()) * dpr).toSize());
    immagine_.setDevicePixelRatio(dpr);
    chiave_ = chiave;
    return true;
}

void CancellazioneRinviabile::Chiudi()
{
    // While any Uso is alive, the deletion is only recorded; otherwise deleteLater still lets the
    // current event finish.
    if (usi_ > 0)
        rinviata_ = true;
    else
        finestra_->deleteLater();
}

CancellazioneRinviabile::Uso::Uso(QWidget* finestra, CancellazioneRinviabile& c) : finestra_(finestra), c_(&c)
{
    // A close meanwhile must not delete it: Chiudi() waits for the handlers.
    if (c_->usi_++ == 0) {
        // Only the first of nested Usos saves and clears the attribute, so the saved value is the
        // window's own.
        c_->cancellaAllaChiusura_ = finestra->testAttribute(Qt::WA_DeleteOnClose);
        finestra->setAttribute(Qt::WA_DeleteOnClose, false);
    }
}

CancellazioneRinviabile::Uso::~Uso()
{
    if (!finestra_)
        return; // deleted with its owner
    // Inner Usos only lower the count; the last one restores the attribute and carries out any
    // deferred deletion.
    if (--c_->usi_ > 0)
        return;
    finestra_->setAttribute(Qt::WA_DeleteOnClose, c_->cancellaAllaChiusura_);
    if (c_->rinviata_)
        finestra_->deleteLater();
}
