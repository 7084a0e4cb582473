// The Modeling page against the simulated ECU on a pseudo-terminal, around a
// connection's first reads: what the user does on the page meanwhile, a button
// held across a reconnection to another ECU, and an edit whose write a
// reconnection cut off. The ECU's table is never replaced by a line it did
// not hold; the line shown is the one of its table.

#include "core/CorrectionTable.h"
#include "core/ModelLine.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/Frames.h"
#include "mainwindow/PagineMain.h"
#include "mapmodel/EditorModello.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/PagineGrafici.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Startup.h"
#include "support/BlocchiEcu.h"
#include "support/FinestraEcuPty.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

struct ModelloAllaConnessione : FinestraEcuPty {
    QObject contesto; // owns the pending actions of a test

    // Starts the simulated ECU (its table: slope 1.10, offset 0.5) and the
    // main window, which connects to it at once.
    void avvia(double ritardoRispostaUs = 0)
    {
        FirmwareVerificato = ModelloDallaEcu = false; // as a program just started
        ecu.conSim([&](EcuSim& sim) {
            sim.baud = 38400;
            sim.ritardoRispostaUs = ritardoRispostaUs;
            return sim.caricaFirmware(radice.path("BIN/6W4410_C.frh"));
        });
        ASSERT_TRUE(ecu.avvia(radice.path("BIN/COM1")));
        InstallaAvvioFinestraPrincipale();
        Main(radice.path("BIN"));
        ASSERT_NE(FinestraPrincipale, nullptr);
    }
    void avviaEMostraModello()
    {
        avvia();
        ASSERT_TRUE(AttendiEventi([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30'000));
        FinestraPrincipale->Pagine.SelezionaTab(TabModello);
        ASSERT_TRUE(AttendiEventi([this] { return !pagina().AttesaMostrata(); }, 5'000));
    }

    PaginaModello& pagina() { return *FinestraPrincipale->Grafici->Modello; }
    QPushButton* su() { return pagina().Tasti[size_t(TastoModello::Up)]; }
    void selezionaP2() { QTest::mouseClick(pagina().TxtXPos[1], Qt::LeftButton); }
    // A press of the up arrow let go after ms (the hold runs meanwhile).
    void clic(int ms)
    {
        QTimer::singleShot(ms, &contesto, [this] { QTest::mouseRelease(su(), Qt::LeftButton); });
        QTest::mousePress(su(), Qt::LeftButton);
    }

    std::array<int16_t, NumVociTabCorr> tabellaEcu()
    {
        return ecu.conSim([](EcuSim& sim) { return sim.tabellaCorrezione; });
    }

    // Runs azione once on the event loop, as soon as cond holds.
    void quando(std::function<bool()> cond, std::function<void()> azione)
    {
        auto* t = new QTimer(&contesto);
        QObject::connect(t, &QTimer::timeout, t, [t, cond = std::move(cond), azione = std::move(azione)] {
            if (!cond())
                return;
            t->stop();
            t->deleteLater();
            azione();
        });
        t->start(5);
    }

    // The line of another ECU: slope 0.90, offset 1.04 ms, P3 raised by 0.208 ms.
    static TipoLineaMod LineaB()
    {
        TipoLineaMod l;
        DisponiMatriceModDefault(l);
        l.Alfa = 0.9f;
        l.Offset = 1.04f;
        l.DeltaY[3] = 0.208f;
        CalcolaLineaMod(l);
        return l;
    }
    void lineaMostrataDiB()
    {
        EXPECT_EQ(pagina().TxtALfaPos->text(), QStringLiteral("0,90"));
        EXPECT_EQ(pagina().TxtOffsetPos->text(), QStringLiteral("1,0"));
        EXPECT_EQ(pagina().TxtYPos[2]->text(), QStringLiteral("0,2"));
    }

    // An edit of P2 whose write pulls the cable (a refusal would not: the ECU
    // answered) until the link starts a new connection; by then another ECU
    // (B's table) may be on the line.
    void scritturaAttraversoUnaRiconnessione(bool altraEcu)
    {
        avviaEMostraModello();
        const auto tabellaB = TabellaDellaLinea(LineaB());
        ecu.impostaRicollegamento(300); // plugged in again by itself
        ecu.conSim([&](EcuSim& sim) {
            sim.aggiungiGuasto({TipoGuasto::Cavo, CMD_WRT_TBL_COR, -1, 1.0});
            return 0;
        });
        // The write fails and the link starts over (the scheduler may still
        // be inside the write's tries); from then on the ECU takes writes.
        bool riconnessa = false;
        quando([] { return ConnessioneInCorso; }, [&, altraEcu, tabellaB] {
            ecu.conSim([&](EcuSim& sim) {
                sim.azzeraGuasti();
                if (altraEcu)
                    sim.tabellaCorrezione = tabellaB;
                return 0;
            });
            riconnessa = true;
        });
        selezionaP2();
        clic(30); // one step; the write may run within the press's pause
        const TipoLineaMod modificata = LineaMod;
        ASSERT_GT(modificata.DeltaY[2], 0.1f);
        ASSERT_TRUE(AttendiEventi([&] { return riconnessa; }, 30'000));
        ASSERT_TRUE(AttendiEventi([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30'000));
        ASSERT_TRUE(AttendiEventi([] { return RitardoScritturaTabCorr == 0; }, 10'000));
        EXPECT_FALSE(pagina().AttesaMostrata());
        if (altraEcu) {
            EXPECT_EQ(tabellaEcu(), tabellaB);
            lineaMostrataDiB();
        } else {
            // The same ECU, holding what the edit was made on: it gets the edit.
            EXPECT_EQ(LineaMod.DeltaY[2], modificata.DeltaY[2]);
            EXPECT_EQ(tabellaEcu(), TabellaDellaLinea(modificata));
        }
    }
};

// As soon as the window shows: F6 (the Modeling page), P2 chosen, its up
// arrow clicked twice and then held until the first reads are over. (Opening
// the page reads the table: all this runs in the events of that wait, as a
// user's clicks would.)
TEST_F(ModelloAllaConnessione, ClicDurantiLePrimeLettureNonToccanoLaTabella)
{
    avvia(20'000); // replies 20 ms late: the first reads take a while
    const auto tabellaA = tabellaEcu();
    struct {
        bool attesaMostrata = false, suAbilitato = true, alfaAbilitato = true, inLettura = false;
        int selezionato = -1;
    } durante;
    bool rilasciato = false;
    quando([] { return FirmwareVerificato && ConnessioneInCorso; }, [&] {
        // The page says it waits, as the live values do while they are not read.
        durante.attesaMostrata = pagina().AttesaMostrata();
        durante.suAbilitato = su()->isEnabled();
        durante.alfaAbilitato = pagina().TxtALfaPos->isEnabled();
        selezionaP2();
        durante.selezionato = pagina().Editor.GetSelPunto();
        clic(30);
        clic(30);
        quando([] { return !ConnessioneInCorso; }, [&] {
            QTimer::singleShot(300, &contesto, [&] {
                QTest::mouseRelease(su(), Qt::LeftButton);
                rilasciato = true;
            });
        });
        durante.inLettura = ConnessioneInCorso;
        QTest::mousePress(su(), Qt::LeftButton);
    });
    QApplication::setActiveWindow(FinestraPrincipale);
    QTest::keyClick(FinestraPrincipale, Qt::Key_F6);
    ASSERT_TRUE(AttendiEventi([&] { return rilasciato; }, 30'000))
        << QString::fromLatin1(radice.read("BIN/RxTx.TXT").right(3000)).toStdString();
    ASSERT_TRUE(durante.inLettura) << "the clicks came after the first reads";
    EXPECT_TRUE(durante.attesaMostrata);
    EXPECT_FALSE(durante.suAbilitato);
    EXPECT_FALSE(durante.alfaAbilitato);
    EXPECT_EQ(durante.selezionato, 2);
    LasciaGirare(1000); // a write armed by the release would be out by now

    EXPECT_EQ(FinestraPrincipale->SstMain->currentIndex(), int(TabModello));
    EXPECT_FALSE(pagina().AttesaMostrata());
    EXPECT_TRUE(su()->isEnabled());
    EXPECT_EQ(ecu.conSim([](EcuSim& sim) { return sim.richieste(CMD_WRT_TBL_COR); }), 0);
    EXPECT_EQ(tabellaEcu(), tabellaA);
    EXPECT_EQ(pagina().TxtALfaPos->text(), QStringLiteral("1,10"));
    EXPECT_EQ(pagina().TxtOffsetPos->text(), QStringLiteral("0,5"));
}

// P2's up arrow held while the cable is pulled and another ECU (B's table)
// plugged in, and let go only after that ECU's first reads: the line shown
// is B's, and what the release writes is B's own line.
TEST_F(ModelloAllaConnessione, TastoTenutoAttraversoUnaRiconnessione)
{
    avviaEMostraModello();
    const auto tabellaB = TabellaDellaLinea(LineaB());
    selezionaP2();
    bool rilasciato = false;
    quando([] { return LineaMod.DeltaY[2] > 0.15f; }, [&] { // two steps
        ecu.staccaCavo();
        ecu.conSim([&](EcuSim& sim) {
            sim.tabellaCorrezione = tabellaB;
            return 0;
        });
        quando([] { return ConnessioneInCorso; }, [&] {
            ASSERT_TRUE(ecu.collegaCavo());
            quando([] { return FirmwareVerificato && !ConnessioneInCorso; }, [&] {
                QTimer::singleShot(300, &contesto, [&] {
                    QTest::mouseRelease(su(), Qt::LeftButton);
                    rilasciato = true;
                });
            });
        });
    });
    QTest::mousePress(su(), Qt::LeftButton);
    ASSERT_TRUE(AttendiEventi([&] { return rilasciato; }, 60'000));
    ASSERT_TRUE(AttendiEventi([] { return RitardoScritturaTabCorr == 0; }, 10'000));
    EXPECT_EQ(tabellaEcu(), tabellaB);
    lineaMostrataDiB();
}

TEST_F(ModelloAllaConnessione, ScritturaInterrottaNonVaAUnAltraCentralina)
{
    scritturaAttraversoUnaRiconnessione(true);
}

TEST_F(ModelloAllaConnessione, ScritturaInterrottaArrivaAllaStessaCentralina)
{
    scritturaAttraversoUnaRiconnessione(false);
}

} // namespace
