// A new text in a value box repaints only the glyphs that changed - the last
// digit of an engine speed, the port at the end of the search line - and the
// box then looks as a read-only line edit with the same text.

#include "service/CasellaValore.h"
#include "support/GuiApp.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>

#include <gtest/gtest.h>

namespace {

void Passa()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// The rectangles the box repainted.
struct Ridipinti : QObject {
    QRegion regione;
    int volte = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            regione += static_cast<QPaintEvent*>(e)->region();
            ++volte;
        }
        return false;
    }
};

TEST(CasellaValore, ANewTextRepaintsTheGlyphsThatChanged)
{
    guiApp();
    struct Caso {
        Qt::Alignment allineamento;
        int punti;
        bool grassetto;
        QStringList testi;
    };
    const Caso casi[] = {
        {Qt::AlignCenter, 14, true, {"1520", "1529", "1629", "1629", "0999", "1000", "1001"}},
        {Qt::AlignLeft | Qt::AlignVCenter, 9, false,
         {"SEARCH COMUNICATION PORT: USB", "SEARCH COMUNICATION PORT: COM 1", "SEARCH COMUNICATION PORT: COM 2",
          "SEARCH COMUNICATION PORT: COM 3", "UPGRADE", "SEARCH COMUNICATION PORT: COM 4"}},
    };
    for (const Caso& c : casi) {
        QWidget finestra;
        finestra.resize(480, 80);
        auto* box = new CasellaValore(&finestra);
        auto* linea = new QLineEdit(&finestra);
        linea->setReadOnly(true);
        for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(linea)}) {
            QFont f = w->font();
            f.setPointSize(c.punti);
            f.setBold(c.grassetto);
            w->setFont(f);
            w->setFocusPolicy(Qt::NoFocus);
        }
        box->setAlignment(c.allineamento);
        linea->setAlignment(c.allineamento);
        box->setGeometry(10, 5, 400, 33);
        linea->setGeometry(10, 42, 400, 33);
        box->setText(c.testi.front());
        linea->setText(c.testi.front());
        finestra.show();
        Passa();
        Ridipinti ridipinti;
        box->installEventFilter(&ridipinti);
        QString prima = c.testi.front();
        for (const QString& t : c.testi) {
            SCOPED_TRACE((prima + " -> " + t).toStdString());
            ridipinti.regione = QRegion();
            ridipinti.volte = 0;
            box->setText(t);
            linea->setText(t);
            Passa();
            EXPECT_EQ(schermoDi(box), schermoDi(linea));
            // Where the old and the new text agree from the start, nothing of
            // that part is repainted.
            qsizetype uguali = 0;
            while (uguali < prima.size() && uguali < t.size() && prima[uguali] == t[uguali])
                ++uguali;
            if (t == prima) {
                EXPECT_EQ(ridipinti.volte, 0);
            } else if (uguali >= 3 && prima.size() == t.size()) {
                EXPECT_LT(ridipinti.regione.boundingRect().width(), box->width() / 2);
            }
            prima = t;
        }
    }
}

} // namespace
