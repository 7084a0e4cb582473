// The expert view's link error boxes, shown as real boxes, against the
// simulated ECU on a pseudo-terminal: a box the installer leaves open never
// stops the link. With the Expert window open and the cable pulled, the
// "WDOG ERR" box shows, and the car plugged in again is taken up and polled
// while that box is still open.

#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "mainwindow/MessaggiQt.h"
#include "service/FrmSetExpert.h"
#include "support/ExpertSbloccato.h"
#include "support/FinestraEcuPty.h"
#include "util/MessageService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct AvvisiEsperto : FinestraEcuPty {
    MessaggiQt caselleVere{true};

    void TearDown() override
    {
        VistaEsperto = false;
        PassWord01.clear();
        setMessageService(&caselle);
        FinestraEcuPty::TearDown();
    }
};

QMessageBox* BoxAperto(const QString& testo)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == testo)
            return box;
    return nullptr;
}

TEST_F(AvvisiEsperto, AWdogBoxLeftOpenDoesNotStopTheLink)
{
    fissaCom1();
    avvia();
    VistaEsperto = true;
    FinestraPrincipale->MostraVistaEsperto(true);
    QPointer<FrmSetExpert> expert = ApriExpertSecondoLivello(FinestraPrincipale);
    ASSERT_TRUE(expert);
    setMessageService(&caselleVere);

    // Runs every few milliseconds, inside any loop a box may run.
    QPointer<QMessageBox> box;
    bool collegato = false, ripreso = false, chiuso = false;
    QElapsedTimer tempo;
    tempo.start();
    QTimer sonda;
    QObject::connect(&sonda, &QTimer::timeout, [&] {
        if (!box)
            box = BoxAperto(QString::fromLatin1(TestoErrWDog));
        if (box && !collegato) {
            // The cable plugged in again while the box is open.
            collegato = ecu.collegaCavo();
            ecu.conSim([](EcuSim& sim) {
                sim.azzeraConteggi();
                return 0;
            });
        }
        // The car taken up again and polled, the box still open.
        if (collegato && box && box->isVisible() && FirmwareVerificato && !ConnessioneInCorso
            && ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_READ_MEM1); }) >= 3)
            ripreso = true;
        if (ripreso || tempo.elapsed() > 40'000) {
            sonda.stop();
            if (box)
                box->done(QMessageBox::Ok);
            chiuso = true;
        }
    });
    sonda.start(5);
    ecu.staccaCavo();
    ASSERT_TRUE(AttendiEventi([&] { return chiuso; }, 60'000));
    EXPECT_TRUE(box.isNull() || !box->isVisible());
    EXPECT_TRUE(collegato); // the box showed
    EXPECT_TRUE(ripreso);
    if (expert)
        expert->close();
}

} // namespace
