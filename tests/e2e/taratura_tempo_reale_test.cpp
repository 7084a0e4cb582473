// A whole automatic calibration in real time: the real main window with its
// timers, in this process, against the simulated ECU and its running car on
// a pseudo-terminal (the car of `ecusim --car 0:1:2500:60:1200 --car-offset
// 0.6`). While the calibration tick, the main scheduler and the link pump
// share the line, every request must reach the ECU tight (no pause of more
// than 10 ms between two of its bytes, none cut), no link step may run inside
// a send (no "C 2" in the traffic log), and the steps must last what their
// tick counts say at 4 ticks a second. The run prints the figures.

#include "core/Calibration.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/Frames.h"
#include "mainwindow/PagineMain.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/Startup.h"
#include "support/FinestraEcuPty.h"

#include "util/Clock.h"
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

namespace {

using TaraturaTempoReale = FinestraEcuPty;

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
        sim.baud = 38400;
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

    // The states as they follow, with the time each began.
    // On the traffic log's clock (milliseconds of TempoMicrosecondi).
    std::vector<std::pair<int, double>> stati;
    FinestraPrincipale->Grafici->CmdCalStart->click();
    const bool finita = AttendiEventi(
        [&] {
            if (stati.empty() || stati.back().first != StatoTaratura)
                stati.emplace_back(StatoTaratura, TempoMicrosecondi() / 1e6);
            return StatoTaratura == TaraStatoFineMessaggio || StatoTaratura == TaraStatoEsito;
        },
        300000, 5);
    const double fine = TempoMicrosecondi() / 1e6;
    ASSERT_TRUE(finita) << "state " << StatoTaratura;

    std::map<int, double> durata; // step -> seconds
    for (size_t i = 0; i < stati.size(); ++i) {
        const double t1 = i + 1 < stati.size() ? stati[i + 1].second : fine;
        if (const int p = Passo(stati[i].first); p >= 0)
            durata[p] += t1 - stati[i].second;
    }
    const auto [interrotte, sparse, pausaMax, campataMax, campataBrevi] = ecu.conSim([](EcuSim& sim) {
        return std::tuple{sim.richiesteInterrotte(), sim.richiesteSparse(), sim.pausaMassimaInRichiestaUs(),
                          sim.campataMassimaUs(), sim.campataMassimaBreviUs()};
    });
    const QString log = QString::fromLatin1(radice.read("BIN/RxTx.TXT"));
    const int passiInInvio = int(log.count(QLatin1String(" C 2\r\n")));
    // From the traffic log: the tick's live-data reads while step 01 ran
    // (state 6 up to state 8), and the longest time between two of them.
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
    for (const auto& [st, t] : stati)
        std::printf("state %d from %.0f ms\n", st, t * 1000);
    std::printf("calibration in real time: %.1f s in all; step 00 %.1f s, 01 %.1f s, 02 %.1f s, 03 %.1f s\n",
                fine - stati.front().second, durata[0], durata[1], durata[2], durata[3]);
    std::printf("step 01 in the traffic log: %d live-data reads of the tick, at most %.0f ms apart\n", letture01,
                pausaTick);
    std::printf("requests: %d cut, %d with a silence over 10 ms, longest silence inside one %.2f ms; first to "
                "last byte as read: at most %.1f ms (up to 16 bytes), %.1f ms (any); link steps inside a send: "
                "%d\n",
                interrotte, sparse, pausaMax / 1000.0, campataBrevi / 1000.0, campataMax / 1000.0, passiInInvio);

    EXPECT_EQ(interrotte, 0);
    EXPECT_EQ(sparse, 0);
    EXPECT_LE(pausaMax, 10'000.0);
    EXPECT_EQ(passiInInvio, 0);
    // Step 01: 41 ticks of waiting (the last moves on) and 9 of averaging,
    // 12.5 s at 4 ticks a second. Every tick that overran its period and
    // lost the next would add 250 ms.
    EXPECT_GE(letture01, 49);
    EXPECT_GT(durata[1], 12.0);
    EXPECT_LT(durata[1], 14.5);
}

} // namespace
