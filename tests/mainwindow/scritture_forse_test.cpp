// A write that went out to one car and lost its reply: the real main window
// on the link bench, two cars' ECUs that hold the same and tell different
// serials, and the cable moved from the first to the second just after the
// first took the write. Every account the program gives (a configuration
// load cut short, the edits dropped for the other car, the close) names that
// write as perhaps written into the first car, never as not written. A
// correction table cut short so is named by the parts the first car took,
// and made whole when that car is on the line again.

#include "core/BlocchiEcuConosciuti.h"
#include "core/CorrectionTable.h"
#include "core/Records.h"
#include "core/ScrittureForse.h"
#include "link/Frames.h"
#include "mainwindow/LogicaPrincipale.h"
#include "mainwindow/PannelliPrincipali.h"
#include "mainwindow/PaginaConfigurazione.h"
#include "mapmodel/EditorModello.h"
#include "mapmodel/PaginaModello.h"
#include "mapmodel/PagineGrafici.h"
#include "service/TestiPropri.h"
#include "support/BlocchiEcu.h"
#include "support/FinestraSuBanco.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString Inizio(TestoProprio t) { return TestoPropri(t).section(QLatin1Char('%'), 0, 0); }
QString Forse(const QString& cosa) { return TestoPropri(TestoProprio::AggPresoForse).arg(cosa); }
const QString SerialeA = QStringLiteral("0000123456");

struct ScrittureForseAuto : FinestraSuBanco {
    // The cable goes into ecu as soon as the first car has taken the frames
    // of comando (the last one's reply is still on its way, and is lost).
    std::function<void()> pompa;
    bool spostata = false;
    void spostaDopo(uint8_t comando, int frame, EcuSim* ecu)
    {
        spostata = false;
        pompa = banco.aOgniPasso;
        banco.aOgniPasso = [this, comando, frame, ecu] {
            pompa();
            if (!spostata && a.richieste(comando) >= frame) {
                spostata = true;
                banco.suCom[1] = ecu;
                a.scollega(); // what it still had to say is gone with the cable
                banco.comm.ComState = ComChiuso;
            }
        };
    }
    void fineSposta() { banco.aOgniPasso = pompa; }
};

// A block written by the scheduler (a Configuration list's pick) and the
// first block of a configuration load (Reset All, the factory file) lose
// their reply as the cable goes to another car: the first car took them. The
// load's box says so, with that car, and lists the rest as not written; the
// box of what was dropped for the other car names them as perhaps written
// into the first car, not among what was never written.
TEST_F(ScrittureForseAuto, AWriteWhoseReplyWasLostIsPerhapsWrittenIntoTheFirstCarInEveryAccount)
{
    struct Caso {
        const char* nome;
        std::function<void(FrmZB316&)> fai;
        uint8_t comando;
        bool caricamento;
    };
    const Caso casi[] = {
        {"a Configuration list's pick",
         [](FrmZB316& w) {
             QComboBox* c = w.Pannelli->Configurazione->CmbSwtchTemp;
             c->setFocus();
             QTest::keyClick(c, c->currentIndex() + 1 < c->count() ? Qt::Key_Down : Qt::Key_Up);
         },
         CMD_WRT_MEM3, false},
        {"Reset All",
         [](FrmZB316& w) { QTest::mouseClick(w.Grafici->Modello->CmdReserVar, Qt::LeftButton); },
         CMD_WRT_MEM2, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        banco.caselle.boxes.clear();
        a.azzeraConteggi();
        b.azzeraConteggi();
        const QByteArray blocco3 = a.blocco3;
        // Yes to the factory configuration, No to saving the current one first.
        banco.caselle.answers = {MsgResult::Yes, MsgResult::No};
        spostaDopo(c.comando, 1, &b);
        c.fai(*w);
        ASSERT_TRUE(banco.finoA([this] { return spostata; }, 10'000'000));
        ASSERT_TRUE(connessa());
        banco.corri(3'000'000);
        fineSposta();

        EXPECT_EQ(a.richieste(c.comando), 1); // the first car took it
        if (!c.caricamento) {
            EXPECT_NE(a.blocco3, blocco3);
        }
        EXPECT_EQ(Scritture(b), 0);
        const QString tutto = caselle();
        const QString scritto = c.caricamento ? Forse(NomiScritture(ScritturaPendente::Blocco2))
                                              : Forse(NomiScritture(ScritturaPendente::Blocco3));
        if (c.caricamento) {
            // The load's own box, as its try was cut short.
            const QString carico = casellaCon(Inizio(TestoProprio::CaricamentoInterrotto));
            ASSERT_FALSE(carico.isEmpty()) << tutto.toStdString();
            EXPECT_TRUE(carico.contains(scritto)) << carico.toStdString();
            EXPECT_TRUE(carico.contains(SerialeA)) << carico.toStdString();
            EXPECT_TRUE(carico.contains(NomiScritture(ScritturaPendente::Blocco3 | ScritturaPendente::Blocco5
                                                      | ScritturaPendente::Tabella)
                                        + QStringLiteral(".\r\n")))
                << carico.toStdString();
            EXPECT_FALSE(carico.contains(TestoPropri(TestoProprio::CaricamentoNiente) + QStringLiteral(".")))
                << carico.toStdString();
        }
        // What was dropped for the other car.
        const QString scartate = casellaCon(Inizio(TestoProprio::ScritteForseEcuPrima));
        ASSERT_FALSE(scartate.isEmpty()) << tutto.toStdString();
        EXPECT_TRUE(scartate.contains(scritto)) << scartate.toStdString();
        EXPECT_TRUE(scartate.contains(SerialeA)) << scartate.toStdString();
        EXPECT_FALSE(tutto.contains(Inizio(TestoProprio::ModificheNonDellaEcu))) << tutto.toStdString();

        // Back on the first car for the next row.
        sposta(&a);
        ASSERT_TRUE(connessa());
        banco.corri(2'000'000);
        b.blocco2 = a.blocco2;
        b.blocco3 = a.blocco3;
    }
}

// The close writes a pending edit; its reply is lost: the close's box names
// it as perhaps written into the car on the line, not as unwritten.
TEST_F(ScrittureForseAuto, TheCloseNamesAWriteWhoseReplyWasLostAsPerhapsWritten)
{
    schedulerFermo = true;
    QComboBox* c = w->Pannelli->Configurazione->CmbSwtchTemp;
    c->setFocus();
    QTest::keyClick(c, c->currentIndex() + 1 < c->count() ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_TRUE(ModificaBloccoInSospeso(3));
    a.aggiungiGuasto({TipoGuasto::Perso, CMD_WRT_MEM3});
    RichiestaUscita = true;
    banco.aOgniPasso = nullptr; // the close alone steps the link now
    banco.pompa = true;
    ASSERT_TRUE(banco.finoA([this] { return w->logica.PassoScritturaInChiusura(true); }, 20'000'000));
    RichiestaUscita = false;
    const QString testo = w->logica.TestoNonScritte();
    EXPECT_GE(a.richieste(CMD_WRT_MEM3), 1);
    EXPECT_TRUE(testo.startsWith(Inizio(TestoProprio::ChiusuraForse))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(Forse(TestoPropri(TestoProprio::ChiusuraBlocco3)))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(SerialeA)) << testo.toStdString();
    EXPECT_FALSE(testo.contains(Inizio(TestoProprio::ChiusuraNonScritte))) << testo.toStdString();
}

// A new slope is written; the first car takes two of the table's four parts
// (the reply to the second lost) as the cable goes to another car. The box
// of what was dropped names the parts the first car took, with that car.
// The first car back after the other: its table is said to be cut, written
// whole again from the values it was cut from, and the Modeling page shows
// the new slope, not a model built from two tables.
TEST_F(ScrittureForseAuto, ATableCutShortInTheFirstCarIsNamedAndMadeWholeWhenItIsBack)
{
    const auto vecchia = a.tabellaCorrezione;
    const float alfa = LineaMod.Alfa;
    a.azzeraConteggi();
    b.azzeraConteggi();
    spostaDopo(CMD_WRT_TBL_COR, 2, &b);
    QPushButton* su = w->Grafici->Modello->Tasti[size_t(TastoModello::AlfaUp)];
    QTimer::singleShot(0, su, [su] { QTest::mouseRelease(su, Qt::LeftButton); });
    QTest::mousePress(su, Qt::LeftButton);
    const float nuovoAlfa = LineaMod.Alfa;
    ASSERT_NE(nuovoAlfa, alfa);
    const QString alfaMostrato = w->Grafici->Modello->TxtALfaPos->text();
    const auto nuova = TabellaDellaLinea(LineaMod);
    ASSERT_NE(nuova, vecchia);
    ASSERT_TRUE(banco.finoA([this] { return spostata; }, 10'000'000));
    ASSERT_TRUE(connessa());
    banco.corri(3'000'000);
    fineSposta();

    // The first car holds two parts of the new table and two of the old.
    EXPECT_EQ(a.richieste(CMD_WRT_TBL_COR), 2);
    for (int i = 0; i < NumVociTabCorr; ++i)
        ASSERT_EQ(a.tabellaCorrezione[size_t(i)], i < 2 * NumVociBloccoTabCorr ? nuova[size_t(i)] : vecchia[size_t(i)])
            << i;
    EXPECT_EQ(Scritture(b), 0);
    const QString scartate = caselle();
    EXPECT_TRUE(scartate.contains(Inizio(TestoProprio::ScritteForseEcuPrima))) << scartate.toStdString();
    EXPECT_TRUE(scartate.contains(PartiTabellaPrese(1, true))) << scartate.toStdString();
    EXPECT_TRUE(scartate.contains(SerialeA)) << scartate.toStdString();
    EXPECT_FALSE(scartate.contains(Inizio(TestoProprio::ModificheNonDellaEcu))) << scartate.toStdString();

    // The first car back.
    banco.caselle.boxes.clear();
    a.azzeraConteggi();
    sposta(&a);
    ASSERT_TRUE(connessa());
    banco.corri(2'000'000);
    EXPECT_EQ(a.tabellaCorrezione, nuova);
    EXPECT_EQ(a.richieste(CMD_WRT_TBL_COR), 4);
    EXPECT_FLOAT_EQ(LineaMod.Alfa, nuovoAlfa);
    EXPECT_EQ(w->Grafici->Modello->TxtALfaPos->text(), alfaMostrato);
    EXPECT_EQ(TabellaInChunk(TabCorrezione), TabellaInChunk(TabCorrezioneEcu));
    EXPECT_TRUE(TabelleInParte().isEmpty());
    ASSERT_EQ(banco.caselle.boxes.size(), 1u) << caselle().toStdString();
    const QString detto = banco.caselle.boxes[0].text;
    EXPECT_TRUE(detto.startsWith(Inizio(TestoProprio::TabellaInParteRifatta))) << detto.toStdString();
    EXPECT_TRUE(detto.contains(SerialeA)) << detto.toStdString();
    EXPECT_TRUE(detto.contains(PartiTabellaPrese(1, true))) << detto.toStdString();

    // Nothing is left to say at its next connection.
    banco.caselle.boxes.clear();
    a.azzeraConteggi();
    sposta(&a);
    ASSERT_TRUE(connessa());
    banco.corri(2'000'000);
    EXPECT_TRUE(banco.caselle.boxes.empty()) << caselle().toStdString();
    EXPECT_EQ(a.richieste(CMD_WRT_TBL_COR), 0);
}

} // namespace
