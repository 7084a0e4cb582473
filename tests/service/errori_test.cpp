// The ECU error window: rows by error name, states by error number, the clear.

#include "core/ErroriEcu.h"
#include "link/BancoLink.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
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
        ASSERT_TRUE(banco.connetti()); // a refused request leaves the port to reopen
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

} // namespace
