// The live value box: it looks exactly like a read-only line edit in every
// state the panels use, on the screen after repaints as well as in a grab,
// a new value repaints the box alone, and a hidden box is not painted.

#include "service/CasellaValore.h"
#include "service/CorniceInCache.h"
#include "support/GuiApp.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Runs a few rounds of event handling, so that events posted while earlier ones are handled also
// run before the test reads the screen. Examples are repaints after a show or a resize.
void Passa()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// The box's rectangle inside its container, 100 by 33 at (20, 30).
const QRect Posto(20, 30, 100, 33);

// A window holding one box in a container, as the main window's pages and
// panels do.
struct Finestra {
    // Owns the top-level window. The container and the box belong to it through Qt's parent chain.
    std::unique_ptr<QWidget> finestra = std::make_unique<QWidget>();
    QWidget* genitore = nullptr;
    QWidget* box = nullptr;

    // leggera picks a CasellaValore or a read-only QLineEdit. gruppo picks a group box or a tab
    // page as the container. Each container is wrapped in CorniceInCache, as the panels are.
    Finestra(bool leggera, bool gruppo)
    {
        finestra->resize(240, 150);
        if (gruppo) {
            auto* g = new CorniceInCache<QGroupBox>(finestra.get());
            g->setTitle(QStringLiteral("Parameters"));
            g->setGeometry(5, 5, 220, 130);
            genitore = g;
        } else {
            auto* t = new CorniceInCache<QTabWidget>(finestra.get());
            t->setGeometry(5, 5, 220, 130);
            // The tab page is a plain widget; addTab places it inside the tab widget.
            genitore = new QWidget();
            t->addTab(genitore, QStringLiteral("General"));
        }
        if (leggera) {
            auto* c = new CasellaValore(genitore);
            c->setAlignment(Qt::AlignCenter);
            box = c;
        } else {
            auto* e = new QLineEdit(genitore);
            e->setReadOnly(true);
            e->setAlignment(Qt::AlignCenter);
            box = e;
        }
        box->setGeometry(Posto);
    }
    void testo(const QString& t)
    {
        // Both kinds of box are driven through the same calls. qobject_cast picks the class that
        // receives them.
        if (auto* c = qobject_cast<CasellaValore*>(box))
            c->setText(t);
        else
            static_cast<QLineEdit*>(box)->setText(t);
    }
    void allinea(Qt::Alignment a)
    {
        if (auto* c = qobject_cast<CasellaValore*>(box))
            c->setAlignment(a);
        else
            static_cast<QLineEdit*>(box)->setAlignment(a);
    }
    // The box's rectangle as the window shows it: from the backing store
    // after the repaints, and rendered afresh.
    QImage schermo() const
    {
        // Maps the box's origin into window coordinates and reads that rectangle from what the
        // screen shows for the window.
        const QPoint o = box->mapTo(finestra.get(), QPoint(0, 0));
        return finestra->screen()->grabWindow(finestra->winId(), o.x(), o.y(), box->width(), box->height()).toImage();
    }
    // Renders the window's region under the box anew, apart from the screen's backing store.
    QImage resa() const { return finestra->grab(QRect(box->mapTo(finestra.get(), QPoint(0, 0)), box->size())).toImage(); }
};

// Returns an empty string when the images match. Otherwise it reports the size mismatch, or how
// many pixels differ and where the first one is. Both images are converted to RGB32 first, so a
// difference in pixel format alone is not counted.
std::string Confronta(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int diversi = 0;
    QPoint primo;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            if (x.pixel(c, r) != y.pixel(c, r) && diversi++ == 0)
                primo = QPoint(c, r);
    if (diversi == 0)
        return {};
    return std::to_string(diversi) + " pixels differ, the first at " + std::to_string(primo.x()) + ","
           + std::to_string(primo.y());
}

// A named change applied the same way to both windows.
struct Stato {
    const char* nome;
    std::function<void(Finestra&)> applica;
};

} // namespace

// The states run in order on the same two windows, and each builds on the ones before. For
// example, "shorter again" follows the overlong text, and "fresh again" re-enables the disabled
// box. The whole sequence runs once on a tab page and once in a group box.
TEST(CasellaValore, LooksLikeAReadOnlyLineEditInEveryState)
{
    guiApp();
    const Stato stati[] = {
        {"engine speed", [](Finestra& f) { f.testo(QStringLiteral("1998")); }},
        {"empty", [](Finestra& f) { f.testo(QString()); }},
        {"big bold font", [](Finestra& f) {
             QFont g = f.box->font();
             g.setPointSize(14);
             g.setBold(true);
             f.box->setFont(g);
             f.testo(QStringLiteral("0,450"));
         }},
        {"left and right alignment", [](Finestra& f) {
             f.allinea(Qt::AlignLeft);
             f.testo(QStringLiteral("- - -"));
         }},
        {"right", [](Finestra& f) {
             f.allinea(Qt::AlignRight | Qt::AlignVCenter);
             f.testo(QStringLiteral("C.OFF"));
         }},
        {"wider than the box", [](Finestra& f) { f.testo(QStringLiteral("123456789012345678901234567890")); }},
        {"shorter again", [](Finestra& f) { f.testo(QStringLiteral("12")); }},
        {"stale (disabled)", [](Finestra& f) { f.box->setEnabled(false); }},
        {"fresh again, coloured", [](Finestra& f) {
             f.box->setEnabled(true);
             QPalette p = f.box->palette();
             p.setColor(QPalette::Base, QColor(255, 255, 0));
             p.setColor(QPalette::Text, Qt::black);
             f.box->setPalette(p);
         }},
        {"container palette changed", [](Finestra& f) {
             QPalette p = f.genitore->palette();
             p.setColor(QPalette::Window, QColor(200, 220, 255));
             p.setColor(QPalette::Button, QColor(180, 200, 240));
             f.genitore->parentWidget()->setPalette(p);
         }},
        {"moved and resized", [](Finestra& f) { f.box->setGeometry(Posto.translated(7, 11).adjusted(0, 0, 9, -4)); }},
        {"window resized", [](Finestra& f) { f.finestra->resize(260, 170); }},
        {"container disabled", [](Finestra& f) { f.genitore->setEnabled(false); }},
    };
    for (const bool gruppo : {false, true}) {
        // Neither takes the focus of its window (one window is active, and
        // the focus outline has its own test).
        Finestra linea(false, gruppo), leggera(true, gruppo);
        linea.box->setFocusPolicy(Qt::NoFocus);
        leggera.box->setFocusPolicy(Qt::NoFocus);
        linea.finestra->show();
        leggera.finestra->show();
        // Lets both windows finish their first show before any state is applied.
        Passa();
        for (const Stato& s : stati) {
            SCOPED_TRACE(std::string(gruppo ? "group box, " : "tab page, ") + s.nome);
            s.applica(linea);
            s.applica(leggera);
            Passa();
            // The first look comes before the background is captured, the
            // second after; the screen holds both repaints.
            EXPECT_EQ(Confronta(linea.resa(), leggera.resa()), "");
            EXPECT_EQ(Confronta(linea.schermo(), leggera.schermo()), "");
        }
    }
}

TEST(CasellaValore, ValuesOfThePanelsLookAsShapedInEveryFont)
{
    // The values are composed from each character's glyph where the shaper
    // places pairs as the characters apart: every pair of digits and signs
    // the panels show, in their fonts, against a line edit that shapes them.
    guiApp();
    // Fixed values the panels show, plus every ordered pair of the signs below.
    QStringList testi{QStringLiteral("0000"), QStringLiteral("1998"), QStringLiteral("13,7"), QStringLiteral("0,450"),
                      QStringLiteral("- - -"), QStringLiteral("C.OFF"), QStringLiteral("02,22"), QStringLiteral("-5"),
                      QStringLiteral(" 7 ")};
    const QString segni = QStringLiteral("0123456789,.-: ");
    for (QChar a : segni) {
        QString riga;
        // Each sign followed by each of the 15 signs gives 30 characters. These are split into 14
        // and 16 so the lines fit the box. For '0', the first part is "00010203040506".
        for (QChar b : segni)
            riga += QString(a) + b;
        testi << riga.left(14) << riga.mid(14);
    }
    // Four sizes, with 14 points bold, as in the state table.
    for (const int punti : {9, 14, 16, 20}) {
        Finestra linea(false, false), leggera(true, false);
        for (Finestra* f : {&linea, &leggera}) {
            QFont font = f->box->font();
            font.setPointSize(punti);
            font.setBold(punti == 14);
            f->box->setFont(font);
            f->box->setFocusPolicy(Qt::NoFocus);
            f->box->setGeometry(10, 10, 200, 40);
            f->finestra->show();
        }
        for (const QString& t : testi) {
            SCOPED_TRACE(std::to_string(punti) + " points, \"" + t.toStdString() + "\"");
            linea.testo(t);
            leggera.testo(t);
            Passa();
            EXPECT_EQ(Confronta(linea.schermo(), leggera.schermo()), "");
            // Besides looking the same, these texts must have been drawn by composing glyphs.
            EXPECT_TRUE(static_cast<CasellaValore*>(leggera.box)->TestoComposto());
        }
        // A text the shaper kerns is shaped whole, and looks the same too.
        linea.testo(QStringLiteral("AVA To Wa"));
        leggera.testo(QStringLiteral("AVA To Wa"));
        Passa();
        EXPECT_EQ(Confronta(linea.schermo(), leggera.schermo()), "") << punti << " points, kerned";
    }
}

TEST(CasellaValore, ShowsTheFocusOutlineOfALineEdit)
{
    guiApp();
    // Indexed by the bool: 0 is the line edit and 1 is the CasellaValore.
    QImage viste[2];
    for (const bool leggera : {false, true}) {
        Finestra f(leggera, false);
        f.testo(QStringLiteral("02,22"));
        f.finestra->show();
        // The window is activated so the focus taken below is real and draws the outline; the
        // ASSERT stops the test if it is not.
        f.finestra->activateWindow();
        Passa();
        f.box->setFocus();
        Passa();
        ASSERT_TRUE(f.box->hasFocus());
        viste[leggera] = f.schermo();
    }
    EXPECT_EQ(Confronta(viste[0], viste[1]), "");
}

TEST(CasellaValore, ANewValueRepaintsTheBoxAloneAndAHiddenBoxNothing)
{
    guiApp();
    Finestra f(true, false);
    auto* box = static_cast<CasellaValore*>(f.box);
    f.testo(QStringLiteral("1500"));
    f.finestra->show();
    Passa();
    // Showing the box captures its background once.
    ASSERT_EQ(box->CattureSfondo(), 1);

    // sotto watches the container, the tab widget and the window; sopra watches the box. The
    // tallies compared below count what each saw.
    ContaDisegni sotto, sopra;
    f.genitore->installEventFilter(&sotto);
    f.genitore->parentWidget()->installEventFilter(&sotto); // the tab widget's pages and frame
    f.genitore->window()->installEventFilter(&sotto);
    box->installEventFilter(&sopra);
    // Four values, one repeated, so three repaints of the box are expected. None are expected for
    // anything under it, and the background must not be captured again.
    for (const char* giri : {"1510", "1520", "1520", "1530"}) {
        box->setText(QString::fromLatin1(giri));
        Passa();
    }
    EXPECT_EQ(sopra.disegni, 3); // the same value twice is one repaint less
    EXPECT_EQ(sotto.disegni, 0);
    EXPECT_EQ(box->CattureSfondo(), 1);

    // A hidden box still takes the new text, as text() shows, but is not painted.
    box->hide();
    Passa();
    sopra.disegni = 0;
    box->setText(QStringLiteral("1540"));
    Passa();
    EXPECT_EQ(sopra.disegni, 0);
    EXPECT_EQ(box->text(), QStringLiteral("1540"));
}

TEST(CasellaValore, CtrlCCopiesTheWholeValue)
{
    guiApp();
    CasellaValore c;
    c.setText(QStringLiteral("1358"));
    // The clipboard is cleared first, so the text found afterwards must have come from the box.
    QGuiApplication::clipboard()->clear();
    QKeyEvent copia(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    // The key press is sent straight to the box, without a shown window or focus. The box must
    // accept it.
    QApplication::sendEvent(&c, &copia);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "1358");
    EXPECT_TRUE(copia.isAccepted());
}
