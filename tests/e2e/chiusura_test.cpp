// The close and the edits on their way: the real main window with its real
// timers, in this process, against the simulated ECU on a pseudo-terminal.
// An edit is made the way the windows make it (a field of a to-write copy
// and its block's countdown, or the model line and the correction table's
// countdown) and the program is closed at once, before the scheduler's slots
// could send it: by the close box, the File menu's Esc, SIGTERM, SIGINT or
// SIGHUP. The ECU must hold the edit, the port's lock file must be gone, and
// the program's next start must read it back; an edit the ECU does not take
// is named; a close with nothing to write sends nothing.

#include "core/ConfigFiles.h"
#include "core/CorrectionTable.h"
#include "core/ModelLine.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/PortDriver.h"
#include "link/SendWait.h"
#include "link/TrafficLog.h"
#include "mainwindow/ContaAttese.h"
#include "mainwindow/DidascalieCampi.h"
#include "mainwindow/LogicaPrincipale.h"
#include "mainwindow/PagineMain.h"
#include "mapmodel/CopieTaratura.h"
#include "mapmodel/LogicaTaratura.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/ScritturaInChiusura.h"
#include "requests/Startup.h"
#include "service/CopieAggiornamento.h"
#include "service/DialoghiFile.h"
#include "service/FrmSetExpert.h"
#include "service/TestiPropri.h"
#include "support/BlocchiEcu.h"
#include "support/ExpertSbloccato.h"
#include "support/FinestraEcuPty.h"
#include "util/MessageService.h"
#include "util/SegnaliFine.h"

#include <QAction>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

namespace {

enum class Via { BoxChiusura, MenuEsc, Sigterm, Sigint, Sighup };

const char* Nome(Via v)
{
    switch (v) {
    case Via::BoxChiusura: return "close box";
    case Via::MenuEsc: return "File > Esc";
    case Via::Sigterm: return "SIGTERM";
    case Via::Sigint: return "SIGINT";
    default: return "SIGHUP";
    }
}

bool DaSegnale(Via v) { return v == Via::Sigterm || v == Via::Sigint || v == Via::Sighup; }

// The table as the ECU stores it: signed 16-bit words.
std::vector<int16_t> Parole(const TabellaCorrezione& t)
{
    QByteArray b;
    for (int s = 0; s < NumVociTabCorr; s += NumVociBloccoTabCorr)
        b += CodificaBloccoTabCorr(t, s);
    std::vector<int16_t> out;
    for (int i = 0; i + 1 < b.size(); i += 2)
        out.push_back(int16_t(uint8_t(b[i]) | (uint8_t(b[i + 1]) << 8)));
    return out;
}

struct Chiusura : FinestraEcuPty {
    // The running car that the calibration tests calibrate.
    static void AccendiAutoDaTarare(EcuSim& sim)
    {
        AutoSim a;
        EXPECT_TRUE(ParseCopioneAuto(QStringLiteral("0:1:2500:60:1200"), a.copione));
        a.offsetMs = 0.6;
        sim.accendiAuto(a);
    }

    void SetUp() override
    {
        FinestraEcuPty::SetUp();
        // The fixed port, with the shipped reply wait and resends.
        radice.write("BIN/SetCom.ini", "[SetPort]\r\n38400,N,8,1\r\n[ComPort]\r\n1\r\n[UsbCom]\r\n0\r\n");
        ecu.conSim([&](EcuSim& sim) {
            sim.baud = 38400;
            sim.ritardoRispostaUs = 2000;
            return sim.caricaFirmware(radice.path("BIN/6W4410_C.frh"));
        });
        ASSERT_TRUE(ecu.avvia(radice.path("BIN/COM1")));
    }

    // Starts the program and waits for the first reads of the connection.
    void avvia()
    {
        RichiestaUscita = false;
        FirmwareVerificato = false;
        ImpostaSenzaDomande(false);
        InstallaAvvioFinestraPrincipale();
        Main(radice.path("BIN"));
        ASSERT_NE(FinestraPrincipale, nullptr);
        ASSERT_TRUE(AttendiEventi([] { return FirmwareVerificato && !ConnessioneInCorso; }, 60'000))
            << QString::fromLatin1(radice.read("BIN/RxTx.TXT").right(3000)).toStdString();
    }

    // Closes the program that way and waits until the window has gone;
    // the time the close took, in ms. quando: the close comes from a probe
    // that runs every millisecond, also inside the program's waits, once it
    // gives true (at once without it).
    qint64 chiudi(Via v, const std::function<bool()>& quando = {})
    {
        QPointer<FrmZB316> w = FinestraPrincipale;
        // The port's lock file, which the program holds while it runs (on
        // the terminal the cable leads to as the close comes).
        QString blocco;
        // A signal is taken at the event loop's next turn, as the program does.
        const SegnaliFine segnali([this] {
            inviateAllaChiusura = inviate();
            if (FinestraPrincipale)
                FinestraPrincipale->FineSenzaDomande();
        });
        QElapsedTimer t;
        const auto chiusura = [&] {
            blocco = FileBloccoPorta(QFileInfo(radice.path("BIN/COM1")).canonicalFilePath());
            EXPECT_TRUE(blocco.isEmpty() || QFileInfo::exists(blocco));
            t.start();
            inviateAllaChiusura = inviate();
            switch (v) {
            case Via::BoxChiusura: w->close(); break;
            case Via::MenuEsc: w->MnuFileEsc->trigger(); break;
            case Via::Sigterm: ::raise(SIGTERM); break;
            case Via::Sigint: ::raise(SIGINT); break;
            case Via::Sighup: ::raise(SIGHUP); break;
            }
        };
        QTimer sonda;
        if (quando) {
            QObject::connect(&sonda, &QTimer::timeout, [&] {
                if (sonda.isActive() && w && quando()) {
                    sonda.stop();
                    chiusura();
                }
            });
            sonda.start(1);
            EXPECT_TRUE(AttendiEventi([&] { return !sonda.isActive(); }, 60'000)) << Nome(v);
        } else {
            chiusura();
        }
        EXPECT_TRUE(AttendiEventi([&] { return !w || w->Scaricata(); }, 60'000)) << Nome(v);
        const qint64 ms = t.elapsed();
        AttendiEventi([&] { return w.isNull(); }, 2000);
        EXPECT_EQ(ObjComm, nullptr); // the port closed with the link object
        EXPECT_FALSE(!blocco.isEmpty() && QFileInfo::exists(blocco)) << blocco.toStdString();
        EXPECT_FALSE(LogRxTxAperto());
        return ms;
    }

    // Request frames the program had sent as the close began.
    int inviateAllaChiusura = 0;

    // Request frames the program has sent so far, as its traffic log has them.
    int inviate() const
    {
        int n = 0;
        for (const QByteArray& r : radice.read("BIN/RxTx.TXT").split('\n'))
            n += r.contains(" T ") ? 1 : 0;
        return n;
    }
};

TEST_F(Chiusura, EditsMadeJustBeforeTheCloseReachTheEcuAndAreReadBackAtTheNextStart)
{
    for (Via via : {Via::BoxChiusura, Via::MenuEsc, Via::Sigterm, Via::Sigint, Via::Sighup}) {
        SCOPED_TRACE(Nome(via));
        avvia();
        // Values the ECU does not hold yet.
        const double temperatura = Blk3.SwtchTemp == 40 ? 41 : 40;
        const double preIniezione = Blk5.TemperUnderPreInj == 12 ? 13 : 12;
        const uint8_t compensazione = Blk2.AbilCompRpm ? 0 : 1;
        TipoLineaMod linea = LineaMod;
        linea.Offset += 3 * PassoTempoGas;
        TabellaCorrezione tabella = TabCorrezione;
        CalcolaCorrezione(tabella, linea);
        const std::vector<int16_t> attesa = Parole(tabella);
        ASSERT_NE(attesa, Parole(TabCorrezioneEcu));
        ecu.conSim([](EcuSim& sim) {
            sim.azzeraConteggi();
            return 0;
        });

        // The edits, as the configuration page, the Expert page and the model
        // editor make them, and at once the close.
        Blk3DaScrivere.SwtchTemp = temperatura;
        RitardoScritturaBlk3 = 1.0;
        Blk5DaScrivere.TemperUnderPreInj = preIniezione;
        RitardoScritturaBlk5 = 1.0;
        Blk2DaScrivere.AbilCompRpm = compensazione;
        RitardoScritturaBlk2 = 1.0;
        LineaMod = linea;
        RitardoScritturaTabCorr = 2.0;
        chiudi(via);
        EXPECT_TRUE(caselle.boxes.empty()) << caselle.boxes.front().text.toStdString();

        // The ECU holds them, written in the scheduler's order.
        const auto [p2, p3, p5, tab, storico] = ecu.conSim([](EcuSim& sim) {
            return std::make_tuple(sim.blocco2, sim.blocco3, sim.blocco5, sim.tabellaCorrezione, sim.storico());
        });
        EXPECT_EQ(Blocco3DellEcu(p3).SwtchTemp, temperatura);
        EXPECT_EQ(Blocco5DellEcu(p5).TemperUnderPreInj, preIniezione);
        EXPECT_EQ(Blocco2DellEcu(p2).AbilCompRpm, compensazione);
        EXPECT_EQ(std::vector<int16_t>(tab.begin(), tab.end()), attesa);
        std::vector<int> scritture;
        for (const QByteArray& f : storico) {
            const int cmd = uint8_t(f[3]);
            if ((cmd == CMD_WRT_MEM3 || cmd == CMD_WRT_MEM5 || cmd == CMD_WRT_MEM2 || cmd == CMD_WRT_TBL_COR)
                && (scritture.empty() || scritture.back() != cmd))
                scritture.push_back(cmd);
        }
        // (A signal is taken at the event loop's next turn, where a tick of
        // the scheduler may have sent one of them already.)
        if (!DaSegnale(via)) {
            EXPECT_EQ(scritture, (std::vector<int>{CMD_WRT_MEM3, CMD_WRT_MEM5, CMD_WRT_MEM2, CMD_WRT_TBL_COR}));
        }

        // The next start reads them back.
        avvia();
        EXPECT_EQ(Blk3.SwtchTemp, temperatura);
        EXPECT_EQ(Blk5.TemperUnderPreInj, preIniezione);
        EXPECT_EQ(Blk2.AbilCompRpm, compensazione);
        EXPECT_EQ(Parole(TabCorrezioneEcu), attesa);
        RichiestaUscita = true; // ends this run as its next tick does
        AttendiEventi([] { return !FinestraPrincipale; }, 10'000);
        caselle.boxes.clear();
    }
}

// The link sends a keep-alive of its own every few seconds, between the
// program's requests; a close that begins while it is on the wire (likelier
// on a loaded machine) waits for its reply and writes everything, instead of
// finding the link busy and writing nothing.
TEST_F(Chiusura, ACloseThatMeetsTheLinksKeepAliveOnTheWireWaitsForItAndWrites)
{
    for (Via via : {Via::BoxChiusura, Via::MenuEsc, Via::Sighup}) {
        SCOPED_TRACE(Nome(via));
        avvia();
        ASSERT_TRUE(AttendiEventi([] { return ScrittureInSospeso(ObjComm) == 0; }, 30'000));
        const double temperatura = Blk3.SwtchTemp == 40 ? 41 : 40;
        TipoLineaMod linea = LineaMod;
        linea.Offset += 3 * PassoTempoGas;
        TabellaCorrezione attesa = TabCorrezione;
        CalcolaCorrezione(attesa, linea);
        // The next one's reply comes late: time for the close to begin
        // meanwhile.
        ecu.conSim([](EcuSim& sim) {
            sim.ritardoTardivoUs = 300'000;
            sim.aggiungiGuasto({TipoGuasto::Tardi, CMD_GET_ECO, 1, 1.0});
            return 0;
        });
        // The edits, and at once the close, while the keep-alive is out and
        // no request of the program's waits.
        if (DaSegnale(via))
            testing::internal::CaptureStderr();
        chiudi(via, [&] {
            const bool eco = ObjComm && RichiestaInVolo() == 0 && ObjComm->ComState == ComAttesaRisposta
                && ObjComm->OutBuffer == MsgEco() && NessunaAttesaAperta();
            if (eco) {
                Blk3DaScrivere.SwtchTemp = temperatura;
                RitardoScritturaBlk3 = 1.0;
                LineaMod = linea;
                RitardoScritturaTabCorr = 2.0;
            }
            return eco;
        });
        const QString errori = DaSegnale(via) ? QString::fromStdString(testing::internal::GetCapturedStderr()) : "";
        EXPECT_TRUE(errori.isEmpty()) << errori.toStdString();
        EXPECT_TRUE(caselle.boxes.empty()) << caselle.boxes.front().text.toStdString();
        const auto [p3, tab] = ecu.conSim([](EcuSim& sim) {
            sim.azzeraGuasti();
            return std::pair(sim.blocco3, sim.tabellaCorrezione);
        });
        EXPECT_EQ(Blocco3DellEcu(p3).SwtchTemp, temperatura);
        EXPECT_EQ(std::vector<int16_t>(tab.begin(), tab.end()), Parole(attesa));
        caselle.boxes.clear();
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = RitardoScritturaTabCorr = 0;
        RichiestaScritturaBlk3 = false;
    }
}

// A write already on the wire when the close box is clicked has its reply
// waited for: the traffic log ends with it, and nothing is lost.
TEST_F(Chiusura, AWriteOnTheWireHasItsReplyAwaited)
{
    avvia();
    const double temperatura = Blk3.SwtchTemp == 40 ? 41 : 40;
    ecu.conSim([](EcuSim& sim) {
        sim.ritardoRispostaUs = 300'000; // time to click while the ECU works
        sim.azzeraConteggi();
        return 0;
    });
    Blk3DaScrivere.SwtchTemp = temperatura;
    RitardoScritturaBlk3 = 1.0;
    // The click comes while the program waits for the write's reply, as a
    // user's click is handled inside that wait.
    QPointer<FrmZB316> w = FinestraPrincipale;
    bool cliccato = false;
    QTimer sonda;
    QObject::connect(&sonda, &QTimer::timeout, [&] {
        if (!cliccato && w && ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_WRT_MEM3); }) > 0) {
            cliccato = true;
            w->close();
        }
    });
    sonda.start(1);
    ASSERT_TRUE(AttendiEventi([&] { return !w || w->Scaricata(); }, 30'000));
    EXPECT_TRUE(cliccato);
    EXPECT_TRUE(caselle.boxes.empty());
    const QList<QByteArray> log = radice.read("BIN/RxTx.TXT").split('\n');
    int scrittura = -1;
    for (int i = 0; i < log.size(); ++i)
        if (log[i].contains("\"CMD_WRT_MEM3\""))
            scrittura = i;
    ASSERT_GE(scrittura, 0);
    bool risposta = false;
    for (int i = scrittura + 1; i < log.size() && !risposta; ++i)
        risposta = QString::fromLatin1(log[i]).contains(QRegularExpression(QStringLiteral(" R 4201[0-9A-F]{2}1100")));
    EXPECT_TRUE(risposta) << log.mid(scrittura).join('\n').toStdString();
    EXPECT_EQ(Blocco3DellEcu(ecu.conSim([](EcuSim& sim) { return sim.blocco3; })).SwtchTemp, temperatura);
}

// With the ECU silent the close ends within its bound and names what the ECU
// did not take: in a box after the close box, on standard error and in the
// traffic log after a signal.
TEST_F(Chiusura, ASilentEcuEndsTheCloseWithinItsBoundAndTheEditIsNamed)
{
    for (Via via : {Via::BoxChiusura, Via::Sigterm}) {
        SCOPED_TRACE(Nome(via));
        avvia();
        ecu.conSim([](EcuSim& sim) {
            sim.aggiungiGuasto({TipoGuasto::Perso, -1, -1, 1.0});
            return 0;
        });
        Blk3DaScrivere.SwtchTemp = Blk3.SwtchTemp == 40 ? 41 : 40;
        RitardoScritturaBlk3 = 1.0;
        const QString nome = TestoPropri(TestoProprio::ChiusuraBlocco3);
        if (DaSegnale(via))
            testing::internal::CaptureStderr();
        const qint64 ms = chiudi(via);
        const QString errori = DaSegnale(via) ? QString::fromStdString(testing::internal::GetCapturedStderr()) : "";
        // The bound of the writes, and what the rest of the close takes on a
        // loaded machine.
        EXPECT_LE(ms, ScritturaInChiusura::DurataMassimaUs / 1000 + 3000);
        if (DaSegnale(via)) {
            EXPECT_TRUE(caselle.boxes.empty());
            EXPECT_TRUE(errori.contains(nome)) << errori.toStdString();
            const QString log = QString::fromLatin1(radice.read("BIN/RxTx.TXT"));
            EXPECT_TRUE(log.contains(QStringLiteral(" CLOSE ") + TestoPropri(TestoProprio::ChiusuraNonScritte).arg(nome)))
                << log.right(2000).toStdString();
        } else {
            ASSERT_EQ(caselle.boxes.size(), 1u);
            EXPECT_EQ(caselle.boxes[0].text, TestoPropri(TestoProprio::ChiusuraNonScritte).arg(nome));
            EXPECT_EQ(caselle.boxes[0].buttons, MsgButtons::Ok);
        }
        caselle.boxes.clear();
        ecu.conSim([](EcuSim& sim) {
            sim.azzeraGuasti();
            return 0;
        });
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = 0;
        RichiestaScritturaBlk3 = false;
    }
}

// What a text with one argument says before it.
QString InizioTesto(TestoProprio t) { return TestoPropri(t).section(QStringLiteral("%1"), 0, 0); }

// Every text the program used to name something: boxes, standard error and
// its traffic log.
struct Nomi {
    QString testo;
    bool contiene(TestoProprio t) const { return testo.contains(TestoPropri(t)); }
};

// A table edit and a block edit pending as the cable goes to another ECU (or
// back to the same one), the program closed during the first reads of the
// new connection or just after them. Nothing of them reaches another ECU,
// and they are named as made for the ECU before; a close during the first
// reads of the same ECU waits for them and writes the edits.
TEST_F(Chiusura, EditsPendingAcrossASwapGoOnlyIntoTheEcuTheyWereMadeFor)
{
    struct Caso {
        Via via;
        bool altraEcu;
        bool durante; // during the first reads, else just after them
    };
    const Caso casi[] = {
        {Via::BoxChiusura, true, true},
        {Via::Sigterm, true, false},
        {Via::MenuEsc, false, true},
        {Via::Sigint, false, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::string(Nome(c.via)) + (c.altraEcu ? ", another ECU" : ", the same ECU")
                     + (c.durante ? ", during its first reads" : ", after them"));
        avvia();
        // (Plain names, not a structured binding: the lambdas below capture them.)
        const auto prima = ecu.conSim([](EcuSim& sim) { return std::pair(sim.blocco3, sim.tabellaCorrezione); });
        const auto& blocco3 = prima.first;
        const auto& tabella = prima.second;
        const double temperatura = Blk3.SwtchTemp + 3;
        TipoLineaMod linea = LineaMod;
        linea.Offset += 3 * PassoTempoGas;
        TabellaCorrezione attesa = TabCorrezione;
        CalcolaCorrezione(attesa, linea);
        const QString didascalia = DidascaliaCampo(3, QStringLiteral("SwtchTemp"));

        // The cable pulled, the edits made as the pages make them, then the
        // cable into the other car, whose replies come slowly.
        ecu.staccaCavo();
        Blk3DaScrivere.SwtchTemp = temperatura;
        RitardoScritturaBlk3 = 1.0;
        LineaMod = linea;
        RitardoScritturaTabCorr = 2.0;
        ecu.conSim([&](EcuSim& sim) {
            if (c.altraEcu) {
                sim.blocco3[1] = 6; // cylinders
                sim.blocco3[2] = char(uint8_t(sim.blocco3[2]) + 7);
                sim.tabellaCorrezione[100] = int16_t(sim.tabellaCorrezione[100] + 13);
            }
            sim.ritardoRispostaUs = 20'000;
            sim.azzeraConteggi();
            return 0;
        });
        const auto [altro3, altraTabella] = ecu.conSim([](EcuSim& sim) {
            return std::pair(sim.blocco3, sim.tabellaCorrezione);
        });
        ASSERT_TRUE(AttendiEventi([] { return ConnessioneInCorso; }, 10'000));
        ASSERT_TRUE(ecu.collegaCavo());
        if (c.durante) {
            // Just after the ECU's four table chunks were read.
            ASSERT_TRUE(AttendiEventi(
                [this] { return ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_READ_TBL_COR); }) >= 4; },
                30'000, 1));
            ASSERT_TRUE(ConnessioneInCorso);
        } else {
            ASSERT_TRUE(AttendiEventi([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30'000, 1));
        }
        if (DaSegnale(c.via))
            testing::internal::CaptureStderr();
        chiudi(c.via);
        Nomi nomi;
        if (DaSegnale(c.via))
            nomi.testo = QString::fromStdString(testing::internal::GetCapturedStderr());
        for (const auto& box : caselle.boxes)
            nomi.testo += box.text;
        for (const QByteArray& riga : radice.read("BIN/RxTx.TXT").split('\n'))
            if (riga.contains(" CLOSE ") || riga.contains(" DROPPED "))
                nomi.testo += QString::fromLatin1(riga);

        const auto [scritture, p3, tab] = ecu.conSim([](EcuSim& sim) {
            return std::tuple(sim.richieste(CMD_WRT_MEM3) + sim.richieste(CMD_WRT_TBL_COR), sim.blocco3,
                              sim.tabellaCorrezione);
        });
        if (c.altraEcu) {
            // (After the first reads the program may correct another ECU's
            // settings for its cylinder count: that write is its own.)
            if (c.durante) {
                EXPECT_EQ(scritture, 0);
            }
            EXPECT_EQ(Blocco3DellEcu(p3).SwtchTemp, Blocco3DellEcu(altro3).SwtchTemp);
            EXPECT_EQ(tab, altraTabella);
            EXPECT_TRUE(nomi.contiene(TestoProprio::ChiusuraBlocco3)) << nomi.testo.toStdString();
            EXPECT_TRUE(nomi.contiene(TestoProprio::ChiusuraTabella)) << nomi.testo.toStdString();
            // Held back on purpose, not left unconfirmed by the ECU; the
            // setting named by its caption on the page.
            EXPECT_FALSE(nomi.testo.contains(InizioTesto(TestoProprio::ChiusuraNonScritte))) << nomi.testo.toStdString();
            EXPECT_FALSE(didascalia.isEmpty());
            EXPECT_TRUE(nomi.testo.contains(TestoPropri(TestoProprio::ChiusuraBlocco3) + ": " + didascalia))
                << nomi.testo.toStdString();
        } else {
            // The same ECU: a close during its first reads waits for them,
            // then writes.
            EXPECT_EQ(Blocco3DellEcu(p3).SwtchTemp, temperatura);
            EXPECT_EQ(std::vector<int16_t>(tab.begin(), tab.end()), Parole(attesa));
            EXPECT_TRUE(caselle.boxes.empty()) << caselle.boxes.front().text.toStdString();
        }
        caselle.boxes.clear();
        ecu.conSim([&](EcuSim& sim) {
            sim.blocco3 = blocco3;
            sim.tabellaCorrezione = tabella;
            sim.ritardoRispostaUs = 2000;
            return 0;
        });
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = RitardoScritturaTabCorr = 0;
        RichiestaScritturaBlk3 = false;
    }
}

// A write that the cable cut short: the ECU took the first table chunk (or
// the block) and the cable dropped before its reply. Plugged back into the
// same ECU, or into another, and the program closed right after the
// reconnection's table reads, while its first reads still run. The same ECU
// gets the whole table (no longer half old, half new) or the block, as the
// next start reads back; another gets nothing, and the edit is named as made
// for the ECU before, not as unconfirmed.
TEST_F(Chiusura, AWriteCutByADropIsFinishedByACloseOnlyInTheSameEcu)
{
    struct Caso {
        Via via;
        bool tabella; // a table edit, else a block-3 edit
        bool altraEcu;
    };
    const Caso casi[] = {
        {Via::BoxChiusura, true, false},
        {Via::Sigterm, true, true},
        {Via::Sigterm, false, false},
        {Via::BoxChiusura, false, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::string(Nome(c.via)) + (c.tabella ? ", table" : ", block 3")
                     + (c.altraEcu ? ", another ECU" : ", the same ECU"));
        avvia();
        // What the program corrects in the ECU's block at its start is
        // written first: only the test's edit is left to cut.
        ASSERT_TRUE(AttendiEventi([] { return ScrittureInSospeso(ObjComm) == 0; }, 30'000));
        const auto prima = ecu.conSim([](EcuSim& sim) { return std::pair(sim.blocco3, sim.tabellaCorrezione); });
        const auto& blocco3 = prima.first;
        const auto& tabella = prima.second;
        const double temperatura = Blk3.SwtchTemp + 3;
        TipoLineaMod linea = LineaMod;
        linea.Offset += 3 * PassoTempoGas;
        TabellaCorrezione attesa = TabCorrezione;
        CalcolaCorrezione(attesa, linea);

        // The ECU takes the write's first frame, and the cable drops before
        // its reply.
        const QString didascalia = DidascaliaCampo(3, QStringLiteral("SwtchTemp"));
        const int comando = c.tabella ? CMD_WRT_TBL_COR : CMD_WRT_MEM3;
        ecu.conSim([comando](EcuSim& sim) {
            sim.aggiungiGuasto({TipoGuasto::Cavo, comando, 1, 1.0});
            return 0;
        });
        if (c.tabella) {
            LineaMod = linea;
            RitardoScritturaTabCorr = 2.0;
        } else {
            Blk3DaScrivere.SwtchTemp = temperatura;
            RitardoScritturaBlk3 = 1.0;
        }
        ASSERT_TRUE(AttendiEventi([this] { return !ecu.collegato(); }, 30'000));
        const auto tagliata = ecu.conSim([](EcuSim& sim) { return std::pair(sim.blocco3, sim.tabellaCorrezione); });
        if (c.tabella) {
            // Half old, half new.
            const std::vector<int16_t> nuova = Parole(attesa);
            const std::vector<int16_t> ecuTagliata(tagliata.second.begin(), tagliata.second.end());
            EXPECT_TRUE(std::equal(nuova.begin(), nuova.begin() + NumVociBloccoTabCorr, ecuTagliata.begin()));
            EXPECT_NE(ecuTagliata, nuova);
        } else {
            EXPECT_EQ(Blocco3DellEcu(tagliata.first).SwtchTemp, temperatura);
        }
        ecu.conSim([&](EcuSim& sim) {
            sim.azzeraGuasti();
            if (c.altraEcu) {
                sim.blocco3 = blocco3;
                sim.blocco3[2] = char(uint8_t(sim.blocco3[2]) + 7);
                sim.tabellaCorrezione = tabella;
                sim.tabellaCorrezione[100] = int16_t(sim.tabellaCorrezione[100] + 13);
            }
            sim.ritardoRispostaUs = 20'000;
            sim.azzeraConteggi();
            return 0;
        });
        const auto altra = ecu.conSim([](EcuSim& sim) { return std::pair(sim.blocco3, sim.tabellaCorrezione); });
        ASSERT_TRUE(AttendiEventi([] { return ConnessioneInCorso; }, 10'000));
        ASSERT_TRUE(ecu.collegaCavo());
        ASSERT_TRUE(AttendiEventi(
            [this] { return ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_READ_TBL_COR); }) >= 4; }, 30'000, 1));
        ASSERT_TRUE(ConnessioneInCorso);
        if (DaSegnale(c.via))
            testing::internal::CaptureStderr();
        const qint64 ms = chiudi(c.via);
        EXPECT_LE(ms, ScritturaInChiusura::DurataMassimaUs / 1000 + 3000);
        Nomi nomi;
        if (DaSegnale(c.via))
            nomi.testo = QString::fromStdString(testing::internal::GetCapturedStderr());
        for (const auto& box : caselle.boxes)
            nomi.testo += box.text;
        for (const QByteArray& riga : radice.read("BIN/RxTx.TXT").split('\n'))
            if (riga.contains(" CLOSE ") || riga.contains(" DROPPED "))
                nomi.testo += QString::fromLatin1(riga);
        const auto [scritture, p3, tab] = ecu.conSim([](EcuSim& sim) {
            return std::tuple(sim.richieste(CMD_WRT_MEM3) + sim.richieste(CMD_WRT_TBL_COR), sim.blocco3,
                              sim.tabellaCorrezione);
        });
        const TestoProprio nome = c.tabella ? TestoProprio::ChiusuraTabella : TestoProprio::ChiusuraBlocco3;
        if (c.altraEcu) {
            EXPECT_EQ(scritture, 0);
            EXPECT_EQ(p3, altra.first);
            EXPECT_EQ(tab, altra.second);
            // Named as held back, the block's setting by the caption the
            // page showed.
            EXPECT_FALSE(didascalia.isEmpty());
            const QString scartate =
                c.tabella ? TestoPropri(nome) : TestoPropri(TestoProprio::ChiusuraBlocco3) + ": " + didascalia;
            EXPECT_TRUE(nomi.testo.contains(TestoPropri(TestoProprio::ChiusuraScartate).arg(scartate)))
                << nomi.testo.toStdString();
            EXPECT_FALSE(nomi.testo.contains(InizioTesto(TestoProprio::ChiusuraNonScritte))) << nomi.testo.toStdString();
        } else {
            EXPECT_TRUE(nomi.testo.isEmpty()) << nomi.testo.toStdString();
            if (c.tabella) {
                EXPECT_EQ(std::vector<int16_t>(tab.begin(), tab.end()), Parole(attesa));
            } else {
                EXPECT_EQ(Blocco3DellEcu(p3).SwtchTemp, temperatura);
            }
            // The next start reads it back.
            ecu.conSim([](EcuSim& sim) {
                sim.ritardoRispostaUs = 2000;
                return 0;
            });
            AzzeraRichiesteScrittura();
            RitardoScritturaBlk3 = RitardoScritturaTabCorr = 0;
            avvia();
            if (c.tabella) {
                EXPECT_EQ(Parole(TabCorrezioneEcu), Parole(attesa));
            } else {
                EXPECT_EQ(Blk3.SwtchTemp, temperatura);
            }
            chiudi(Via::BoxChiusura);
        }
        caselle.boxes.clear();
        ecu.conSim([&](EcuSim& sim) {
            sim.blocco3 = blocco3;
            sim.tabellaCorrezione = tabella;
            sim.ritardoRispostaUs = 2000;
            return 0;
        });
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = RitardoScritturaTabCorr = 0;
        RichiestaScritturaBlk3 = false;
    }
}

// The cable drops under the table write's first chunk and is back 1.5 s
// later, while the write's own re-read of the table still runs: that re-read
// is the reconnection's first traffic, before its firmware check. The close
// comes as the fourth table chunk is read. It reads itself who is on the
// line: the same ECU gets the whole table, read back; another (another
// serial on the table the program knew, or its serial on another table)
// gets nothing, and the edit is named as made for the ECU before.
TEST_F(Chiusura, ACloseBeforeTheReconnectionsFirmwareCheckFinishesATableCutByADrop)
{
    enum class Ecu { Stessa, AltraMatricola, AltraTabella };
    struct Caso {
        Via via;
        Ecu ecu;
    };
    const Caso casi[] = {
        {Via::Sigterm, Ecu::Stessa},         {Via::Sigint, Ecu::Stessa},
        {Via::Sighup, Ecu::Stessa},          {Via::BoxChiusura, Ecu::Stessa},
        {Via::MenuEsc, Ecu::Stessa},         {Via::Sigterm, Ecu::AltraMatricola},
        {Via::BoxChiusura, Ecu::AltraTabella},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::string(Nome(c.via))
                     + (c.ecu == Ecu::Stessa ? ", the same ECU"
                                             : c.ecu == Ecu::AltraMatricola ? ", another serial" : ", another table"));
        avvia();
        ASSERT_TRUE(AttendiEventi([] { return ScrittureInSospeso(ObjComm) == 0; }, 30'000));
        const auto tabella = ecu.conSim([](EcuSim& sim) { return sim.tabellaCorrezione; });
        const QByteArray collaudo = ecu.conSim([](EcuSim& sim) { return sim.datiCollaudo; });
        TipoLineaMod linea = LineaMod;
        linea.Offset += 3 * PassoTempoGas;
        TabellaCorrezione attesa = TabCorrezione;
        CalcolaCorrezione(attesa, linea);

        // The other ECU is plugged in as the cable comes back (a probe that
        // runs inside the program's waits too).
        ecu.impostaRicollegamento(1500);
        ecu.conSim([](EcuSim& sim) {
            sim.azzeraConteggi();
            sim.ritardoRispostaUs = 20'000;
            sim.aggiungiGuasto({TipoGuasto::Cavo, CMD_WRT_TBL_COR, 1, 1.0});
            return 0;
        });
        std::atomic<bool> scambiata = false;
        ecu.allaStaccata([&](EcuSim& sim) {
            if (c.ecu == Ecu::AltraMatricola)
                sim.impostaMatricola("0000424242");
            if (c.ecu != Ecu::Stessa)
                sim.tabellaCorrezione = tabella;
            if (c.ecu == Ecu::AltraTabella)
                sim.tabellaCorrezione[100] = int16_t(sim.tabellaCorrezione[100] + 13);
            scambiata = true;
        });
        LineaMod = linea;
        RitardoScritturaTabCorr = 2.0;
        // The table's frames from the cut write on.
        const auto tabelle = [this] {
            std::vector<int> out;
            for (const QByteArray& f : ecu.conSim([](EcuSim& sim) { return sim.storico(); }))
                if (uint8_t(f[3]) == CMD_WRT_TBL_COR || (!out.empty() && uint8_t(f[3]) == CMD_READ_TBL_COR))
                    out.push_back(uint8_t(f[3]));
            return out;
        };
        bool verificato = true;
        if (DaSegnale(c.via))
            testing::internal::CaptureStderr();
        const qint64 ms = chiudi(c.via, [&] {
            verificato = FirmwareVerificato;
            const std::vector<int> t = tabelle();
            return scambiata && std::count(t.begin(), t.end(), int(CMD_READ_TBL_COR)) >= 4;
        });
        EXPECT_TRUE(scambiata);
        ecu.allaStaccata(nullptr);
        EXPECT_FALSE(verificato); // the close came before the firmware check
        EXPECT_LE(ms, ScritturaInChiusura::DurataMassimaUs / 1000 + 3000);
        Nomi nomi;
        if (DaSegnale(c.via))
            nomi.testo = QString::fromStdString(testing::internal::GetCapturedStderr());
        for (const auto& box : caselle.boxes)
            nomi.testo += box.text;
        const auto tab = ecu.conSim([](EcuSim& sim) { return sim.tabellaCorrezione; });
        if (c.ecu != Ecu::Stessa) {
            const std::vector<int> t = tabelle();
            EXPECT_EQ(std::count(t.begin(), t.end(), int(CMD_WRT_TBL_COR)), 1); // the cut one
            std::vector<int16_t> altra(tabella.begin(), tabella.end());
            if (c.ecu == Ecu::AltraTabella)
                altra[100] = int16_t(altra[100] + 13);
            EXPECT_EQ(std::vector<int16_t>(tab.begin(), tab.end()), altra);
            if (c.ecu == Ecu::AltraTabella) {
                EXPECT_TRUE(nomi.testo.contains(
                    TestoPropri(TestoProprio::ChiusuraScartate).arg(TestoPropri(TestoProprio::ChiusuraTabella))))
                    << nomi.testo.toStdString();
            } else {
                // The first part went to the car before as the cable went:
                // perhaps written into it, not "not written".
                EXPECT_TRUE(nomi.testo.contains(TestoPropri(TestoProprio::ScritteForseEcuPrima)
                                                    .section(QLatin1Char('%'), 0, 0)))
                    << nomi.testo.toStdString();
                EXPECT_TRUE(nomi.testo.contains(PartiTabellaPrese(0, true))) << nomi.testo.toStdString();
                EXPECT_FALSE(nomi.testo.contains(InizioTesto(TestoProprio::ChiusuraScartate))) << nomi.testo.toStdString();
            }
            EXPECT_FALSE(nomi.testo.contains(InizioTesto(TestoProprio::ChiusuraNonScritte))) << nomi.testo.toStdString();
        } else {
            EXPECT_TRUE(nomi.testo.isEmpty()) << nomi.testo.toStdString();
            EXPECT_EQ(std::vector<int16_t>(tab.begin(), tab.end()), Parole(attesa));
            // Written whole, then read back.
            const std::vector<int> t = tabelle();
            ASSERT_GE(t.size(), 8u);
            EXPECT_EQ(std::vector<int>(t.end() - 8, t.end()),
                      (std::vector<int>{CMD_WRT_TBL_COR, CMD_WRT_TBL_COR, CMD_WRT_TBL_COR, CMD_WRT_TBL_COR,
                                        CMD_READ_TBL_COR, CMD_READ_TBL_COR, CMD_READ_TBL_COR, CMD_READ_TBL_COR}));
            // The next start reads it back.
            ecu.conSim([](EcuSim& sim) {
                sim.ritardoRispostaUs = 2000;
                return 0;
            });
            ecu.impostaRicollegamento(0);
            AzzeraRichiesteScrittura();
            RitardoScritturaTabCorr = 0;
            avvia();
            EXPECT_EQ(Parole(TabCorrezioneEcu), Parole(attesa));
            chiudi(Via::BoxChiusura);
        }
        caselle.boxes.clear();
        ecu.impostaRicollegamento(0);
        ecu.conSim([&](EcuSim& sim) {
            sim.tabellaCorrezione = tabella;
            sim.datiCollaudo = collaudo;
            sim.ritardoRispostaUs = 2000;
            return 0;
        });
        AzzeraRichiesteScrittura();
        RitardoScritturaTabCorr = 0;
    }
}

// The program closed while the automatic calibration runs, or while it is
// paused with Esc, after it switched the ECU to SLAVE and wrote its flat
// line: the ECU is given back the table and blocks it held at the start,
// and RUN, before the program ends.
TEST_F(Chiusura, ACloseDuringTheCalibrationGivesTheEcuItsTableAndBlocksBack)
{
    ecu.conSim([](EcuSim& sim) {
        AccendiAutoDaTarare(sim);
        return 0;
    });
    struct Caso {
        Via via;
        bool inPausa;
        bool muta; // the ECU falls silent as the program closes
    };
    for (const Caso& c : {Caso{Via::BoxChiusura, false, false}, Caso{Via::Sigterm, true, false},
                          Caso{Via::Sigterm, false, true}}) {
        SCOPED_TRACE(std::string(Nome(c.via)) + (c.inPausa ? ", paused" : ", running")
                     + (c.muta ? ", the ECU silent" : ""));
        avvia();
        // The writes the first reads led to (a setting the program corrects) are out.
        ASSERT_TRUE(AttendiEventi([] { return ScrittureInSospeso(ObjComm) == 0; }, 10'000));
        const auto prima = ecu.conSim([](EcuSim& sim) {
            return std::tuple(sim.blocco2, sim.blocco3, sim.blocco5, sim.tabellaCorrezione);
        });
        const auto& p2 = std::get<0>(prima);
        const auto& p3 = std::get<1>(prima);
        const auto& p5 = std::get<2>(prima);
        const auto& tabella = std::get<3>(prima);
        FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
        FinestraPrincipale->Grafici->CmdCalStart->click();
        ASSERT_TRUE(AttendiEventi(
            [&] {
                return ecu.conSim([&](EcuSim& sim) {
                    return sim.modo() == ModoEcu::Slave && sim.tabellaCorrezione != tabella;
                });
            },
            60'000));
        if (c.inPausa) {
            FinestraPrincipale->Grafici->CmdCalCancel->click();
            ASSERT_TRUE(AttendiEventi([] { return StatoTaratura == TaraStatoPausa; }, 5'000));
        }
        if (c.muta) {
            ecu.conSim([](EcuSim& sim) {
                sim.aggiungiGuasto({TipoGuasto::Perso, -1, -1, 1.0});
                return 0;
            });
        }
        if (DaSegnale(c.via))
            testing::internal::CaptureStderr();
        const qint64 ms = chiudi(c.via);
        const QString errori = DaSegnale(c.via) ? QString::fromStdString(testing::internal::GetCapturedStderr()) : "";
        EXPECT_TRUE(caselle.boxes.empty()) << caselle.boxes.front().text.toStdString();
        caselle.boxes.clear();
        StatoTaratura = TaraStatoInattivo;
        if (c.muta) {
            // Within the close's bound (and what the rest of the close takes
            // on a loaded machine), and what the ECU did not get back is named.
            EXPECT_LE(ms, ScritturaInChiusura::DurataMassimaUs / 1000 + 3000);
            for (TestoProprio t : {TestoProprio::TaraNonRipristinati, TestoProprio::TaraLasciata}) {
                const QString nome = TestoPropri(t).section(QLatin1Char('%'), 0, 0);
                EXPECT_TRUE(errori.contains(nome)) << errori.toStdString();
                EXPECT_TRUE(QString::fromLatin1(radice.read("BIN/RxTx.TXT")).contains(nome));
            }
            continue;
        }
        EXPECT_TRUE(errori.isEmpty()) << errori.toStdString();
        ecu.conSim([&](EcuSim& sim) {
            EXPECT_EQ(sim.modo(), ModoEcu::Run);
            EXPECT_EQ(sim.tabellaCorrezione, tabella);
            EXPECT_EQ(sim.blocco3, p3);
            EXPECT_EQ(sim.blocco5, p5);
            EXPECT_EQ(sim.blocco2.mid(11, 2), p2.mid(11, 2)); // its switches
            EXPECT_EQ(uint8_t(sim.blocco2[0]), 0);            // petrol asked for
            return 0;
        });
    }
}

// With nothing to write a close sends nothing more and asks nothing.
TEST_F(Chiusura, ACloseWithNothingPendingSendsNothingNew)
{
    for (Via via : {Via::BoxChiusura, Via::MenuEsc, Via::Sigint}) {
        SCOPED_TRACE(Nome(via));
        avvia();
        // The writes the first reads led to (a setting the program corrects) are out.
        ASSERT_TRUE(AttendiEventi([] { return ScrittureInSospeso(ObjComm) == 0; }, 10'000));
        chiudi(via);
        EXPECT_EQ(inviate(), inviateAllaChiusura);
        EXPECT_TRUE(caselle.boxes.empty());
    }
}

// The ECU falls silent once the calibration holds it in SLAVE on its flat
// table, and the program ends: by the close box while the calibration runs,
// by SIGTERM while it is paused, or killed (nothing of the close runs, as
// after SIGKILL or a power cut). The car's own table and blocks stand on
// disk with their record; a close names them, within its bound. With the ECU
// answering again the next start asks one question: No, and Enter, write
// nothing and keep the record; an ECU that tells another serial, or none
// (the car told its serial), is never asked; Yes gives the ECU back its
// table, blocks and RUN, read back, and the record goes.
TEST_F(Chiusura, ACalibrationLeftInASilentEcuIsKeptOnDiskNamedAndOfferedBack)
{
    ecu.conSim([](EcuSim& sim) {
        AccendiAutoDaTarare(sim);
        // The car's own table: a line of its own, not the calibration's flat one.
        for (int i = 0; i < NumVociTabCorr; ++i)
            sim.tabellaCorrezione[size_t(i)] = int16_t(60 + i * 5);
        return 0;
    });
    const QByteArray collaudo = ecu.conSim([](EcuSim& sim) { return sim.datiCollaudo; });
    const QString matricola = QString::fromLatin1(collaudo).trimmed(); // as the question names it
    ASSERT_FALSE(matricola.isEmpty());
    // The ECU in SLAVE on the calibration's table (its four chunks taken).
    std::array<int16_t, NumVociTabCorr> tabellaTaratura{};
    auto piatta = [this, &tabellaTaratura] {
        return ecu.conSim([&tabellaTaratura](EcuSim& sim) {
            return sim.modo() == ModoEcu::Slave && sim.tabellaCorrezione == tabellaTaratura;
        });
    };
    auto muta = [this](bool m) {
        ecu.conSim([m](EcuSim& sim) {
            sim.azzeraGuasti();
            if (m)
                sim.aggiungiGuasto({TipoGuasto::Perso, -1, -1, 1.0});
            return 0;
        });
    };
    enum class Fine { BoxChiusura, SigtermInPausa, Uccisione };
    for (Fine fine : {Fine::BoxChiusura, Fine::SigtermInPausa, Fine::Uccisione}) {
        SCOPED_TRACE(fine == Fine::BoxChiusura ? "close box, running" : fine == Fine::SigtermInPausa ? "SIGTERM, paused" : "killed");
        caselle.boxes.clear();
        caselle.answers.clear();
        caselle.invio = false;
        avvia();
        ASSERT_TRUE(AttendiEventi([] { return ScrittureInSospeso(ObjComm) == 0; }, 10'000));
        ASSERT_TRUE(caselle.boxes.empty()) << caselle.boxes.front().text.toStdString();
        const auto prima = ecu.conSim([](EcuSim& sim) {
            return std::tuple(sim.blocco2, sim.blocco3, sim.blocco5, sim.tabellaCorrezione);
        });
        FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
        const int pezzi = ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_WRT_TBL_COR); });
        FinestraPrincipale->Grafici->CmdCalStart->click();
        ASSERT_TRUE(AttendiEventi(
            [&] {
                return ecu.conSim([&](EcuSim& sim) {
                    tabellaTaratura = sim.tabellaCorrezione;
                    return sim.modo() == ModoEcu::Slave && sim.richieste(CMD_WRT_TBL_COR) >= pezzi + 4;
                });
            },
            60'000));
        EXPECT_NE(tabellaTaratura, std::get<3>(prima));
        const QList<RecordInSospeso> record = RecordTaraturaTutti();
        ASSERT_EQ(record.size(), 1);
        ASSERT_EQ(record[0].stato, StatoCopie::Valide);
        EXPECT_TRUE(CopieInSospeso().isEmpty()); // never offered as an unfinished update
        if (fine == Fine::SigtermInPausa) {
            FinestraPrincipale->Grafici->CmdCalCancel->click();
            ASSERT_TRUE(AttendiEventi([] { return StatoTaratura == TaraStatoPausa; }, 5'000));
        }
        muta(true);
        // Ended as the ECU falls silent (the stop meets the silence), or once
        // the program has met it (the calibration's status reads went
        // unanswered).
        if (fine != Fine::BoxChiusura) {
            ASSERT_TRUE(AttendiEventi([] { return ObjComm->RispostaMancata; }, 10'000));
        }
        const QString lasciata = TestoPropri(TestoProprio::TaraLasciata).arg(DescriviFileCopie(record[0].percorso));
        if (fine == Fine::Uccisione) {
            // Nothing of the close: the timers stop, the port goes with the process.
            FinestraPrincipale->Timer1->stop();
            FinestraPrincipale->Timer2->stop();
            FinestraPrincipale->Timer3->stop();
            ObjComm->CloseComPort();
            delete ObjComm;
            ObjComm = nullptr;
            delete FinestraPrincipale;
            ChiudiLogRxTx();
            EcuTenutaInSlave = false;
        } else {
            const Via via = fine == Fine::BoxChiusura ? Via::BoxChiusura : Via::Sigterm;
            if (DaSegnale(via))
                testing::internal::CaptureStderr();
            const qint64 ms = chiudi(via);
            const QString errori = DaSegnale(via) ? QString::fromStdString(testing::internal::GetCapturedStderr()) : "";
            std::printf("the close took %lld ms\n", static_cast<long long>(ms));
            // Its bound, and what the rest of the close takes on a loaded
            // machine: nothing more is sent once the ECU is known silent.
            EXPECT_LE(ms, ScritturaInChiusura::DurataMassimaUs / 1000 + 1000);
            if (DaSegnale(via)) {
                EXPECT_TRUE(caselle.boxes.empty());
                EXPECT_TRUE(errori.contains(lasciata)) << errori.toStdString();
                EXPECT_TRUE(QString::fromLatin1(radice.read("BIN/RxTx.TXT")).contains(lasciata));
            } else {
                ASSERT_EQ(caselle.boxes.size(), 1u);
                EXPECT_TRUE(caselle.boxes[0].text.contains(lasciata)) << caselle.boxes[0].text.toStdString();
            }
        }
        StatoTaratura = TaraStatoInattivo;
        // The ECU kept what the calibration left in it; its own settings stand on disk.
        EXPECT_TRUE(piatta());
        ASSERT_EQ(RecordTaraturaTutti().size(), 1);
        EXPECT_EQ(RecordTaraturaTutti()[0].percorso, record[0].percorso);
        muta(false);

        // Starts that give nothing back: another serial and no serial (never
        // asked of the calibration's settings; found in SLAVE, offered RUN
        // alone: No), its own (Enter; No).
        struct Avvio {
            QByteArray collaudo;
            bool domanda;
            bool invio;
        };
        std::vector<Avvio> avvii = {{collaudo, true, false}};
        if (fine == Fine::BoxChiusura)
            avvii = {{"TQL16 0000000999", false, false}, {QByteArray(16, '\xFF'), false, false}, {collaudo, true, true}};
        for (const Avvio& a : avvii) {
            SCOPED_TRACE(a.collaudo.toHex().toStdString());
            ecu.conSim([&a](EcuSim& sim) {
                sim.datiCollaudo = a.collaudo;
                return 0;
            });
            caselle.boxes.clear();
            caselle.invio = a.invio;
            if (!a.invio)
                caselle.answers = {MsgResult::No};
            avvia();
            if (a.domanda) {
                // The question, then a box that says what came of the answer.
                ASSERT_EQ(caselle.boxes.size(), 2u);
                EXPECT_EQ(caselle.boxes[0].text.toStdString(),
                          DomandaRipristinoTaratura(RecordTaraturaTutti().value(0), matricola).toStdString());
                EXPECT_EQ(caselle.boxes[0].buttons, MsgButtons::YesNo);
                EXPECT_EQ(caselle.boxes[0].predefinito, MsgResult::No);
                EXPECT_EQ(caselle.boxes[1].text,
                          TestoPropri(TestoProprio::TaraRipristinoRifiutato).arg(DescriviFileCopie(record[0].percorso)));
            } else {
                ASSERT_EQ(caselle.boxes.size(), 1u);
                EXPECT_TRUE(caselle.boxes[0].text.startsWith(InizioTesto(TestoProprio::ExpertOffriRun)))
                    << caselle.boxes[0].text.toStdString();
            }
            EXPECT_EQ(RecordTaraturaTutti().size(), 1);
            EXPECT_TRUE(piatta());
            chiudi(Via::BoxChiusura);
            caselle.answers.clear();
        }
        caselle.invio = false;
        if (fine == Fine::BoxChiusura) {
            // The cable moves while the question is open: the Yes holds for
            // nothing, nothing is written, and a box says so. The ECU found
            // after the reconnection is asked afresh (No).
            caselle.boxes.clear();
            caselle.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
            bool spostato = false;
            caselle.allaComparsa = [this, &spostato] {
                if (spostato)
                    return;
                spostato = true;
                const uint32_t silenzi = ObjComm->Silenzi;
                ecu.staccaCavo();
                EXPECT_TRUE(AttendiEventi([silenzi] { return ObjComm && ObjComm->Silenzi != silenzi; }, 20'000));
                EXPECT_TRUE(AttendiEventi([] { return ConnessioneInCorso; }, 10'000));
                EXPECT_TRUE(ecu.collegaCavo());
            };
            // (Started as avvia() does, without its wait: what that wait
            // looks for, the first reads over, holds while the question is
            // open and no longer once the cable has moved, so that it ends
            // as the question is answered and finds it false.)
            RichiestaUscita = false;
            FirmwareVerificato = false;
            ImpostaSenzaDomande(false);
            InstallaAvvioFinestraPrincipale();
            Main(radice.path("BIN"));
            ASSERT_NE(FinestraPrincipale, nullptr);
            EXPECT_TRUE(AttendiEventi([this] { return caselle.boxes.size() >= 4; }, 180'000));
            caselle.allaComparsa = nullptr;
            ASSERT_EQ(caselle.boxes.size(), 4u);
            EXPECT_EQ(caselle.boxes[3].text,
                      TestoPropri(TestoProprio::TaraRipristinoRifiutato).arg(DescriviFileCopie(record[0].percorso)));
            EXPECT_EQ(caselle.boxes[1].text,
                      TestoPropri(TestoProprio::TaraRipristinoNonScritto).arg(DescriviFileCopie(record[0].percorso)));
            EXPECT_EQ(RecordTaraturaTutti().size(), 1);
            EXPECT_TRUE(piatta());
            chiudi(Via::BoxChiusura);
            caselle.answers.clear();
        }
        ecu.conSim([&collaudo](EcuSim& sim) {
            sim.datiCollaudo = collaudo;
            return 0;
        });

        // Yes: its own table and blocks back, RUN, read back; the record
        // goes, and a box says so.
        caselle.boxes.clear();
        caselle.answers = {MsgResult::Yes};
        avvia();
        ASSERT_EQ(caselle.boxes.size(), 2u);
        EXPECT_EQ(caselle.boxes[1].text,
                  TestoPropri(TestoProprio::TaraRipristinoRiuscito).arg(DescriviFileCopie(record[0].percorso)));
        EXPECT_TRUE(RecordTaraturaTutti().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(record[0].percorso)); // the settings file stays
        ecu.conSim([&prima](EcuSim& sim) {
            EXPECT_EQ(sim.modo(), ModoEcu::Run);
            EXPECT_EQ(sim.tabellaCorrezione, std::get<3>(prima));
            EXPECT_EQ(sim.blocco3, std::get<1>(prima));
            EXPECT_EQ(sim.blocco5, std::get<2>(prima));
            EXPECT_EQ(sim.blocco2.mid(11, 2), std::get<0>(prima).mid(11, 2)); // its switches
            EXPECT_EQ(uint8_t(sim.blocco2[0]), 0);                           // petrol asked for
            return 0;
        });
        caselle.answers.clear();
        chiudi(Via::BoxChiusura);
        caselle.boxes.clear();
    }
}

// The writes the simulated ECU has taken so far.
int Scritture(const EcuSim& sim)
{
    int n = 0;
    for (int cmd : {CMD_WRT_MEM2, CMD_WRT_MEM3, CMD_WRT_MEM5, CMD_WRT_TBL_COR, CMD_SET_ECU_SLAVE, CMD_SET_ECU_RUN})
        n += sim.richieste(uint8_t(cmd));
    return n;
}

// The cable goes from the car the calibration holds in SLAVE on its flat
// table to another car (another serial, its own table and blocks), and the
// program is closed as soon as the link is back, by the close box or by
// SIGTERM: nothing reaches the other car, the first car's record stands, and
// the box or standard error says where that car was left.
TEST_F(Chiusura, ACalibrationsCarSwappedForAnotherGetsNothingAndTheCloseSaysWhereItWasLeft)
{
    ecu.conSim([](EcuSim& sim) {
        AccendiAutoDaTarare(sim);
        return 0;
    });
    const QByteArray collaudo = ecu.conSim([](EcuSim& sim) { return sim.datiCollaudo; });
    for (Via via : {Via::BoxChiusura, Via::Sigterm}) {
        SCOPED_TRACE(Nome(via));
        caselle.boxes.clear();
        avvia();
        ASSERT_TRUE(AttendiEventi([] { return ScrittureInSospeso(ObjComm) == 0; }, 10'000));
        FinestraPrincipale->Pagine.SelezionaTab(TabTaratura);
        const int pezzi = ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_WRT_TBL_COR); });
        FinestraPrincipale->Grafici->CmdCalStart->click();
        ASSERT_TRUE(AttendiEventi(
            [&] {
                return ecu.conSim([&](EcuSim& sim) {
                    return sim.modo() == ModoEcu::Slave && sim.richieste(CMD_WRT_TBL_COR) >= pezzi + 4;
                });
            },
            60'000));
        const QList<RecordInSospeso> record = RecordTaraturaTutti();
        ASSERT_EQ(record.size(), 1);

        // Another car behind the cable: its serial, table and blocks, in RUN.
        ecu.staccaCavo();
        const auto altra = ecu.conSim([](EcuSim& sim) {
            sim.impostaMatricola("0000000B02");
            sim.impostaModo(ModoEcu::Run);
            sim.blocco3[2] = char(uint8_t(sim.blocco3[2]) + 7);
            for (int i = 0; i < NumVociTabCorr; ++i)
                sim.tabellaCorrezione[size_t(i)] = int16_t(40 + i * 3);
            return std::tuple(sim.blocco3, sim.blocco5, sim.blocco2.mid(11, 2), sim.tabellaCorrezione, Scritture(sim));
        });
        AttendiEventi([] { return false; }, 2'500);
        ASSERT_TRUE(ecu.collegaCavo());
        ASSERT_TRUE(AttendiEventi([] { return ObjComm && ObjComm->ComState == ComPronto && !ObjComm->RispostaMancata; },
                                  20'000));
        if (DaSegnale(via))
            testing::internal::CaptureStderr();
        chiudi(via);
        const QString errori = DaSegnale(via) ? QString::fromStdString(testing::internal::GetCapturedStderr()) : "";
        StatoTaratura = TaraStatoInattivo;
        ecu.conSim([&altra](EcuSim& sim) {
            EXPECT_EQ(Scritture(sim), std::get<4>(altra));
            EXPECT_EQ(sim.blocco3, std::get<0>(altra));
            EXPECT_EQ(sim.blocco5, std::get<1>(altra));
            EXPECT_EQ(sim.blocco2.mid(11, 2), std::get<2>(altra));
            EXPECT_EQ(sim.tabellaCorrezione, std::get<3>(altra));
            EXPECT_EQ(sim.modo(), ModoEcu::Run);
            return 0;
        });
        ASSERT_EQ(RecordTaraturaTutti().size(), 1);
        EXPECT_EQ(RecordTaraturaTutti()[0].percorso, record[0].percorso);
        // Said once, by the run's tick (a box) or by the close (its box, or
        // standard error after a signal).
        const QString lasciata = TestoPropri(TestoProprio::TaraAltraEcu).section(QLatin1Char('('), 0, 0);
        QString detto = errori;
        for (const auto& b : caselle.boxes)
            detto += b.text;
        EXPECT_EQ(detto.count(lasciata), 1) << detto.toStdString();
        EXPECT_TRUE(detto.contains(NomeFileCopie(record[0].percorso)));

        // The first car back for the next case, its record given up.
        ecu.conSim([&collaudo](EcuSim& sim) {
            sim.datiCollaudo = collaudo;
            return 0;
        });
        ASSERT_TRUE(ChiudiRecord(record[0].percorso));
    }
}

// A configuration file loaded while the ECU is silent, and the program closed
// while the load waits for it: the load is given up, and said so (in a box,
// or on standard error after a signal); nothing says the file stays queued,
// since nothing is left to load it once the program has ended.
TEST_F(Chiusura, ACloseDuringALoadThatWaitsForASilentEcuGivesTheLoadUp)
{
    for (Via via : {Via::BoxChiusura, Via::Sigterm}) {
        SCOPED_TRACE(Nome(via));
        caselle.boxes.clear();
        avvia();
        const BloccoParametri3 b3 = Blk3;
        Blk3.SwtchTemp = Blk3.SwtchTemp == 40 ? 45 : 40;
        const QString file = radice.path(QStringLiteral("auto.par"));
        ASSERT_TRUE(SalvaFileConfigurazione(file));
        Blk3 = b3;
        setDialogoFile([&file](QWidget*, const RichiestaDialogo&) { return file; });
        FinestraPrincipale->MnuFileLoadConf->trigger();
        if (DaSegnale(via))
            testing::internal::CaptureStderr();
        // The ECU falls silent as the load begins; the close comes while the
        // load waits for it.
        QElapsedTimer muta;
        chiudi(via, [&] {
            if (!muta.isValid() && FinestraPrincipale->logica.CaricamentoInCorso) {
                ecu.conSim([](EcuSim& sim) {
                    sim.aggiungiGuasto({TipoGuasto::Perso, -1, -1, 1.0});
                    return 0;
                });
                muta.start();
            }
            return muta.isValid() && muta.elapsed() > 300 && RichiestaInVolo() != 0;
        });
        QString detto = DaSegnale(via) ? QString::fromStdString(testing::internal::GetCapturedStderr()) : "";
        setDialogoFile({});
        for (const auto& b : caselle.boxes)
            detto += b.text;
        const QString nome = QFileInfo(file).fileName();
        EXPECT_FALSE(detto.contains(InizioTesto(TestoProprio::CaricamentoInterrotto) + nome)) << detto.toStdString();
        EXPECT_TRUE(detto.contains(InizioTesto(TestoProprio::CaricamentoAbbandonato) + nome)) << detto.toStdString();
        EXPECT_TRUE(FileConfigInAttesa.isEmpty());
        ecu.conSim([](EcuSim& sim) {
            sim.azzeraGuasti();
            return 0;
        });
        FileConfigInAttesa.clear();
    }
}

// The Expert page's switch to SLAVE, and the car it went to: RUN given back
// at the close and at OFFLINE when that car is on the line, read back; the
// car named as left in SLAVE where it is not; RUN offered at the next
// connection of a car that reports SLAVE.
struct ChiusuraSlave : Chiusura {
    // The switch as an installer makes it: the Expert window at its second
    // level, the switch, Yes; until the ECU is in SLAVE.
    void inSlave()
    {
        QPointer<FrmSetExpert> expert = ApriExpertSecondoLivello(FinestraPrincipale);
        ASSERT_TRUE(expert);
        caselle.answers = {MsgResult::Yes};
        expert->CmdChangeStatoEcu->click();
        ASSERT_TRUE(AttendiEventi([this] { return modo() == ModoEcu::Slave; }, 10'000));
        expert->close();
        caselle.boxes.clear();
    }
    ModoEcu modo() { return ecu.conSim([](EcuSim& sim) { return sim.modo(); }); }
    int run() { return ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_SET_ECU_RUN); }); }
    // The line quiet: the ECU's replies are lost, or not.
    void muta(bool m)
    {
        ecu.conSim([m](EcuSim& sim) {
            sim.azzeraGuasti();
            if (m)
                sim.aggiungiGuasto({TipoGuasto::Perso, -1, -1, 1.0});
            return 0;
        });
    }
    // The car pulled off the line, and the program has seen it go.
    void staccato()
    {
        ecu.staccaCavo();
        ASSERT_TRUE(AttendiEventi([] { return ObjComm && ObjComm->ComState != ComPronto; }, 10'000));
    }
    // The program ends as a next start would find it gone.
    void finisci()
    {
        RichiestaUscita = true;
        ASSERT_TRUE(AttendiEventi([] { return !FinestraPrincipale; }, 20'000));
    }
    // How often the boxes (and standard error) said the words.
    int detto(TestoProprio t, const QString& errori = {}) const
    {
        QString tutto = errori;
        for (const auto& b : caselle.boxes)
            tutto += b.text;
        return int(tutto.count(InizioTesto(t)));
    }
    // RUN offered: a question, No its default.
    int offerte() const
    {
        int n = 0;
        for (const auto& b : caselle.boxes)
            if (b.text.startsWith(InizioTesto(TestoProprio::ExpertOffriRun))) {
                EXPECT_EQ(b.buttons, MsgButtons::YesNo);
                EXPECT_EQ(b.predefinito, MsgResult::No);
                ++n;
            }
        return n;
    }
};

// With the line quiet the close cannot give RUN back: its box (standard
// error after a signal) names the car as left in SLAVE, within the close's
// bound; the car, plugged in again, is offered RUN at the next start.
TEST_F(ChiusuraSlave, ALineQuietAtTheCloseNamesTheCarAndItsNextStartOffersRun)
{
    for (Via via : {Via::BoxChiusura, Via::Sigterm}) {
        SCOPED_TRACE(Nome(via));
        caselle.boxes.clear();
        avvia();
        ASSERT_NO_FATAL_FAILURE(inSlave());
        muta(true);
        QElapsedTimer quieta;
        quieta.start();
        if (DaSegnale(via))
            testing::internal::CaptureStderr();
        // (A request of the scheduler's may be waiting for its reply then.)
        const qint64 ms = chiudi(via, [&quieta] { return quieta.elapsed() > 300; });
        const QString errori = DaSegnale(via) ? QString::fromStdString(testing::internal::GetCapturedStderr()) : "";
        EXPECT_LE(ms, ScritturaInChiusura::DurataMassimaUs / 1000 + 3000);
        EXPECT_EQ(detto(TestoProprio::ExpertLasciataSlave, errori), 1) << errori.toStdString();
        EXPECT_TRUE(QString::fromLatin1(radice.read("BIN/RxTx.TXT")).contains(InizioTesto(TestoProprio::ExpertLasciataSlave)));
        EXPECT_EQ(modo(), ModoEcu::Slave);

        // The next start: the car tells it is in SLAVE, and is offered RUN.
        muta(false);
        caselle.boxes.clear();
        caselle.answers = {MsgResult::Yes};
        avvia();
        EXPECT_EQ(offerte(), 1);
        EXPECT_TRUE(AttendiEventi([this] { return modo() == ModoEcu::Run; }, 10'000));
        ASSERT_NO_FATAL_FAILURE(finisci());
        EXPECT_EQ(offerte(), 1);
    }
}

// At OFFLINE RUN goes back to the car on the line, and its block 2 is read to
// see that it took. With the line quiet the OFFLINE names the car; plugged in
// again and searched for, that car is offered RUN; answered No, it stays held,
// and a close with the line sound gives it RUN.
TEST_F(ChiusuraSlave, OfflineGivesRunBackOrNamesTheCarWhichItsNextConnectionOffersRun)
{
    avvia();
    ASSERT_NO_FATAL_FAILURE(inSlave());
    ecu.conSim([](EcuSim& sim) {
        sim.azzeraConteggi();
        return 0;
    });
    FinestraPrincipale->MnuOffLine->trigger();
    ASSERT_TRUE(AttendiEventi([] { return ModoOffline; }, 20'000));
    EXPECT_EQ(modo(), ModoEcu::Run);
    const QList<QByteArray> storico = ecu.conSim([](EcuSim& sim) { return sim.storico(); });
    int dopoRun = -1;
    for (int i = 0; i < storico.size(); ++i)
        if (uint8_t(storico[i][3]) == CMD_SET_ECU_RUN)
            dopoRun = 0;
        else if (dopoRun >= 0 && uint8_t(storico[i][3]) == CMD_READ_MEM2)
            ++dopoRun;
    EXPECT_GE(dopoRun, 1); // read back after the RUN
    EXPECT_TRUE(caselle.boxes.empty()) << caselle.boxes.front().text.toStdString();

    // Online again, the car in SLAVE once more; the line quiet at OFFLINE.
    FinestraPrincipale->MnuDevCom[1]->trigger();
    ASSERT_TRUE(AttendiEventi([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30'000));
    ASSERT_NO_FATAL_FAILURE(inSlave());
    ASSERT_NO_FATAL_FAILURE(staccato());
    FinestraPrincipale->MnuOffLine->trigger();
    ASSERT_TRUE(AttendiEventi([] { return ModoOffline; }, 20'000));
    EXPECT_EQ(detto(TestoProprio::ExpertLasciataSlave), 1);
    EXPECT_EQ(modo(), ModoEcu::Slave);

    // Plugged in again, SEARCH COM: the same car, offered RUN; No.
    ASSERT_TRUE(ecu.collegaCavo());
    caselle.boxes.clear();
    caselle.answers = {MsgResult::No};
    FinestraPrincipale->MnuSearcCom->trigger();
    ASSERT_TRUE(AttendiEventi([] { return FirmwareVerificato && !ConnessioneInCorso; }, 60'000));
    EXPECT_EQ(offerte(), 1);
    EXPECT_EQ(modo(), ModoEcu::Slave);

    // Closed with the line sound: RUN, and nothing to name.
    chiudi(Via::BoxChiusura);
    EXPECT_EQ(modo(), ModoEcu::Run);
    EXPECT_EQ(caselle.boxes.size(), 1u); // the offer alone
}

// The cable moved while the car is held in SLAVE: back to the same car after
// a break, or to another car (another serial) and then back to the first.
// The same car is held across it (no offer) and gets RUN at the close;
// another car on the line at the close gets nothing, and the first is named.
TEST_F(ChiusuraSlave, TheCarHeldInSlaveIsKnownAgainAfterABreakAndOnlyItGetsRun)
{
    enum class Giro { StessaAuto, AltraPoiStessa, AltraAllaChiusura };
    for (Giro giro : {Giro::StessaAuto, Giro::AltraPoiStessa, Giro::AltraAllaChiusura}) {
        SCOPED_TRACE(giro == Giro::StessaAuto ? "the same car" : giro == Giro::AltraPoiStessa ? "another, then the same" : "another at the close");
        caselle.boxes.clear();
        avvia();
        const QByteArray collaudo = ecu.conSim([](EcuSim& sim) { return sim.datiCollaudo; });
        ASSERT_NO_FATAL_FAILURE(inSlave());
        // Another car on the cable: its serial, in RUN.
        const auto altra = [this](bool si) {
            ecu.staccaCavo();
            ecu.conSim([si](EcuSim& sim) {
                if (si) {
                    sim.impostaMatricola("0000000B02");
                    sim.impostaModo(ModoEcu::Run);
                }
                return 0;
            });
        };
        const auto torna = [this, &collaudo] {
            ecu.staccaCavo();
            ecu.conSim([&collaudo](EcuSim& sim) {
                sim.datiCollaudo = collaudo;
                sim.impostaModo(ModoEcu::Slave);
                return 0;
            });
        };
        const auto collega = [this] {
            ASSERT_TRUE(AttendiEventi([] { return !FirmwareVerificato; }, 10'000));
            ASSERT_TRUE(ecu.collegaCavo());
            ASSERT_TRUE(AttendiEventi([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30'000));
        };
        altra(giro != Giro::StessaAuto);
        ASSERT_NO_FATAL_FAILURE(collega());
        if (giro == Giro::AltraPoiStessa) {
            torna();
            ASSERT_NO_FATAL_FAILURE(collega());
        }
        EXPECT_EQ(offerte(), 0);
        const int runPrima = run();
        chiudi(Via::BoxChiusura);
        if (giro == Giro::AltraAllaChiusura) {
            EXPECT_EQ(run(), runPrima);
            EXPECT_EQ(modo(), ModoEcu::Run);
            EXPECT_EQ(detto(TestoProprio::ExpertLasciataSlave), 1);
            // Named by what it told of itself: its serial.
            ASSERT_FALSE(caselle.boxes.empty());
            EXPECT_TRUE(caselle.boxes.back().text.contains(MatricolaLeggibile(MatricolaCollaudo(collaudo))))
                << caselle.boxes.back().text.toStdString();
            torna();
            ASSERT_TRUE(ecu.collegaCavo());
        } else {
            EXPECT_EQ(run(), runPrima + 1);
            EXPECT_EQ(modo(), ModoEcu::Run);
            EXPECT_TRUE(caselle.boxes.empty()) << caselle.boxes.front().text.toStdString();
        }
        ecu.conSim([](EcuSim& sim) {
            sim.impostaModo(ModoEcu::Run);
            return 0;
        });
    }
}

} // namespace
