// A firmware update ended by a signal (the system's stop, the terminal that
// started the program closing) while the flash is written: the real main
// window and its update window in this process, against the simulated ECU on
// a pseudo-terminal. The program says on standard error how the update ended
// (as it says every box after a signal), ends with a status that is not 0,
// and the update's record stands for the next start.

#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "service/CopieAggiornamento.h"
#include "service/FrmUpdate.h"
#include "service/TestiPropri.h"
#include "support/FinestraEcuPty.h"
#include "util/MessageService.h"
#include "util/SegnaliFine.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct AggiornamentoSegnale : FinestraEcuPty, ::testing::WithParamInterface<int> {};

TEST_P(AggiornamentoSegnale, ASignalDuringTheFlashSaysHowTheUpdateEndedAndEndsWithAnError)
{
    fissaCom1();
    // (As a start finds them, also after another case in this process.)
    FirmwareVerificato = false;
    ImpostaSenzaDomande(false);
    avvia([](EcuSim& sim) { sim.chiave = sim.motoreAcceso = false; });
    const SegnaliFine segnali([] {
        if (FinestraPrincipale)
            FinestraPrincipale->FineSenzaDomande();
    });
    // The update asked for from the About box: the firmware check opens its
    // window; Next, Next; the signal once zones are being written.
    bool avviato = false, inviato = false;
    QTimer sonda;
    QObject::connect(&sonda, &QTimer::timeout, [&] {
        auto* f = qobject_cast<FrmUpdate*>(QApplication::activeModalWidget());
        if (f && !avviato) {
            avviato = true;
            QTimer::singleShot(0, f, [f] {
                f->Logica.Avanti();
                f->Logica.Avanti();
            });
        }
        if (avviato && !inviato && ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_WRT_FLASH_ZONE); }) >= 3) {
            inviato = true;
            sonda.stop();
            ::raise(GetParam());
        }
    });
    sonda.start(2);
    AggiornamentoForzato = true;
    FirmwareVerificato = false;
    testing::internal::CaptureStderr();
    // The program's own event loop, as its start runs it (it ends when the
    // main window has unloaded, not when the last window closes): the status
    // it ends with is what that loop returns.
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, [] { QCoreApplication::exit(-99); });
    limite.start(180'000);
    const int stato = QApplication::exec();
    const QString errori = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(inviato);
    EXPECT_NE(stato, -99) << "the program did not end";
    EXPECT_NE(stato, 0);
    const QString inizio = TestoPropri(TestoProprio::UscitaInterrotta).section(QStringLiteral("%1"), 0, 0);
    EXPECT_TRUE(errori.contains(inizio)) << errori.toStdString();
    // The car's settings and the record of the update stand for the next start.
    EXPECT_EQ(CopieInSospeso().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Segnali, AggiornamentoSegnale, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == SIGTERM ? "Sigterm" : "Sighup");
                         });

} // namespace
