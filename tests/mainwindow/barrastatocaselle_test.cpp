// The status line's boxes: going back and forth between the search's texts
// and colours they look as read-only line edits do, and after the first
// round they neither shape a text nor draw a panel again; the sliver that
// shows no text is not repainted for a new one.

#include "mainwindow/StatoComVista.h"
#include "support/GuiApp.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace {

void Passa()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

TEST(CaselleBarraStato, TheSearchsTextsAndColoursComeBackWithoutShapingOrDrawingAgain)
{
    guiApp();
    QStatusBar barra, modello;
    barra.resize(600, 30);
    modello.resize(600, 30);
    const auto caselle = CreaTxtStatusBar(&barra);
    // The line edits the boxes stand for, laid out the same way.
    std::array<QLineEdit*, 3> linee{};
    for (int i = 0; i < 3; ++i) {
        linee[size_t(i)] = new QLineEdit(&modello);
        linee[size_t(i)]->setReadOnly(true);
        linee[size_t(i)]->setFocusPolicy(Qt::NoFocus);
        if (i < 2)
            modello.addPermanentWidget(linee[size_t(i)], i == 0 ? 6 : 1);
        else {
            linee[size_t(i)]->setFixedWidth(1);
            modello.addPermanentWidget(linee[size_t(i)], 0);
        }
    }
    barra.show();
    modello.show();
    Passa();

    // The search in turn: a port opens (box 1 "COM INI" on green), fails
    // ("COM CLOSED" on red), the next port.
    BarraStatoCom b;
    IngressiStatoCom in;
    in.FlagRicercaCom = 0;
    auto passo = [&](int stato, int porta) {
        in.ComState = stato;
        in.FlagRicercaCom = porta;
        in.UsbCom = porta == 0;
        in.ComPort = porta;
        b.Aggiorna(in, 0);
        MostraBarraStato(b, caselle);
        for (size_t i = 0; i < 2; ++i) {
            if (linee[i]->text() != caselle[i]->text())
                linee[i]->setText(caselle[i]->text());
            linee[i]->setPalette(caselle[i]->palette());
        }
        Passa();
    };
    for (int porta = 0; porta <= 9; ++porta) {
        passo(7, porta);
        passo(0, porta);
    }
    const int pannelli[2] = {caselle[0]->PannelliDisegnati(), caselle[1]->PannelliDisegnati()};
    const int modellati[2] = {caselle[0]->TestiModellati(), caselle[1]->TestiModellati()};
    for (int giro = 0; giro < 2; ++giro) {
        for (int porta = 0; porta <= 9; ++porta) {
            for (int stato : {7, 0}) {
                passo(stato, porta);
                SCOPED_TRACE(caselle[0]->text().toStdString() + " / " + caselle[1]->text().toStdString());
                for (size_t i = 0; i < 2; ++i)
                    EXPECT_EQ(schermoDi(caselle[i]), schermoDi(linee[i])) << i;
            }
        }
    }
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(caselle[i]->PannelliDisegnati(), pannelli[i]) << i;
        EXPECT_EQ(caselle[i]->TestiModellati(), modellati[i]) << i;
    }

    // The sliver shows no text: a new one repaints nothing.
    ContaDisegni sliver;
    caselle[2]->installEventFilter(&sliver);
    for (const char* t : {"Time: 0:00:01", "Time: 0:00:02", "Time: 0:00:03"}) {
        caselle[2]->setText(QString::fromLatin1(t));
        Passa();
    }
    EXPECT_EQ(sliver.disegni, 0);
    EXPECT_EQ(caselle[2]->text(), QStringLiteral("Time: 0:00:03"));
    // A wider box shows it.
    ContaDisegni largo;
    caselle[1]->installEventFilter(&largo);
    caselle[1]->setText(QStringLiteral("Time: 0:00:04"));
    Passa();
    EXPECT_EQ(largo.disegni, 1);
}

} // namespace
