// The floor under the program's CPU while connected: a bare headless widget
// application whose only work is the main scheduler's 14 ms precise tick and
// the one event pass each tick begins with. bench/cpu_connected.sh runs it
// beside the program over the same seconds: whatever the machine charges for
// waking 71 times a second shows in both, and the difference is the
// program's own work.
//
// With --paints connected|searching it also repaints, at the rates the
// program's windows change in that state, boxes as small and as cheap as
// they can be drawn (an opaque fill and a text laid out once): what showing
// those changes costs on this platform, with nothing else of the program.
//   connected: a pass every 5th tick (14 a second) repaints the engine speed
//     and one or two other boxes: about 33 box repaints a second,
//     as the main window makes them while live data come (engine speed, an
//     injection time, the gas level blinking, the injector bars);
//   searching: a small second window whose block moves on its own 100 ms
//     timer, as the search window's does, and a status box that changes on
//     every 14th tick (5 a second), as the status line does while ports are
//     tried.
//
//   tick_bench [--paints connected|searching]
//                     (runs until killed; QT_QPA_PLATFORM=offscreen)

#include "util/Clock.h"

#include <QApplication>
#include <QPainter>
#include <QStaticText>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// An opaque box with one short text of a few it goes through.
class Casella : public QWidget {
public:
    explicit Casella(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        for (int i = 0; i < int(testi_.size()); ++i) {
            testi_[size_t(i)].setText(QString::number(2000 + 37 * i));
            testi_[size_t(i)].prepare(QTransform(), font());
        }
    }
    void Avanza()
    {
        indice_ = (indice_ + 1) % int(testi_.size());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().base());
        p.drawStaticText(QPointF(3, 2), testi_[size_t(indice_)]);
    }

private:
    std::array<QStaticText, 10> testi_;
    int indice_ = 0;
};

// A track with a block that slides one step at each move.
class Binario : public QWidget {
public:
    explicit Binario(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    void Avanza()
    {
        passo_ = (passo_ + 1) % 20;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const int x = (passo_ < 10 ? passo_ : 20 - passo_) * (width() - 40) / 10;
        p.fillRect(QRect(x, 0, 40, height()), Qt::blue);
    }

private:
    int passo_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const char* modo = "";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--paints") == 0)
            modo = argv[i + 1];
    const bool connesso = std::strcmp(modo, "connected") == 0;
    const bool ricerca = std::strcmp(modo, "searching") == 0;
    if (*modo && !connesso && !ricerca) {
        std::fprintf(stderr, "usage: tick_bench [--paints connected|searching]\n");
        return 2;
    }

    QWidget finestra;
    finestra.resize(320, 240);
    std::vector<Casella*> caselle;
    for (int i = 0; i < (connesso ? 4 : ricerca ? 1 : 0); ++i) {
        auto* c = new Casella(&finestra);
        c->setGeometry(10, 10 + 30 * i, 60, 22);
        caselle.push_back(c);
    }
    finestra.show();

    QWidget ricercaFinestra(nullptr, Qt::FramelessWindowHint);
    QTimer passoBlocco;
    if (ricerca) {
        ricercaFinestra.resize(310, 80);
        auto* b = new Binario(&ricercaFinestra);
        b->setGeometry(12, 48, 286, 19);
        ricercaFinestra.show();
        QObject::connect(&passoBlocco, &QTimer::timeout, b, &Binario::Avanza);
        passoBlocco.start(100);
    }

    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(14);
    long n = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        waiter().processOnce();
        ++n;
        if (connesso && n % 5 == 0) {
            // Engine speed and one other box at every pass, a third box at
            // every third pass.
            const long passo = n / 5;
            caselle[0]->Avanza();
            caselle[size_t(1 + passo % 2)]->Avanza();
            if (passo % 3 == 0)
                caselle[3]->Avanza();
        } else if (ricerca && n % 14 == 0) {
            caselle[0]->Avanza();
        }
    });
    tick.start();
    return app.exec();
}
