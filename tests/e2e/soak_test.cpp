// Soak run: the real main window with its real timers (link pump, main
// scheduler) in this process, against the simulated ECU on a pseudo-terminal
// that spoils replies at set rates (checksums, echoes, error statuses, lost,
// late and garbage-led replies, a pulled cable that is plugged back), while a
// scripted user edits blocks 2, 3 and 5 and the model line the way the windows
// do: a value in the to-write copy and the block's countdown, or the model
// line and the correction-table countdown. The user works on one of the four
// (block 2, 3, 5, the table) at a time, in turn: a burst of edits, then it
// waits until they reached the ECU, so that every block is written all along
// the run (the scheduler serves block 3 before 5 before 2, and a user who
// edits everything at once starves block 2). Faults off at the end, the run
// settles, and then:
//   - the ECU holds exactly the last value set for every field edited;
//   - the program kept running (the event loop never stalled, traffic went on);
//   - the traffic log "BIN/RxTx.TXT" accounts for every resend: each request
//     attempt left without a good reply is one reply the ECU spoiled, and
//     every resend follows such an attempt.
//
// The window runs in this process (not the installed program) because the
// scripted user has to reach the records and countdowns the windows edit.
//
// Without SOAK_SECONDS (the suite) the run lasts until every kind of fault
// has struck once and each block has reached the ECU a few times. SOAK_SECONDS
// makes it a long run of that many seconds with faults at rates and the
// shipped link settings, in which each of blocks 2, 3, 5 and the table must
// reach the ECU at least once every 9 s on average (100 times in 900 s); the
// run prints how often each did, the longest time each went without, and how
// many replies each kind of fault spoiled. SOAK_SEED (default 1) seeds the user and the ECU's
// faults. scripts/soak.sh runs it long.

#include "core/BlocchiEcuConosciuti.h"
#include "core/Codecs.h"
#include "core/CorrectionTable.h"
#include "core/ModelLine.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "ecusim/EcuSimPty.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "mainwindow/FrmZB316.h"
#include "requests/Startup.h"
#include "support/BlocchiEcu.h"
#include "support/FinestraEcuPty.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>

namespace {

int Ambiente(const char* nome, int predefinito)
{
    bool ok = false;
    const int v = qEnvironmentVariable(nome).toInt(&ok);
    return ok && v > 0 ? v : predefinito;
}

// One field a window edits: where the value goes in the to-write copy, where
// it is read back from a decoded block, and the values the user picks from
// (whole numbers of the field's unit, so the ECU can hold them exactly).
struct Campo {
    const char* nome;
    int blocco; // 2, 3, 5 (4 stands for the correction table)
    std::function<void(double)> scrivi;
    std::function<double(const BloccoParametri2&, const BloccoParametri3&, const BloccoParametri5&)> leggi;
    int minimo, massimo;
    std::function<double()> unita;
};

std::vector<Campo> CampiModificati()
{
    auto uno = [] { return 1.0; };
    auto inj = [] { return K_Time_Inj; };
    auto timer = [] { return K_Timer_Gen; };
    auto alim = [] { return 3.0; };
    std::vector<Campo> c = {
        // Block 2: two one-byte switches, the fuel request (0 petrol, 3 gas),
        // which the fuel switch also writes, and the two four-byte work
        // counters (0 is no edit there).
        {"AbilCompRpm", 2, [](double v) { Blk2DaScrivere.AbilCompRpm = uint8_t(v); },
         [](auto& b2, auto&, auto&) { return double(b2.AbilCompRpm); }, 0, 1, uno},
        {"AbilAcqVacum", 2, [](double v) { Blk2DaScrivere.AbilAcqVacum = uint8_t(v); },
         [](auto& b2, auto&, auto&) { return double(b2.AbilAcqVacum); }, 0, 1, uno},
        {"RichiestaAlim", 2, [](double v) { Blk2DaScrivere.RichiestaAlim = uint8_t(v); },
         [](auto& b2, auto&, auto&) { return double(b2.RichiestaAlim); }, 0, 1, alim},
        {"MinutiLavoro1", 2, [](double v) { Blk2DaScrivere.MinutiLavoro1 = v; },
         [](auto& b2, auto&, auto&) { return b2.MinutiLavoro1; }, 1, 2'000'000, uno},
        {"MinutiLavoro2", 2, [](double v) { Blk2DaScrivere.MinutiLavoro2 = v; },
         [](auto& b2, auto&, auto&) { return b2.MinutiLavoro2; }, 1, 70'000, uno},
        {"SwtchTemp", 3, [](double v) { Blk3DaScrivere.SwtchTemp = v; },
         [](auto&, auto& b3, auto&) { return b3.SwtchTemp; }, 20, 70, uno},
        {"SwtchDelay", 3, [](double v) { Blk3DaScrivere.SwtchDelay = v; },
         [](auto&, auto& b3, auto&) { return b3.SwtchDelay; }, 1, 400, timer},
        {"SwtchBar", 3, [](double v) { Blk3DaScrivere.SwtchBar = v; },
         [](auto&, auto& b3, auto&) { return b3.SwtchBar; }, 300, 2000, uno},
        {"PressVolRef", 3, [](double v) { Blk3DaScrivere.PressVolRef = v; },
         [](auto&, auto& b3, auto&) { return b3.PressVolRef; }, 800, 1500, uno},
        {"MaxPowerSoh", 3, [](double v) { Blk3DaScrivere.MaxPowerSoh = v; },
         [](auto&, auto& b3, auto&) { return b3.MaxPowerSoh; }, 3000, 6500, uno},
        {"soh_Tfra_Comm", 5, [](double v) { Blk5DaScrivere.soh_Tfra_Comm = v; },
         [](auto&, auto&, auto& b5) { return b5.soh_Tfra_Comm; }, 0, 250, inj},
        {"ValuePreInj", 5, [](double v) { Blk5DaScrivere.ValuePreInj = v; },
         [](auto&, auto&, auto& b5) { return b5.ValuePreInj; }, 0, 120, inj},
        {"TemperUnderPreInj", 5, [](double v) { Blk5DaScrivere.TemperUnderPreInj = v; },
         [](auto&, auto&, auto& b5) { return b5.TemperUnderPreInj; }, -10, 30, uno},
        {"SwtchSeq", 5, [](double v) { Blk5DaScrivere.SwtchSeq = uint8_t(v); },
         [](auto&, auto&, auto& b5) { return double(b5.SwtchSeq); }, 0, 20, uno},
        {"GiriMappaturaMax", 5, [](double v) { Blk5DaScrivere.GiriMappaturaMax = int32_t(v); },
         [](auto&, auto&, auto& b5) { return double(b5.GiriMappaturaMax); }, 2500, 4000, uno},
        {"RpmLow", 5, [](double v) { Blk5DaScrivere.RpmLow = int32_t(v); },
         [](auto&, auto&, auto& b5) { return double(b5.RpmLow); }, 400, 800, uno},
    };
    for (int i = 0; i < 4; ++i)
        c.push_back({"OffsetGasInj", 3, [i](double v) { Blk3DaScrivere.OffsetGasInj[size_t(i)] = v; },
                     [i](auto&, auto& b3, auto&) { return b3.OffsetGasInj[size_t(i)]; }, -60, 60, inj});
    return c;
}

// What the traffic log says about the request attempts.
struct ContoLog {
    int tentativi = 0;     // request frames sent
    int senzaRisposta = 0; // attempts that got no good reply of their own
    int suPortaCaduta = 0; // of those: the port failed under them (a pulled cable)
    int dopoTardiva = 0;   // of the others: a late reply came in ahead of the attempt's own
    int cadute = 0;        // connections that ended with the port failing
    int rinvii = 0;        // the same frame again after such an attempt, on the same connection
    int riaperture = 0;    // the port closed and opened again
    QStringList dettagli;
};

// The link's judgement of the receive buffer, as its reply check makes it:
// complete once it holds a whole frame behind the reply header; good when
// the checksum over the whole buffer, the echoed command and the status are
// right. Bytes behind the frame belong to another reply.
enum class Giudizio { Incompleta, Buona, Cattiva };
Giudizio GiudicaRisposta(const QByteArray& r, const QByteArray& richiesta)
{
    if (r.size() < 3 || uint8_t(r[0]) != 0x42 || uint8_t(r[1]) != 0x01 || r.size() < uint8_t(r[2]) + 2)
        return Giudizio::Incompleta;
    const bool buona = richiesta.size() >= 4 && r.size() >= 5 && CalcCheckSum(r) == 0 && r[3] == richiesta[3]
                       && r[4] == 0;
    return buona ? Giudizio::Buona : Giudizio::Cattiva;
}

ContoLog ContaLog(const QByteArray& testo)
{
    ContoLog c;
    QByteArray ultima;       // frame of the last attempt on this connection
    bool buona = true;       // the last attempt got its reply
    bool aperta = false;     // an attempt is still open
    bool tardiva = false;    // a late reply arrived during the attempt, ahead of its own
    bool caduta = false;     // a port call failed on this connection
    bool giudicata = false;  // the link has checked a complete reply of the attempt
    auto chiudi = [&](const char* perche) {
        if (aperta && !buona) {
            ++c.senzaRisposta;
            if (caduta)
                ++c.suPortaCaduta;
            else if (tardiva)
                ++c.dopoTardiva;
            if (c.dettagli.size() < 40)
                c.dettagli << QStringLiteral("no reply (%1%2): %3")
                                  .arg(QLatin1String(perche),
                                       QLatin1String(caduta ? ", port failed" : tardiva ? ", late bytes" : ""),
                                       QString::fromLatin1(ultima.toHex()));
        }
        aperta = false;
    };
    for (QByteArray riga : testo.split('\n')) {
        riga = riga.trimmed();
        if (riga.size() < 2 || riga[0] != '"')
            continue;
        riga = riga.mid(1, riga.size() - 2);
        const QList<QByteArray> parti = riga.split(' ');
        if (parti.size() < 3)
            continue;
        const QByteArray tag = parti[1];
        const QByteArray dati = parti.size() > 2 ? parti.last() : QByteArray();
        if (tag == "C") {
            const int stato = dati.toInt();
            if (stato == ComChiuso || stato == ComApertura || stato == ComErrore || stato == ComFermo) {
                chiudi("closed");
                if (stato == ComApertura)
                    ++c.riaperture;
                if (caduta)
                    ++c.cadute;
                caduta = false;
                ultima.clear();
                buona = true;
            }
        } else if ((tag == "T" || tag == "D") && dati.startsWith("41")) {
            const QByteArray frame = QByteArray::fromHex(dati);
            const bool eraBuona = buona;
            chiudi("next request");
            if (frame == ultima) {
                if (!eraBuona)
                    ++c.rinvii;
                // The same request again right after its good reply is a
                // new request (the live data, the keep-alive), not a resend.
            }
            ultima = frame;
            buona = false;
            giudicata = false;
            aperta = true;
            // Bytes on the line while the request went out: the tail of a
            // reply that came after its deadline.
            tardiva = tag == "D";
            ++c.tentativi;
        } else if (tag == "H" && aperta) {
            // A failed write or port call: the attempt stays without reply,
            // and so does every later one on this connection.
            caduta = true;
        } else if (tag == "R" && aperta && !buona && !giudicata) {
            // The link checks the buffer once it is complete: a good one
            // ends the attempt, a bad one is resent.
            const QByteArray r = QByteArray::fromHex(dati);
            const Giudizio g = GiudicaRisposta(r, ultima);
            giudicata = g != Giudizio::Incompleta;
            buona = g == Giudizio::Buona;
            if (g == Giudizio::Cattiva && r.size() > uint8_t(r[2]) + 2)
                tardiva = true; // a whole reply, and the start of another behind it
        }
    }
    chiudi("end");
    return c;
}

using Soak = FinestraEcuPty;

TEST_F(Soak, EditsSurviveAFaultyLine)
{
    // SOAK_SECONDS given: a long run of that many seconds, faults at rates.
    // Not given: the suite's short run, which lasts until every kind of
    // fault has struck once and each block has reached the ECU a few times.
    const int secondi = Ambiente("SOAK_SECONDS", 0);
    const uint32_t seme = uint32_t(Ambiente("SOAK_SEED", 1));
    const bool lungo = secondi > 0;
    constexpr int scrittureBreve = 3; // writes of each block in the short run
    std::mt19937 rng(seme);

    // The short run gives the link a reply deadline of 1 s and 3 resends
    // (link settings an installer may set), so that a lost reply or a pulled
    // cable costs seconds; the long run keeps the shipped defaults.
    double scadenzaUs = 4'000'000;
    if (!lungo) {
        scadenzaUs = 1'000'000;
        radice.write("BIN/SetCom.ini", "[SetPort]\r\n38400,N,8,1\r\n[ComPort]\r\n1\r\n[UsbCom]\r\n0\r\n"
                                       "[AttesaGlobale_usec]\r\n1000000\r\n[NumReSend]\r\n3\r\n");
    }
    ecu.conSim([&](EcuSim& sim) {
        sim.baud = 38400;
        sim.ritardoRispostaUs = 2000;
        sim.ritardoTardivoUs = scadenzaUs + 500'000; // just past the link's reply deadline
        // A busy machine may hold the program up between two bytes of a
        // request; a gap short of the reply deadline does not cut it.
        sim.pausaMassimaUs = scadenzaUs / 2;
        sim.impostaSeme(seme);
        return sim.caricaFirmware(radice.path("BIN/6W4410_C.frh"));
    });
    ecu.impostaRicollegamento(800);
    ASSERT_TRUE(ecu.avvia(radice.path("BIN/COM1")));

    InstallaAvvioFinestraPrincipale();
    Main(radice.path("BIN"));
    ASSERT_NE(FinestraPrincipale, nullptr);
    ASSERT_TRUE(AttendiEventi([] { return FirmwareVerificato && !ConnessioneInCorso; }, 120'000))
        << QString::fromLatin1(radice.read("BIN/RxTx.TXT").right(3000)).toStdString();
    const int numReSend = ObjComm->NumReSend;

    // Faults on. Replies that cost no time (bad checksum, wrong echo, error
    // status) at a few percent each. Those that cost the link a reply
    // deadline (lost, late, garbage in front) and the pulled cable: at low
    // rates in a long run; the short run arms each kind once in turn, the
    // next when the last has struck.
    ecu.conSim([&](EcuSim& sim) {
        sim.azzeraConteggi();
        sim.aggiungiGuasto({TipoGuasto::CheckSum, -1, -1, 0.02});
        sim.aggiungiGuasto({TipoGuasto::Eco, -1, -1, 0.02});
        sim.aggiungiGuasto({TipoGuasto::Stato, -1, -1, 0.02, 0xFE});
        if (lungo) {
            for (TipoGuasto t : {TipoGuasto::Perso, TipoGuasto::Tardi, TipoGuasto::Spazzatura})
                sim.aggiungiGuasto({t, -1, -1, 0.002});
            sim.aggiungiGuasto({TipoGuasto::Cavo, -1, -1, 0.001});
        }
        return 0;
    });
    const TipoGuasto tipi[] = {TipoGuasto::Perso, TipoGuasto::CheckSum, TipoGuasto::Tardi, TipoGuasto::Eco,
                               TipoGuasto::Cavo, TipoGuasto::Stato, TipoGuasto::Spazzatura};
    size_t armato = 0; // short run: the kind armed last (all struck at the end)
    bool inAttesaDelColpo = false;
    auto armaGuasti = [&] {
        if (lungo || armato >= std::size(tipi))
            return;
        const TipoGuasto t = tipi[armato];
        ecu.conSim([&](EcuSim& sim) {
            if (!inAttesaDelColpo) {
                sim.aggiungiGuasto({t, -1, 1, 1.0});
                inAttesaDelColpo = true;
            } else if (sim.risposteGuaste(t) > 0) {
                inAttesaDelColpo = false;
                ++armato;
            }
            return 0;
        });
    };

    // Writes of each block (4 the table) that reached the ECU so far.
    auto scritture = [&] {
        return ecu.conSim([](EcuSim& sim) {
            return std::map<int, int>{{2, sim.richieste(CMD_WRT_MEM2)},
                                      {3, sim.richieste(CMD_WRT_MEM3)},
                                      {5, sim.richieste(CMD_WRT_MEM5)},
                                      {4, sim.scrittureTabella()}};
        });
    };
    auto bastaCosi = [&] {
        if (armato < std::size(tipi))
            return false;
        for (const auto& [blocco, n] : scritture())
            if (n < scrittureBreve)
                return false;
        return true;
    };

    // The scripted user: one edit every 20 to 150 ms, also while requests
    // wait in the event loop (as a window's handler would run then), in
    // bursts of 1 to 8 edits of one block (or of the model line); after a
    // burst it waits until that block's edits are out, then takes the next.
    const std::vector<Campo> campi = CampiModificati();
    auto bloccoInAttesa = [](int blocco) {
        return blocco == 4 ? RitardoScritturaTabCorr > 0 : ModificaBloccoInSospeso(blocco);
    };
    const int giro[4] = {2, 3, 5, 4};
    int turno = 0, raffica = 0;
    std::map<int, double> ultimo; // field index -> last value set
    TipoLineaMod lineaAttesa = LineaMod;
    bool lineaModificata = false;
    int modifiche = 0;
    int colpiInAttesa = 0; // user actions while a request waited for its reply
    QElapsedTimer orologio;
    orologio.start();
    qint64 ultimoColpo = 0, pausaMassima = 0;
    QTimer utente;
    utente.setSingleShot(true);
    QObject::connect(&utente, &QTimer::timeout, [&] {
        const qint64 ora = orologio.elapsed();
        pausaMassima = std::max(pausaMassima, ora - ultimoColpo);
        ultimoColpo = ora;
        if (RichiestaInVolo() != 0)
            ++colpiInAttesa;
        armaGuasti();
        utente.start(std::uniform_int_distribution<int>(20, 150)(rng));
        const int blocco = giro[turno % 4];
        if (raffica == 0) {
            if (!bloccoInAttesa(blocco)) {
                ++turno;
                raffica = std::uniform_int_distribution<int>(1, 8)(rng);
            }
            return;
        }
        --raffica;
        std::vector<int> delBlocco;
        for (int i = 0; i < int(campi.size()); ++i)
            if (campi[size_t(i)].blocco == blocco)
                delBlocco.push_back(i);
        const int k = delBlocco.empty()
                          ? int(campi.size())
                          : delBlocco[size_t(std::uniform_int_distribution<int>(0, int(delBlocco.size()) - 1)(rng))];
        if (k < int(campi.size())) {
            const Campo& c = campi[size_t(k)];
            const double v = std::uniform_int_distribution<int>(c.minimo, c.massimo)(rng) * c.unita();
            c.scrivi(v);
            ultimo[k] = v;
            (c.blocco == 2 ? RitardoScritturaBlk2 : c.blocco == 3 ? RitardoScritturaBlk3 : RitardoScritturaBlk5) = 1.0;
        } else {
            // The model page: a shift of one point, or of the whole line.
            const int punto = std::uniform_int_distribution<int>(0, NumPuntiAttivi)(rng);
            const float passi = float(std::uniform_int_distribution<int>(-8, 8)(rng));
            if (punto == NumPuntiAttivi)
                lineaAttesa.Offset = passi * PassoTempoGas;
            else
                lineaAttesa.DeltaY[size_t(punto)] = passi * PassoTempoGas;
            LineaMod.Offset = lineaAttesa.Offset;
            LineaMod.DeltaY = lineaAttesa.DeltaY;
            CalcolaLineaMod();
            lineaAttesa = LineaMod;
            lineaModificata = true;
            RitardoScritturaTabCorr = 2.0;
        }
        ++modifiche;
    });
    // The longest time each block (4 the table) went without a write
    // reaching the ECU, sampled every 50 ms from the start of the edits.
    std::map<int, qint64> ultimaScrittura, vuotoMassimo;
    std::map<int, int> scritteViste;
    auto sondaScritture = [&] {
        const qint64 ora = orologio.elapsed();
        for (const auto& [blocco, n] : scritture()) {
            vuotoMassimo[blocco] = std::max(vuotoMassimo[blocco], ora - ultimaScrittura[blocco]);
            if (n != scritteViste[blocco]) {
                scritteViste[blocco] = n;
                ultimaScrittura[blocco] = ora;
            }
        }
    };
    scritteViste = scritture();
    QTimer sonda;
    QObject::connect(&sonda, &QTimer::timeout, sondaScritture);
    sonda.start(50);
    ultimoColpo = orologio.elapsed();
    utente.start(10);
    if (lungo) {
        AttendiEventi([] { return RichiestaUscita; }, secondi * 1000);
    } else {
        // The bound only keeps a broken program from hanging the suite.
        EXPECT_TRUE(AttendiEventi([&] { return RichiestaUscita || bastaCosi(); }, 240'000))
            << "faults struck: " << armato << " of " << std::size(tipi);
    }
    utente.stop();
    sonda.stop();
    sondaScritture();
    EXPECT_FALSE(RichiestaUscita);
    // The user's actions ran while requests waited for their replies: the
    // waits keep the event loop going.
    EXPECT_GT(colpiInAttesa, 0) << "the event loop stalled";

    // Faults off, cable in, and let the pending edits go out.
    std::map<TipoGuasto, int> perTipo;
    const std::map<int, int> scritte = scritture(); // while the user edited
    int interrotte = 0;
    const int guasti = ecu.conSim([&](EcuSim& sim) {
        sim.azzeraGuasti();
        for (int t = 0; t <= int(TipoGuasto::Cavo); ++t)
            perTipo[TipoGuasto(t)] = sim.risposteGuaste(TipoGuasto(t));
        interrotte = sim.richiesteInterrotte();
        return sim.risposteGuaste();
    });
    const int tardive = perTipo[TipoGuasto::Tardi], staccato = perTipo[TipoGuasto::Cavo];
    std::printf("soak: writes that reached the ECU: block 2 %d, block 3 %d, block 5 %d, correction table %d\n",
                scritte.at(2), scritte.at(3), scritte.at(5), scritte.at(4));
    std::printf("soak: longest time without a write reaching the ECU: block 2 %.1f s, block 3 %.1f s, block 5 %.1f s, "
                "correction table %.1f s\n",
                vuotoMassimo[2] / 1000.0, vuotoMassimo[3] / 1000.0, vuotoMassimo[5] / 1000.0,
                vuotoMassimo[4] / 1000.0);
    std::printf("soak: spoiled replies by kind: bad checksum %d, wrong echo %d, error status %d, lost %d, late %d, "
                "garbage first %d, cable pulled %d\n",
                perTipo[TipoGuasto::CheckSum], perTipo[TipoGuasto::Eco], perTipo[TipoGuasto::Stato],
                perTipo[TipoGuasto::Perso], perTipo[TipoGuasto::Tardi], perTipo[TipoGuasto::Spazzatura],
                perTipo[TipoGuasto::Cavo]);
    // A long run writes each block 100 times in 900 s (once every 9 s on
    // average; a write delayed by a late reply makes a longer gap, which is
    // printed above, not checked); a short one has seen every kind of fault.
    for (const auto& [blocco, n] : scritte)
        EXPECT_GE(n, lungo ? secondi / 9 : scrittureBreve)
            << (blocco == 4 ? std::string("the correction table") : "block " + std::to_string(blocco));
    for (const auto& [tipo, n] : perTipo)
        EXPECT_TRUE(lungo || n >= 1) << "fault kind " << int(tipo) << " never struck";
    if (!ecu.collegato()) {
        ASSERT_TRUE(ecu.collegaCavo());
    }
    auto inAttesa = [] {
        return RitardoScritturaBlk2 > 0 || RitardoScritturaBlk3 > 0 || RitardoScritturaBlk5 > 0
               || RitardoScritturaTabCorr > 0 || RichiestaScritturaBlk2 || RichiestaScritturaBlk3
               || RichiestaScritturaBlk5 || !(Blk2DaScrivere == DaScrivereVuoto2())
               || !(Blk3DaScrivere == DaScrivereVuoto3()) || !(Blk5DaScrivere == DaScrivereVuoto5())
               || !FirmwareVerificato || ConnessioneInCorso;
    };
    EXPECT_TRUE(AttendiEventi([&] { return !inAttesa(); }, 120'000)) << "edits still pending at the end";
    // One more round of block reads on a quiet line, so that the log ends
    // with every attempt settled: nothing left on the ECU's side of the line
    // and the link idle after its reply.
    const int letture = ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_READ_MEM3); });
    EXPECT_TRUE(AttendiEventi(
        [&] {
            return ecu.conSim([&](EcuSim& sim) {
                       return sim.richieste(CMD_READ_MEM3) > letture && std::isinf(sim.prossimaScadenzaUs());
                   })
                   && ObjComm->ComState == ComPronto;
        },
        120'000));

    // Everything the user set last is what the ECU holds.
    const auto [p2, p3, p5, tabella] = ecu.conSim([](EcuSim& sim) {
        return std::make_tuple(sim.blocco2, sim.blocco3, sim.blocco5, sim.tabellaCorrezione);
    });
    const BloccoParametri2 b2 = Blocco2DellEcu(p2);
    const BloccoParametri3 b3 = Blocco3DellEcu(p3);
    const BloccoParametri5 b5 = Blocco5DellEcu(p5);
    EXPECT_GE(ultimo.size(), campi.size() / 2);
    for (const auto& [k, v] : ultimo) {
        const Campo& c = campi[size_t(k)];
        EXPECT_EQ(c.leggi(b2, b3, b5), v) << c.nome << " (field " << k << ")";
    }
    if (lineaModificata) {
        const auto attesa = TabellaDellaLinea(lineaAttesa);
        for (int i = 0; i < NumVociTabCorr; ++i)
            EXPECT_EQ(tabella[size_t(i)], attesa[size_t(i)]) << "correction table entry " << i;
    }

    // The log accounts for every resend.
    ChiudiLogRxTx();
    const QByteArray log = radice.read("BIN/RxTx.TXT");
    // Kept beside the test for a look after the run.
    QFile copia(QStringLiteral("soak_RxTx.TXT"));
    if (copia.open(QIODevice::WriteOnly))
        copia.write(log);
    const ContoLog conto = ContaLog(log);
    const std::string dettagli = conto.dettagli.join('\n').toStdString();
    EXPECT_GT(guasti, 0);
    // A pulled cable fails the port under the link: the connection is lost
    // (and no other is). The request it struck is given up at the failed
    // call, or at the latest when its resends run out: one attempt, at most
    // the NumReSend + 1 sends a request gets.
    EXPECT_EQ(conto.cadute, staccato) << dettagli;
    EXPECT_GE(conto.suPortaCaduta, staccato) << dettagli;
    EXPECT_LE(conto.suPortaCaduta, staccato * (numReSend + 1)) << dettagli;
    // Every other reply the ECU spoiled left its attempt without a reply,
    // and every other attempt left without its reply is one the ECU spoiled
    // or one that a late reply pushed aside: the late reply comes in during
    // the resend, the resend's own answer right behind it, and the next
    // request meets those bytes (at most two attempts per late reply). A late
    // reply may also stand in for the resend's own answer, which then costs
    // nothing even when the ECU spoiled it (at most one per late reply).
    const int altre = conto.senzaRisposta - conto.suPortaCaduta;
    EXPECT_GE(altre, guasti - staccato - tardive) << dettagli;
    EXPECT_LE(altre, guasti - staccato + 2 * tardive) << dettagli;
    // Each of them is resent, except where the resends ran out or the port went.
    EXPECT_LE(conto.rinvii, conto.senzaRisposta);
    EXPECT_GE(conto.rinvii, conto.senzaRisposta - conto.riaperture);
    RecordProperty("edits", modifiche);
    RecordProperty("spoiled_replies", guasti);
    RecordProperty("resends", conto.rinvii);
    std::printf("soak: %d s, %d edits, %d request attempts, %d replies spoiled (%d late, %d pulls), %d attempts "
                "without reply (%d on a failed port, %d after a late reply), %d resends, %d reopenings, %d requests "
                "cut short, longest pause of the user %lld ms\n",
                int(orologio.elapsed() / 1000), modifiche, conto.tentativi, guasti, tardive, staccato,
                conto.senzaRisposta, conto.suPortaCaduta, conto.dopoTardiva, conto.rinvii, conto.riaperture,
                interrotte, pausaMassima);
    EXPECT_TRUE(caselle.boxes.empty()) << caselle.boxes.front().text.toStdString();
}

} // namespace
