// A whole automatic calibration in real time: the real main window with its
// timers, in this process, against the simulated ECU and its running car on
// a pseudo-terminal (the car of `ecusim --car 0:1:2500:60:1200 --car-offset
// 0.6`). While the calibration tick, the main scheduler and the link pump
// share the line, every request must reach the ECU whole and tight (none
// cut; from its first byte to its last no longer than its bytes' wire time
// and the pause after each, give or take what a loaded machine's scheduling
// adds), no link step may run inside a send (no "C 2" in the traffic log),
// and step 01 must take its 50 ticks, lasting what they last at 4 ticks a
// second. The run prints the figures it checks.

#include "core/Calibration.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "mainwindow/PagineMain.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/Startup.h"
#include "support/FinestraEcuPty.h"

#include "util/Clock.h"
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <utility>

namespace {

using TaraturaTempoReale = FinestraEcuPty;

// What the machine may add to a request's first-to-last byte time as the
// simulated ECU reads it: the program's thread coming back late from one of
// its pauses, or late from several in a long request, and the reader's
// thread waking late for a byte. On a shared 8-CPU virtual machine with
// other builds and test runs beside it, single stalls of up to 31 ms and
// 23 ms gathered over a 103-byte request were seen; the allowance is the
// silence the ECU itself forgives inside a request (EcuSim::pausaMassimaUs).
constexpr double TolleranzaUs = 50'000;
constexpr int Baud = 38400;

// The step a calibration state belongs to (-1 outside the steps).
int Passo(int stato)
{
    if (stato == TaraStatoInizio || stato == TaraStatoRiscaldamento)
        return 0;
    if (stato == TaraStatoAttesaMin || stato == TaraStatoMediaMin)
        return 1;
    if (stato >= TaraStatoAttesaRpmMax && stato <= TaraStatoPausaMax)
        return 2;
    if (stato >= TaraStatoAttesaRpmMin && stato <= TaraStatoPausaMin)
        return 3;
    return -1;
}

TEST_F(TaraturaTempoReale, CalibrationKeepsEveryRequestTightAndItsStepsOnTime)
{
    ecu.conSim([&](EcuSim& sim) {
        sim.baud = Baud;
        sim.ritardoRispostaUs = 2000;
        sim.caricaFirmware(radice.path("BIN/6W4410_C.frh"));
        AutoSim a;
        EXPECT_TRUE(ParseCopioneAuto(QStringLiteral("0:1:2500:60:1200"), a.copione));
        a.offsetMs = 0.6;
        sim.accendiAuto(a);
        return 0;
    });
    ASSERT_TRUE(ecu.avvia(radice.path("BIN/COM1")));
    InstallaAvvioFinestraPrincipale();
    Main(radice.path("BIN"));
    ASSERT_NE(FinestraPrincipale, nullptr);
    ASSERT_TRUE(AttendiEventi([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30000));
    FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
    LasciaGirare(500);
    ecu.conSim([](EcuSim& sim) {
        sim.azzeraConteggi();
        return 0;
    });

    // The states as they follow, with the time each began, on the traffic
    // log's clock (seconds of TempoMicrosecondi): looked at every 5 ms and
    // at the end of each calibration tick, so that the next tick's requests
    // come after the state it runs in.
    std::vector<std::pair<int, double>> stati;
    auto segna = [&] {
        if (stati.empty() || stati.back().first != StatoTaratura)
            stati.emplace_back(StatoTaratura, TempoMicrosecondi() / 1e6);
    };
    const QMetaObject::Connection dopoTick = QObject::connect(FinestraPrincipale->Timer3, &QTimer::timeout, segna);
    FinestraPrincipale->Grafici->CmdCalStart->click();
    const bool finita = AttendiEventi(
        [&] {
            segna();
            return StatoTaratura == TaraStatoFineMessaggio || StatoTaratura == TaraStatoEsito;
        },
        300000, 5);
    QObject::disconnect(dopoTick);
    const double fine = TempoMicrosecondi() / 1e6;
    ASSERT_TRUE(finita) << "state " << StatoTaratura;

    std::map<int, double> durata; // step -> seconds
    for (size_t i = 0; i < stati.size(); ++i) {
        const double t1 = i + 1 < stati.size() ? stati[i + 1].second : fine;
        if (const int p = Passo(stati[i].first); p >= 0)
            durata[p] += t1 - stati[i].second;
    }
    const auto [interrotte, ricevute] = ecu.conSim([](EcuSim& sim) {
        return std::pair{sim.richiesteInterrotte(), sim.richiesteRicevute()};
    });
    const QString log = QString::fromLatin1(radice.read("BIN/RxTx.TXT"));
    const int passiInInvio = int(log.count(QLatin1String(" C 2\r\n")));
    // From the traffic log: the tick's live-data reads while step 01 ran
    // (state 6 up to state 8), one at the start of each of its ticks, and
    // the longest time between two of them.
    double inizio01 = 0, fine01 = 0;
    for (const auto& [st, t] : stati) {
        if (st == TaraStatoAttesaMin && inizio01 == 0)
            inizio01 = t * 1000;
        if (st == TaraStatoAttesaRpmMax && fine01 == 0)
            fine01 = t * 1000;
    }
    int letture01 = 0;
    double ultima = 0, pausaTick = 0;
    static const QRegularExpression riga(QStringLiteral("\"(\\d+) T 4102030C4C\""));
    for (auto m = riga.globalMatch(log); m.hasNext();) {
        const double t = m.next().captured(1).toDouble();
        if (t < inizio01 || t > fine01)
            continue;
        if (letture01++ > 0)
            pausaTick = std::max(pausaTick, t - ultima);
        ultima = t;
    }
    // Each request against what its bytes take: the wire time of each at
    // the ECU's baud rate and the program's pause after each.
    const double perByteUs = 10e6 / Baud + ObjComm->AttesaByteTx_usec;
    EcuSim::RichiestaRicevuta peggiore;
    double eccesso = -std::numeric_limits<double>::infinity(), pausaMax = 0;
    for (const EcuSim::RichiestaRicevuta& r : ricevute) {
        if (r.campataUs - r.byte * perByteUs > eccesso) {
            eccesso = r.campataUs - r.byte * perByteUs;
            peggiore = r;
        }
        pausaMax = std::max(pausaMax, r.pausaMassimaUs);
    }
    for (const auto& [st, t] : stati)
        std::printf("state %d from %.0f ms\n", st, t * 1000);
    std::printf("calibration in real time: %.1f s in all; step 00 %.1f s, 01 %.1f s, 02 %.1f s, 03 %.1f s\n",
                fine - stati.front().second, durata[0], durata[1], durata[2], durata[3]);
    std::printf("step 01 in the traffic log: %d live-data reads of the tick, at most %.0f ms apart\n", letture01,
                pausaTick);
    std::printf("requests: %zu whole, %d cut; first to last byte as read: at worst %.1f ms for %d bytes, whose "
                "wire time and pauses take %.1f ms (%.1f ms allowed over them); longest silence inside one "
                "%.2f ms (%.2f ms allowed); link steps inside a send: %d\n",
                ricevute.size(), interrotte, peggiore.campataUs / 1000.0, peggiore.byte,
                peggiore.byte * perByteUs / 1000.0, TolleranzaUs / 1000.0, pausaMax / 1000.0,
                (perByteUs + TolleranzaUs) / 1000.0, passiInInvio);

    ASSERT_FALSE(ricevute.empty());
    EXPECT_EQ(interrotte, 0);
    EXPECT_LE(eccesso, TolleranzaUs) << "a request of " << peggiore.byte << " bytes took "
                                     << peggiore.campataUs / 1000.0 << " ms from its first byte to its last";
    // Measured, not assumed: the program pauses after every byte it sends.
    EXPECT_GE(pausaMax, ObjComm->AttesaByteTx_usec);
    EXPECT_LE(pausaMax, perByteUs + TolleranzaUs);
    EXPECT_EQ(passiInInvio, 0);
    // Step 01: 41 ticks of waiting (the last moves on) and 9 of averaging,
    // 12.5 s at 4 ticks a second. Every tick that overran its period and
    // lost the next adds 250 ms: a tick's two reads take most of it, so one
    // of the main scheduler's requests between them does it, and a loaded
    // 2-CPU machine was seen to lose 8. No tick is held up for longer than
    // a few periods: a request sent while another awaited its reply once
    // left that reply unread until the link's keep-alive fell due, 4 s
    // without a tick.
    EXPECT_EQ(letture01, 50);
    EXPECT_LT(pausaTick, 1000.0);
    EXPECT_GT(durata[1], 12.0);
    EXPECT_LT(durata[1], 15.5);
}

} // namespace
