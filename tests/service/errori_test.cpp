// The ECU error window: rows by error name, states by error number, the clear.

#include "core/ErroriEcu.h"
#include "link/BancoLink.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/SendWait.h"
#include "service/FrmErrEcu.h"
#include "service/TestiPropri.h"
#include "support/GuiApp.h"
#include "util/Lingue.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace {

// n errors named "E<i>" with the states "s0", "s1", "s2"; names[i] replaces
// the name of error i.
QStringList Testi(int n, const std::map<int, QString>& nomi = {})
{
    QStringList t;
    for (int i = 0; i < n; ++i) {
        const auto it = nomi.find(i);
        t.append((it != nomi.end() ? it->second : QStringLiteral("E%1").arg(i)) + QStringLiteral("?s0|s1|s2"));
    }
    return t;
}

struct FinestraErrori : ::testing::Test {
    BancoLink banco;
    void SetUp() override
    {
        guiApp();
        banco.radice.caricaDizionario();
        ObjComm = &banco.comm;
    }
    void TearDown() override
    {
        ObjComm = nullptr;
        TestiErroriEcu.clear();
    }
    static QString cella(FrmErrEcu& f, int r, int c) { return f.MSFlexGrid1->item(r, c)->text(); }
};

TEST_F(FinestraErrori, RowsFollowTheNamesAndStatesTheErrorNumbers)
{
    struct Caso {
        const char* nome;
        QStringList testi;
        int righe;
        std::vector<int> errori; // error of each row, as far as listed
        int nascosta;            // row hidden, -1 none
    };
    const Caso casi[] = {
        {"twenty names", Testi(20), 20, {0, 1, 19}, -1},
        {"forty names", Testi(40), 32, {0, 31}, -1},
        {"hidden name", Testi(20, {{5, "-----"}}), 20, {0, 5, 6, 19}, 5},
        {"unnamed error", Testi(20, {{5, ""}}), 19, {0, 4, 6, 19}, -1},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        TestiErroriEcu = c.testi;
        for (int i = 0; i < 64; ++i)
            banco.comm.SetErrInj(i, 0);
        banco.comm.SetErrInj(6, 2);       // present error 6
        banco.comm.SetErrInj(3, 1);       // present error 3
        banco.comm.SetErrInj(35, 2);      // stored error 3
        banco.comm.SetErrInj(32 + 7, 9);  // a state without a text
        FrmErrEcu f(nullptr);
        ASSERT_EQ(f.MSFlexGrid1->rowCount(), c.righe);
        std::vector<int> errori;
        for (const RigaErrore& r : f.Righe)
            errori.push_back(r.errore);
        for (int e : c.errori)
            EXPECT_NE(std::find(errori.begin(), errori.end(), e), errori.end()) << e;
        for (int r = 0; r < c.righe; ++r) {
            const int e = f.Righe[r].errore;
            EXPECT_EQ(cella(f, r, 0), c.testi[e].section('?', 0, 0)) << r;
            EXPECT_EQ(f.MSFlexGrid1->isRowHidden(r), r == c.nascosta) << r;
            const QString presente = e == 6 ? "s2" : e == 3 ? "s1" : "s0";
            const QString memorizzato = e == 3 ? "s2" : e == 7 ? "" : "s0";
            EXPECT_EQ(cella(f, r, 1), presente) << r;
            EXPECT_EQ(cella(f, r, 2), memorizzato) << r;
            // Red only where the error is present.
            const bool rossa = e == 6 || e == 3;
            EXPECT_EQ(f.MSFlexGrid1->item(r, 1)->background().style() != Qt::NoBrush, rossa) << r;
            if (rossa) {
                EXPECT_EQ(f.MSFlexGrid1->item(r, 1)->background().color(), QColor(0xFF, 0x80, 0x80)) << r;
            }
        }
    }
}

TEST_F(FinestraErrori, CaptionsComeFromTheDictionarySection)
{
    TestiErroriEcu = Testi(3);
    {
        FrmErrEcu f(nullptr);
        EXPECT_EQ(f.MSFlexGrid1->horizontalHeaderItem(0)->text(), "Error");
        EXPECT_EQ(f.CmdErrInjCanc->text(), "Clear");
        EXPECT_EQ(f.windowTitle(), " ECU errors");
    }
    banco.radice.write("LNG/V5.diz", "###\r\n#English\r\nA\r\nB\r\n");
    ObjLingue.LoadDizionario();
    FrmErrEcu f(nullptr);
    EXPECT_EQ(f.MSFlexGrid1->horizontalHeaderItem(0)->text(), "");
    EXPECT_EQ(f.CmdErrInjCanc->text(), "");
    EXPECT_EQ(f.windowTitle(), " ");
    EXPECT_EQ(f.MSFlexGrid1->rowCount(), 3);
}

TEST_F(FinestraErrori, ClearEmptiesTheStatesOnlyWhenTheEcuAcknowledged)
{
    TestiErroriEcu = Testi(20);
    ImpostaLinguaTestiPropri(QStringLiteral("Italiano"));
    const auto inglese = qScopeGuard([] { ImpostaLinguaTestiPropri(QStringLiteral("English")); });
    for (bool rifiuta : {true, false}) {
        SCOPED_TRACE(rifiuta ? "refused" : "acknowledged");
        ASSERT_TRUE(banco.connetti());
        const int aperture = banco.porte.com.openCalls;
        banco.comm.SetErrInj(4, 1);
        banco.comm.SetErrInj(36, 2);
        banco.ecu.azzeraGuasti();
        if (rifiuta) {
            Guasto g;
            g.tipo = TipoGuasto::Stato;
            g.comando = CMD_CANC_ERR;
            banco.ecu.aggiungiGuasto(g);
        }
        QWidget principale;
        auto* CmdErrInj = new QPushButton(&principale);
        CmdErrInj->show();
        QPointer<FrmErrEcu> f = new FrmErrEcu(&principale);
        QObject::connect(f, &FrmErrEcu::ErroriCancellati, CmdErrInj, &QWidget::hide);
        banco.ecu.azzeraConteggi();
        f->CmdErrInjCanc->click();
        EXPECT_GE(banco.ecu.richieste(CMD_CANC_ERR), 1);
        ASSERT_FALSE(banco.ecu.storico().isEmpty());
        if (!rifiuta) {
            EXPECT_EQ(banco.ecu.storico().last().toHex(), "4102031454");
        }
        EXPECT_EQ(cella(*f, 4, 1), rifiuta ? "s1" : "");
        EXPECT_EQ(cella(*f, 4, 2), rifiuta ? "s2" : "");
        EXPECT_EQ(CmdErrInj->isHidden(), !rifiuta);
        // A refusal is no lost link: the port stays open, the link ready.
        EXPECT_EQ(banco.porte.com.openCalls, aperture);
        EXPECT_EQ(banco.comm.ComState, ComPronto);
        // In the language in use.
        EXPECT_EQ(f->LblEsito->text(),
                  rifiuta ? QStringLiteral("La centralina non ha cancellato i suoi errori") : QString());
        // The next tick shows what the ECU holds now.
        f->AggiornaStatoErrori();
        EXPECT_EQ(cella(*f, 4, 1), rifiuta ? "s1" : "s0");
        // Esc closes and deletes the window: the next opening builds it anew.
        f->Command2->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(f.isNull());
    }
}

// The window deletes itself when it is closed, also while its clear waits
// for the ECU: it goes once the clear has ended, and the clear ends without
// touching it (the main window's close cannot delete it meanwhile, since the
// main window waits for every wait to end; an owner that goes is tried as
// the harder case).
TEST_F(FinestraErrori, ClosedWhileItsClearWaitsTheClearEndsWithoutIt)
{
    TestiErroriEcu = Testi(20);
    enum class Via { Esc, CasellaChiusura, Proprietario };
    struct Caso {
        const char* nome;
        TipoGuasto guasto;
        Via via;
    };
    const Caso casi[] = {
        {"lost, Esc", TipoGuasto::Perso, Via::Esc},
        {"lost, close box", TipoGuasto::Perso, Via::CasellaChiusura},
        {"lost, owner gone", TipoGuasto::Perso, Via::Proprietario},
        {"late, Esc", TipoGuasto::Tardi, Via::Esc},
        {"late, close box", TipoGuasto::Tardi, Via::CasellaChiusura},
        {"late, owner gone", TipoGuasto::Tardi, Via::Proprietario},
        {"refused, Esc", TipoGuasto::Stato, Via::Esc},
        {"refused, close box", TipoGuasto::Stato, Via::CasellaChiusura},
        {"refused, owner gone", TipoGuasto::Stato, Via::Proprietario},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(banco.finoA([this] { return banco.comm.ComState == ComPronto; }, 20'000'000));
        banco.ecu.azzeraGuasti();
        Guasto g;
        g.tipo = c.guasto;
        g.comando = CMD_CANC_ERR;
        banco.ecu.aggiungiGuasto(g);
        banco.ecu.azzeraConteggi();
        auto principale = std::make_unique<QWidget>();
        QPointer<FrmErrEcu> f = new FrmErrEcu(principale.get());
        f->show();
        int cancellate = 0;
        QObject::connect(f, &FrmErrEcu::ErroriCancellati, [&cancellate] { ++cancellate; });
        bool chiusa = false;
        // Closed as soon as the clear is on its way, and deleted at once, as
        // the event loop of the wait deletes it.
        banco.aOgniPasso = [&] {
            if (chiusa || !f || banco.ecu.richieste(CMD_CANC_ERR) == 0)
                return;
            chiusa = true;
            switch (c.via) {
            case Via::Esc:
                QTest::keyPress(f, Qt::Key_Escape);
                QTest::keyRelease(f, Qt::Key_Escape);
                break;
            case Via::CasellaChiusura:
                f->close();
                break;
            case Via::Proprietario:
                principale.reset();
                break;
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        f->CmdErrInjCanc->click();
        banco.aOgniPasso = nullptr;
        EXPECT_TRUE(chiusa);
        // Gone once the clear's handler has returned (its button was still
        // at work below it).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(f.isNull());
        EXPECT_EQ(cancellate, 0);
        // The clear went on to its end: a silence is not sent again, a
        // refusal has the link's resends.
        EXPECT_EQ(banco.ecu.richieste(CMD_CANC_ERR),
                  c.guasto == TipoGuasto::Stato ? banco.comm.NumReSendEffettivo() + 1 : 1);
        EXPECT_EQ(RichiestaInVolo(), 0u);
    }
}

// A clear the ECU does not answer holds the window for one reply wait (it is
// not sent again: the ECU may have cleared and lost its answer), says that
// the answer did not come, and the next read of the errors says whether the
// ECU had cleared them.
TEST_F(FinestraErrori, AnUnansweredClearWaitsOnceAndTheNextReadSaysHowItWent)
{
    TestiErroriEcu = Testi(20);
    for (bool tornano : {false, true}) {
        SCOPED_TRACE(tornano ? "the errors come back" : "the ECU had cleared");
        ASSERT_TRUE(banco.finoA([this] { return banco.comm.ComState == ComPronto; }, 20'000'000));
        banco.ecu.azzeraGuasti();
        banco.ecu.errori.fill(0);
        banco.ecu.errori[4] = 1;
        banco.ecu.errori[36] = 2;
        const QByteArray lettura = CreaMsg(HeaderRichiesta, IndirizzoEcu, CMD_READ_ERR, QByteArray());
        ASSERT_TRUE(InviaAttendi(banco.comm, lettura));
        FrmErrEcu f(nullptr);
        ASSERT_EQ(cella(f, 4, 1), "s1");
        banco.ecu.aggiungiGuasto({TipoGuasto::Perso, CMD_CANC_ERR});
        banco.ecu.azzeraConteggi();
        const double inizio = TempoMicrosecondi();
        f.CmdErrInjCanc->click();
        const double durata = TempoMicrosecondi() - inizio;
        EXPECT_EQ(banco.ecu.richieste(CMD_CANC_ERR), 1);
        EXPECT_LE(durata, banco.comm.AttesaGlobale_usec + banco.comm.Idle_usec + 1e6);
        EXPECT_EQ(f.LblEsito->text(), TestoPropri(TestoProprio::ErroriSenzaRisposta));
        EXPECT_TRUE(f.CmdErrInjCanc->isEnabled());
        // Nothing read yet: the window still cannot tell.
        f.AggiornaStatoErrori();
        EXPECT_EQ(f.LblEsito->text(), TestoPropri(TestoProprio::ErroriSenzaRisposta));

        ASSERT_TRUE(banco.finoA([this] { return banco.comm.ComState == ComPronto; }, 20'000'000));
        if (tornano)
            banco.ecu.errori[4] = 1;
        ASSERT_TRUE(InviaAttendi(banco.comm, lettura));
        f.AggiornaStatoErrori();
        EXPECT_EQ(cella(f, 4, 1), tornano ? "s1" : "s0");
        EXPECT_EQ(f.LblEsito->text(), TestoPropri(tornano ? TestoProprio::ErroriNonCancellati
                                                          : TestoProprio::ErroriCancellatiDopo));
        // The label keeps to its language.
        ImpostaLinguaTestiPropri(QStringLiteral("Italiano"));
        f.CambioLingua();
        EXPECT_EQ(f.LblEsito->text(), TestoPropri(tornano ? TestoProprio::ErroriNonCancellati
                                                          : TestoProprio::ErroriCancellatiDopo));
        ImpostaLinguaTestiPropri(QStringLiteral("English"));
    }
}

} // namespace
