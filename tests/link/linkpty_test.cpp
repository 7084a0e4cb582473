// End to end on a pseudo-terminal: the real tty driver, the real clock and
// event loop, the simulated ECU paced like a 38400-baud line behind BIN/COM1.

#include "core/Records.h"
#include "ecusim/EcuSimPty.h"
#include "link/BancoLink.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/Firmware.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/RisveglioLink.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct LinkPty : ::testing::Test {
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    TempRoot radice{true};
    EcuSimPty ecu;
    ClsComm comm;
    QTimer pompa;

    void SetUp() override
    {
        SvuotaCodaRisposte();
        AzzeraStatoGestioneComunicazione();
        QString errore;
        ASSERT_TRUE(ecu.avvia(radice.path("BIN/COM1"), &errore)) << errore.toStdString();
        ecu.conSim([](EcuSim& s) {
            s.baud = 38400;
            s.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
        });
        LinkSuCom1(comm);
        pompa.setInterval(1);
        QObject::connect(&pompa, &QTimer::timeout, [this] { GestioneComunicazione(comm); });
        pompa.start();
    }

    void TearDown() override
    {
        pompa.stop();
        comm.CloseComPort();
        ChiudiLogRxTx();
        ecu.ferma();
    }

    bool connetti()
    {
        for (int i = 0; i < 3000 && comm.ComState != ComPronto; ++i)
            AttesaMicrosecondi(1000);
        return comm.ComState == ComPronto;
    }
};

} // namespace

TEST_F(LinkPty, ConnectsPollsAndReadsTheIdentity)
{
    ASSERT_TRUE(connetti());
    DatiRT.TimeMs = -1;
    EXPECT_TRUE(InviaAttendi(comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM1, {})));
    EXPECT_GE(DatiRT.TimeMs, 0);
    ASSERT_TRUE(LeggiFirmware(comm));
    EXPECT_EQ(comm.FirmwareEcu, comm.FirmwareFle);
    EXPECT_EQ(comm.DescProgettoEcu_CODICE(), QStringLiteral("6W4410"));
}

TEST_F(LinkPty, CorruptedReplyIsResentOnTheLine)
{
    ASSERT_TRUE(connetti());
    // Only the corrupted reply may cause a resend here: a sender held up
    // between two bytes of its request, or a reply read late, must not add
    // one on a busy machine.
    comm.AttesaGlobaleDefault_usec = comm.AttesaGlobale_usec = 60e6;
    ecu.conSim([](EcuSim& s) {
        s.pausaMassimaUs = 60e6;
        Guasto g;
        g.tipo = TipoGuasto::CheckSum;
        g.comando = CMD_READ_MEM2;
        g.volte = 1;
        s.aggiungiGuasto(g);
    });
    EXPECT_TRUE(InviaAttendi(comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM2, {})));
    EXPECT_EQ(ecu.conSim([](EcuSim& s) { return s.richieste(CMD_READ_MEM2); }), 2);
    ChiudiLogRxTx();
    EXPECT_EQ(QString::fromLatin1(radice.read("BIN/RxTx.TXT")).count(QStringLiteral(" T 4102030D4D\"")), 2);
}

// The pump woken as the program's is (on the port's bytes and its deadlines
// only): a request sent from a handler that runs while another waits for its
// reply goes out once that reply is in, and both succeed. A wait for the link
// that never slept in the event loop left the pump on the deadline it had
// before the first request went out, so that its reply stayed unread and the
// handler's request gave up.
TEST_F(LinkPty, ARequestFromAHandlerDuringAnotherGoesOutOnceTheFirstReplyIsIn)
{
    ASSERT_TRUE(connetti());
    pompa.stop();
    QTimer passo;
    RisveglioLink sveglia(
        &passo, [this] { return &comm; }, [this](double ora) { return ProssimoPassoLink(comm, ora); },
        [this] { GestioneComunicazione(comm); });
    passo.start(1);
    AttesaMicrosecondi(50e3);
    ecu.conSim([](EcuSim& s) { s.azzeraConteggi(); });

    bool interna = false, finita = false;
    QTimer::singleShot(0, [&] {
        interna = InviaAttendi(comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM2, {}));
        finita = true;
    });
    EXPECT_TRUE(InviaAttendi(comm, CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_MEM1, {})));
    ASSERT_TRUE(AttesaFinoA([&] { return finita; }, 10e6));
    EXPECT_TRUE(interna);
    EXPECT_EQ(ecu.conSim([](EcuSim& s) { return s.richieste(CMD_READ_MEM1); }), 1);
    EXPECT_EQ(ecu.conSim([](EcuSim& s) { return s.richieste(CMD_READ_MEM2); }), 1);
}
