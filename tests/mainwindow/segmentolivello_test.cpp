// A segment of the gas level gauge: on, it looks like the box frame filled
// with its colour that it replaces; off, like no segment at all (the
// containers' background), on the screen after any number of blinks; and a
// blink repaints the segment alone, never the containers under it.

#include "mainwindow/SegmentoLivello.h"
#include "service/CorniceInCache.h"
#include "support/GuiApp.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QScreen>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

void Passa()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

const QRect Posto(30, 40, 60, 33);

// A window with one gauge segment on a tab page, as the main display holds
// them: the new segment, or the frame shown and hidden that it replaces.
struct Finestra {
    std::unique_ptr<QWidget> finestra = std::make_unique<QWidget>();
    QWidget* pagina = new QWidget();
    QFrame* segmento = nullptr;

    explicit Finestra(bool nuovo)
    {
        finestra->resize(240, 150);
        auto* t = new CorniceInCache<QTabWidget>(finestra.get());
        t->setGeometry(5, 5, 220, 130);
        t->addTab(pagina, QStringLiteral("General"));
        if (nuovo) {
            segmento = new SegmentoLivello(pagina);
        } else {
            segmento = new QFrame(pagina);
            segmento->setFrameShape(QFrame::Box);
            segmento->setAutoFillBackground(true);
            segmento->hide();
        }
        QPalette p = segmento->palette();
        p.setColor(QPalette::Window, QColor(0, 0xC0, 0));
        p.setColor(QPalette::Disabled, QPalette::Window, p.color(QPalette::Disabled, QPalette::Mid));
        segmento->setPalette(p);
        segmento->setGeometry(Posto);
    }
    void acceso(bool a)
    {
        if (auto* s = qobject_cast<SegmentoLivello*>(segmento))
            s->setAcceso(a);
        else
            segmento->setVisible(a);
    }
    // The segment's rectangle as the window shows it (the backing store).
    QImage schermo() const
    {
        const QPoint o = segmento->mapTo(finestra.get(), QPoint(0, 0));
        return finestra->screen()
            ->grabWindow(finestra->winId(), o.x(), o.y(), segmento->width(), segmento->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace

TEST(SegmentoLivello, LooksLikeTheFrameItReplacesOnOffAndGreyedAfterBlinks)
{
    guiApp();
    Finestra vecchio(false), nuovo(true);
    for (Finestra* f : {&vecchio, &nuovo}) {
        f->finestra->show();
        Passa();
    }
    struct Passo {
        const char* nome;
        bool acceso;
        bool abilitato;
    };
    const Passo passi[] = {{"off at first", false, true}, {"on", true, true},     {"off", false, true},
                           {"on again", true, true},      {"on, stale", true, false}, {"off, stale", false, false},
                           {"on, fresh", true, true}};
    for (const Passo& p : passi) {
        for (Finestra* f : {&vecchio, &nuovo}) {
            f->segmento->setEnabled(p.abilitato);
            f->acceso(p.acceso);
            Passa();
        }
        EXPECT_EQ(vecchio.schermo(), nuovo.schermo()) << p.nome;
    }
    EXPECT_EQ(static_cast<SegmentoLivello*>(nuovo.segmento)->CattureSfondo(), 1);
}

TEST(SegmentoLivello, ABlinkRepaintsTheSegmentAloneNotItsContainers)
{
    guiApp();
    Finestra f(true);
    auto* s = static_cast<SegmentoLivello*>(f.segmento);
    f.finestra->show();
    Passa();
    ASSERT_EQ(s->CattureSfondo(), 1);

    ContaDisegni sotto, sopra;
    f.pagina->installEventFilter(&sotto);
    f.pagina->parentWidget()->installEventFilter(&sotto); // the tab widget's pages
    f.pagina->parentWidget()->parentWidget()->installEventFilter(&sotto); // the tab widget
    f.finestra->installEventFilter(&sotto);
    s->installEventFilter(&sopra);
    for (bool a : {true, false, false, true, false}) {
        s->setAcceso(a);
        Passa();
    }
    EXPECT_EQ(sopra.disegni, 4); // the same state twice is one repaint less
    EXPECT_EQ(sotto.disegni, 0);
    EXPECT_EQ(s->CattureSfondo(), 1);
}

TEST(SegmentoLivello, ANewPlaceIsCapturedAgain)
{
    guiApp();
    Finestra vecchio(false), nuovo(true);
    for (Finestra* f : {&vecchio, &nuovo}) {
        f->finestra->show();
        Passa();
        f->segmento->move(Posto.topLeft() + QPoint(0, 50));
        f->finestra->resize(260, 170);
        f->acceso(false);
        Passa();
    }
    EXPECT_EQ(vecchio.schermo(), nuovo.schermo());
    EXPECT_EQ(static_cast<SegmentoLivello*>(nuovo.segmento)->CattureSfondo(), 2);
}
