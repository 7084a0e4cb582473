// Containers whose frame is kept in a pixmap: they look exactly like the
// plain ones, a child box changing its text does not make the style draw the
// frame again, and whatever the frame depends on does.

#include "service/CorniceInCache.h"
#include "support/GuiApp.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

void Passa()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// One container of each kind, with a display box inside, shown.
struct Caso {
    const char* nome;
    std::function<QWidget*(bool inCache)> crea;
    std::function<void(QWidget*)> cambiaStato; // something the frame depends on
};

QLineEdit* Box(QWidget* w) { return w->findChild<QLineEdit*>(QStringLiteral("box")); }

// A read-only display box, as the live panels have (no focus frame either:
// the two containers are compared pixel for pixel).
QLineEdit* NuovoBox(QWidget* genitore)
{
    auto* b = new QLineEdit(genitore);
    b->setObjectName(QStringLiteral("box"));
    b->setReadOnly(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(20, 30, 80, 22);
    return b;
}

const Caso Casi[] = {
    {"group box",
     [](bool inCache) -> QWidget* {
         QGroupBox* g = inCache ? new CorniceInCache<QGroupBox>() : new QGroupBox();
         g->setTitle(QStringLiteral("Injection"));
         NuovoBox(g);
         return g;
     },
     [](QWidget* w) { static_cast<QGroupBox*>(w)->setTitle(QStringLiteral("Injection times")); }},
    {"tab widget",
     [](bool inCache) -> QWidget* {
         QTabWidget* t = inCache ? new CorniceInCache<QTabWidget>() : new QTabWidget();
         auto* pagina = new QWidget();
         NuovoBox(pagina);
         t->addTab(pagina, QStringLiteral("General"));
         t->addTab(new QWidget(), QStringLiteral("Map"));
         return t;
     },
     [](QWidget* w) { static_cast<QTabWidget*>(w)->setTabText(0, QStringLiteral("General page, longer")); }},
};

template <class W>
int Disegni(QWidget* w)
{
    return static_cast<CorniceInCache<W>*>(w)->DisegniCornice();
}

// Empty when the two containers look the same, else how they differ.
std::string Differenze(QWidget* a, QWidget* b)
{
    const QImage x = a->grab().toImage(), y = b->grab().toImage();
    if (x.size() != y.size())
        return "sizes differ";
    int n = 0;
    std::string primo;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            if (x.pixel(c, r) != y.pixel(c, r) && n++ == 0)
                primo = QStringLiteral(" (first at %1,%2: %3 against %4)").arg(c).arg(r)
                            .arg(x.pixel(c, r), 8, 16).arg(y.pixel(c, r), 8, 16).toStdString();
    return n == 0 ? std::string() : std::to_string(n) + " pixels differ" + primo;
}

int DisegniDi(QWidget* w)
{
    if (qobject_cast<QGroupBox*>(w))
        return Disegni<QGroupBox>(w);
    return Disegni<QTabWidget>(w);
}

} // namespace

TEST(CorniceInCache, LooksLikeThePlainContainerAndDrawsTheFrameOnlyWhenItChanges)
{
    guiApp();
    for (const Caso& c : Casi) {
        SCOPED_TRACE(c.nome);
        std::unique_ptr<QWidget> semplice(c.crea(false));
        std::unique_ptr<QWidget> inCache(c.crea(true));
        for (QWidget* w : {semplice.get(), inCache.get()}) {
            w->resize(240, 160);
            w->show();
            Box(w)->setText(QStringLiteral("12.5"));
        }
        Passa();
        EXPECT_EQ(Differenze(semplice.get(), inCache.get()), "");

        const int prima = DisegniDi(inCache.get());
        EXPECT_GE(prima, 1);
        for (int i = 0; i < 5; ++i) {
            Box(inCache.get())->setText(QString::number(i));
            inCache->repaint();
        }
        EXPECT_EQ(DisegniDi(inCache.get()), prima) << "a child's new text drew the frame again";
        Box(semplice.get())->setText(QStringLiteral("4"));

        // What the frame depends on: its own state, then its size; each
        // time the picture still matches the plain container's.
        c.cambiaStato(semplice.get());
        c.cambiaStato(inCache.get());
        Passa();
        EXPECT_EQ(Differenze(semplice.get(), inCache.get()), "");
        for (QWidget* w : {semplice.get(), inCache.get()})
            w->resize(300, 180);
        Passa();
        EXPECT_EQ(Differenze(semplice.get(), inCache.get()), "");
        EXPECT_GE(DisegniDi(inCache.get()), prima + 2);
    }
}
