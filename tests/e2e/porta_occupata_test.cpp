// A port that another program holds, as a second copy of the program in the
// same installation holds COM1: the real main window in this process, the
// simulated ECU on a pseudo-terminal behind COM1, and another process with
// that terminal open and locked. The program names the port as in use by
// another program, on the status line and in the start-up message, in the
// language in use, and never as an ECU that does not answer; once the other
// program lets go, it connects as usual.

#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "mainwindow/FrmZB316.h"
#include "requests/Startup.h"
#include "service/CasellaValore.h"
#include "service/FrmInit.h"
#include "support/FinestraEcuPty.h"

#include <QAction>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct PortaOccupata : FinestraEcuPty {};

TEST_F(PortaOccupata, APortAnotherProgramHoldsIsNamedAndTheProgramConnectsOnceItIsLetGo)
{
    struct Caso {
        const char* nome;
        bool ricerca; // no settings file: the ports are searched
    };
    for (const Caso& c : {Caso{"COM1 fixed", false}, Caso{"a port search", true}}) {
        SCOPED_TRACE(c.nome);
        if (c.ricerca)
            radice.remove("BIN/SetCom.ini");
        else
            fissaCom1();
        ASSERT_NO_FATAL_FAILURE(avviaEcu());
        PortaTenutaAltrove altro(QFileInfo(radice.path("BIN/COM1")).canonicalFilePath());
        ASSERT_TRUE(altro.Tenuta());

        RichiestaUscita = false;
        FirmwareVerificato = false;
        ASSERT_NO_FATAL_FAILURE(avviaFinestra());
        FrmZB316* w = FinestraPrincipale;
        auto stato = [w] { return w->TxtStatusBar[0]->text(); };
        auto messaggio = [w] { return w->frmInit->isHidden() ? QString() : w->frmInit->Messaggio(); };
        const QString inglese = QStringLiteral("COM1 is in use by another program");
        const QString italiano = QStringLiteral("COM1 \u00e8 in uso da parte di un altro programma");
        for (int lingua : {0, 1}) {
            w->MnuLngT[lingua]->trigger();
            const QString atteso = lingua == 0 ? inglese : italiano;
            EXPECT_TRUE(AttendiEventi([&] { return stato().contains(atteso) && messaggio().contains(atteso); }, 30'000))
                << lingua << ": " << stato().toStdString() << " / " << messaggio().toStdString();
            // Named as a port in use, not as a silent ECU.
            EXPECT_FALSE(messaggio().contains(MsgComunicazione)) << messaggio().toStdString();
            EXPECT_FALSE(stato().contains(lingua == 0 ? italiano : inglese));
        }
        w->MnuLngT[0]->trigger();
        EXPECT_EQ(FirmwareVerificato, false);

        // The other program lets go: the program connects and names nothing.
        altro.Lascia();
        ASSERT_TRUE(AttendiEventi([] { return FirmwareVerificato && !ConnessioneInCorso; }, 60'000))
            << QString::fromLatin1(radice.read("BIN/RxTx.TXT").right(3000)).toStdString();
        EXPECT_TRUE(AttendiEventi([&] { return !stato().contains(inglese) && messaggio().isEmpty(); }, 5'000))
            << stato().toStdString() << " / " << messaggio().toStdString();
        EXPECT_TRUE(caselle.boxes.empty());

        RichiestaUscita = true; // ends this run as its next tick does
        ASSERT_TRUE(AttendiEventi([] { return !FinestraPrincipale; }, 10'000));
        ecu.ferma();
    }
}

} // namespace
