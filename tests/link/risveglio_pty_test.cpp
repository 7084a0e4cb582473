// When the link pump has work: the deadlines of each link state, and the
// wake-up that runs a step on a real event loop only when the port (a
// pseudo-terminal) has bytes or a deadline falls due.

#include "link/ClsComm.h"
#include "link/LinkStateMachine.h"
#include "link/PortDriver.h"
#include "link/RisveglioLink.h"
#include "support/TestSupport.h"
#include "util/Clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cmath>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(ProssimoPassoLink, EachStateWakesAtItsDeadline)
{
    const double ora = 10e6;
    const double mai = INFINITY;
    struct Caso {
        uint8_t stato;
        uint8_t ecu;
        double idle, wdog, silenzio;
        double quando;
        bool suiByte;
    };
    const Caso casi[] = {
        // Idle: the keep-alive once the silence is over, only while it is due.
        {ComPronto, EcuRun, 0, 0, ora + 3e6, ora + 3e6 + 1, false},
        {ComPronto, EcuSlave, 0, 0, ora - 5, ora, false},
        {ComPronto, EcuPrg, 0, 0, ora + 3e6, mai, false},
        // Awaiting a reply: nothing before its idle time, then its bytes or
        // its deadline; a passed deadline is work now.
        {ComAttesaRisposta, EcuRun, ora + 80e3, ora + 4e6, 0, ora + 80e3, false},
        {ComAttesaRisposta, EcuRun, ora - 1, ora + 4e6, 0, ora + 4e6, true},
        {ComAttesaRisposta, EcuRun, ora - 1, ora - 1, 0, ora, true},
        // The sender steps itself.
        {ComInvio, EcuRun, 0, 0, 0, mai, false},
        // Opening, closing and error work on every millisecond; stopped,
        // with its port closed, has nothing left to do.
        {ComChiuso, EcuRun, 0, 0, 0, ora + 1000, false},
        {ComApertura, EcuRun, 0, 0, 0, ora + 1000, false},
        {ComErrore, EcuRun, 0, 0, 0, ora + 1000, false},
        {ComFermo, EcuRun, 0, 0, 0, mai, false},
    };
    for (const Caso& c : casi) {
        ClsComm comm;
        comm.ComState = c.stato;
        comm.EcuState = c.ecu;
        comm.ScadenzaIdle = c.idle;
        comm.ScadenzaWDog = c.wdog;
        comm.ScadenzaSilenzio = c.silenzio;
        const PassoLinkAtteso p = ProssimoPassoLink(comm, ora);
        EXPECT_EQ(p.quando, c.quando) << int(c.stato) << " " << int(c.ecu);
        EXPECT_EQ(p.suiByte, c.suiByte) << int(c.stato) << " " << int(c.ecu);
    }
}

TEST(ProssimoPassoLink, PartOfAReplySleepsUntilTheRestCanHaveCome)
{
    const double ora = 10e6;
    const double letti = ora - 100; // when the bytes in the buffer were read
    const double t = TempoByteLinea_usec;
    struct Caso {
        QByteArray ricevuti;
        double quando;
        bool suiByte;
    };
    const Caso casi[] = {
        {QByteArray(), ora + 4e6, true},                              // nothing yet: its first byte
        {QByteArray::fromHex("42"), letti + 2 * t, false},            // up to the length byte
        {QByteArray::fromHex("4201"), letti + t, false},
        {QByteArray::fromHex("42015B0C"), letti + 89 * t, false},     // 93 bytes in all
        {QByteArray::fromHex("42010400"), letti + 2 * t, false},
        {QByteArray::fromHex("420104000000"), ora + 4e6, true},       // complete: the step is due now
        {QByteArray::fromHex("4301"), ora + 4e6, true},               // not a reply's start
        {QByteArray::fromHex("4202"), ora + 4e6, true},
    };
    for (const Caso& c : casi) {
        ClsComm comm;
        comm.ComState = ComAttesaRisposta;
        comm.ScadenzaIdle = ora - 1;
        comm.ScadenzaWDog = ora + 4e6;
        comm.InBuffer = c.ricevuti;
        comm.UltimaRicezione = letti;
        const PassoLinkAtteso p = ProssimoPassoLink(comm, ora);
        EXPECT_DOUBLE_EQ(p.quando, c.quando) << c.ricevuti.toHex().constData();
        EXPECT_EQ(p.suiByte, c.suiByte) << c.ricevuti.toHex().constData();
    }
    // Bytes slower than the line: once that time has passed, every byte is news again.
    ClsComm comm;
    comm.ComState = ComAttesaRisposta;
    comm.ScadenzaWDog = ora + 4e6;
    comm.InBuffer = QByteArray::fromHex("42015B0C");
    comm.UltimaRicezione = ora - 90 * t;
    EXPECT_TRUE(ProssimoPassoLink(comm, ora).suiByte);
    // The reply deadline comes first.
    comm.UltimaRicezione = letti;
    comm.ScadenzaWDog = ora + 1000;
    EXPECT_EQ(ProssimoPassoLink(comm, ora).quando, ora + 1000);
}

// A link object on the slave side of a pseudo-terminal, a step that reads
// what waits, and the wake-up around a timer, on the real clock.
struct Risveglio : ::testing::Test {
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    TempRoot root;
    std::unique_ptr<PortDriver> tty = creaTtyComDriver();
    int master = -1;
    ClsComm comm;
    QTimer timer;
    long passi = 0;
    PassoLinkAtteso atteso{INFINITY, true};
    std::unique_ptr<RisveglioLink> sveglia;

    void SetUp() override
    {
        master = PtyComeCom1(root);
        ASSERT_GE(master, 0);
        setComDriver(tty.get());
        comm.UsbCom = 0;
        comm.SetComPort(1);
        ASSERT_TRUE(comm.SetComm());
        sveglia = std::make_unique<RisveglioLink>(
            &timer, [this] { return &comm; }, [this](double) { return atteso; },
            [this] {
                ++passi;
                comm.CleanInputCom();
            });
        timer.setInterval(1);
        timer.start();
    }
    void TearDown() override
    {
        sveglia.reset();
        comm.CloseComPort();
        setComDriver(nullptr);
        if (master >= 0)
            ::close(master);
    }
    void scriviMaster(const char* b) { ASSERT_EQ(::write(master, b, strlen(b)), ssize_t(strlen(b))); }
    // Steps run while the event loop runs for ms milliseconds.
    long passiIn(int ms)
    {
        const long prima = passi;
        AttesaMicrosecondi(ms * 1000.0);
        return passi - prima;
    }
};

TEST_F(Risveglio, SleepsUntilBytesOrTheDeadline)
{
    // Nothing to do: at most one step per longest sleep.
    EXPECT_LE(passiIn(300), 300 / RisveglioLink::PassoMassimo_ms + 1);

    // Bytes on the line wake the step at once, and are not news once read.
    scriviMaster("ABC");
    EXPECT_TRUE(AttesaFinoA([&] { return passi > 0; }, 50e3));
    const long dopoByte = passi;
    EXPECT_GE(dopoByte, 1);
    EXPECT_LE(passiIn(150), 3);

    // A deadline 40 ms ahead: one step about then, none before.
    atteso = {TempoMicrosecondi() + 40e3, false};
    const double inizio = TempoMicrosecondi();
    const long prima = passi;
    ASSERT_TRUE(AttesaFinoA([&] { return passi > prima; }, 500e3));
    const double dopo = TempoMicrosecondi() - inizio;
    EXPECT_GE(dopo, 39e3);
    EXPECT_LT(dopo, 300e3);
}

TEST_F(Risveglio, BytesAreNoNewsWhileTheStepDoesNotWantThemOrTheTimerIsStopped)
{
    atteso = {INFINITY, false};
    scriviMaster("XYZ");
    EXPECT_LE(passiIn(250), 250 / RisveglioLink::PassoMassimo_ms + 1);

    timer.stop();
    atteso = {TempoMicrosecondi(), true};
    scriviMaster("XYZ");
    EXPECT_EQ(passiIn(100), 0);

    // Started again: the waiting bytes are read at once.
    timer.start();
    EXPECT_TRUE(AttesaFinoA([&] { return passi > 0; }, 50e3));
}

TEST(AttesaFinoA, EndsWithTheEventThatSettlesItOrAtItsLimit)
{
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    bool fatto = false;
    // Taken before the timer is armed: a thread held up in between would
    // otherwise count less than the timer's 30 ms.
    const double inizio = TempoMicrosecondi();
    QTimer::singleShot(30, [&] { fatto = true; });
    // The limit is far beyond any delay a busy machine puts on a 30 ms timer:
    // ending in less than half of it means the event ended the wait.
    const double limite = 20e6;
    EXPECT_TRUE(AttesaFinoA([&] { return fatto; }, limite));
    const double durata = TempoMicrosecondi() - inizio;
    EXPECT_GE(durata, 25e3);
    EXPECT_LT(durata, limite / 2);

    const double inizio2 = TempoMicrosecondi();
    EXPECT_FALSE(AttesaFinoA([] { return false; }, 50e3));
    EXPECT_GE(TempoMicrosecondi() - inizio2, 50e3);
}

} // namespace
