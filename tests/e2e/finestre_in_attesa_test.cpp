// The main window closed while a window of it waits for the ECU: the real
// program in this process, with its real timers, against the simulated ECU on
// a pseudo-terminal that answers late, slowly, not at all or with its error
// status.
// The errors window during its clear and during the error read, the injector,
// gas-level and Expert windows while a write of theirs is on the wire, the
// viewer during a live read, the update window during the reads of its Next: the program ends, every wait ends without
// touching a window that went, and nothing breaks. (Each window's own Esc
// and close box during its waits are tried in the window's own tests, on the
// link bench.)

#include "core/Records.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "service/FrmErrEcu.h"
#include "service/FrmInjSet.h"
#include "service/FrmLevelSetting.h"
#include "service/FrmSetExpert.h"
#include "service/FrmUpdate.h"
#include "support/FinestraEcuPty.h"
#include "util/MessageService.h"
#include "viewer/FrmView.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

enum class Finestra { ErroriCancellazione, ErroriLettura, Iniettori, Livello, Expert, Viewer, Aggiornamento };

struct Caso {
    const char* nome;
    Finestra finestra;
    TipoGuasto guasto;
    uint8_t comando; // the request the window's wait is for
    // Instead of the fault: every reply slow (within the reply wait) once the
    // window is open.
    bool lenta = false;
};

struct FinestreInAttesa : FinestraEcuPty {
    void SetUp() override
    {
        FinestraEcuPty::SetUp();
        fissaCom1();
    }
    void TearDown() override
    {
        ImpostaSenzaDomande(false);
        setMostraFrmView({});
        FinestraEcuPty::TearDown();
    }

    // Opens the window from the main window, as its button does; the
    // viewer opens modally from the scheduler's tick a moment later (into
    // aperta, which the viewer's own loop then runs under).
    void apri(Finestra f, QPointer<QWidget>& aperta)
    {
        FrmZB316* w = FinestraPrincipale;
        switch (f) {
        case Finestra::ErroriCancellazione:
        case Finestra::ErroriLettura:
            w->CmdErrInj_Click();
            aperta = w->findChild<FrmErrEcu*>();
            return;
        case Finestra::Iniettori:
            w->CmdTpyInj_Click();
            aperta = w->findChild<FrmInjSet*>();
            return;
        case Finestra::Livello:
            w->CmdTpyGLS_Click();
            aperta = w->findChild<FrmLevelSetting*>();
            return;
        case Finestra::Expert:
            w->CmdExpert_Click();
            aperta = w->findChild<FrmSetExpert*>();
            return;
        case Finestra::Aggiornamento:
            // Modal, as the firmware check opens it; found once it shows.
            QTimer::singleShot(0, w, [w] { MostraFrmUpdate(w, false); });
            return;
        case Finestra::Viewer:
            setMostraFrmView([&aperta](QWidget* owner) {
                FrmView v(owner);
                aperta = &v;
                v.exec();
            });
            w->CmdView_Click();
            return;
        }
    }
};

// ctest names a case by its printed parameter.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

const Caso Casi[] = {
    {"errors, clear unanswered", Finestra::ErroriCancellazione, TipoGuasto::Perso, CMD_CANC_ERR},
    {"errors, clear answered late", Finestra::ErroriCancellazione, TipoGuasto::Tardi, CMD_CANC_ERR},
    {"errors, clear refused", Finestra::ErroriCancellazione, TipoGuasto::Stato, CMD_CANC_ERR},
    {"errors, during the error read", Finestra::ErroriLettura, TipoGuasto::Tardi, CMD_READ_ERR},
    {"injectors, during a block-3 write", Finestra::Iniettori, TipoGuasto::Tardi, CMD_WRT_MEM3},
    {"gas level, during a block-3 write", Finestra::Livello, TipoGuasto::Tardi, CMD_WRT_MEM3},
    {"Expert, during a block-5 write", Finestra::Expert, TipoGuasto::Tardi, CMD_WRT_MEM5},
    {"viewer, during a live read", Finestra::Viewer, TipoGuasto::Tardi, CMD_READ_MEM1, true},
    {"update, during Next's reads", Finestra::Aggiornamento, TipoGuasto::Tardi, CMD_READ_MEM1, true},
};

struct ChiusuraInAttesa : FinestreInAttesa, ::testing::WithParamInterface<Caso> {};

TEST_P(ChiusuraInAttesa, TheMainWindowClosedWhileAWindowWaitsEndsTheProgramAndLeavesTheWindowAlone)
{
    const Caso& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(avviaEcu());
    FirmwareVerificato = false; // (a test before may have left it)
    ASSERT_NO_FATAL_FAILURE(avviaFinestra());
    ASSERT_TRUE(AttendiEventi([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30'000));
    QPointer<FrmZB316> principale = FinestraPrincipale;
    QPointer<QWidget> finestra;
    if (!c.lenta)
        ecu.conSim([&](EcuSim& sim) {
            sim.aggiungiGuasto({c.guasto, c.comando});
            return 0;
        });
    // Everything from a probe on the event loop, which runs inside the
    // program's waits and the viewer's own loop: the window opened, its
    // wait begun as a click or a tick would, and once its request is on
    // the wire the main window closed: by its close box; with the modal
    // viewer open, by the end asked for from outside (a signal).
    enum class Fase { Apri, Attesa, Chiusa } fase = Fase::Apri;
    int primaDellaFinestra = -1;
    auto richieste = [&] { return ecu.conSim([&](EcuSim& sim) { return sim.richieste(c.comando); }); };
    QTimer sonda;
    QObject::connect(&sonda, &QTimer::timeout, [&] {
        if (!principale)
            return;
        switch (fase) {
        case Fase::Apri:
            fase = Fase::Attesa;
            apri(c.finestra, finestra);
            switch (c.finestra) {
            // (Out of the probe's own handler, which its timer does not
            // enter again while it runs.)
            case Finestra::ErroriCancellazione:
                QTimer::singleShot(0, finestra.data(), [f = QPointer<QWidget>(finestra)] {
                    if (auto* e = qobject_cast<FrmErrEcu*>(f.data()))
                        e->CmdErrInjCanc->click();
                });
                break;
            case Finestra::ErroriLettura:
                QTimer::singleShot(0, principale.data(), [principale] {
                    if (principale)
                        principale->CaricaErroriEcu();
                });
                break;
            case Finestra::Iniettori:
            case Finestra::Livello:
                Blk3DaScrivere.SwtchTemp = Blk3.SwtchTemp == 40 ? 41 : 40;
                RitardoScritturaBlk3 = 1.0;
                break;
            case Finestra::Expert:
                Blk5DaScrivere.TemperUnderPreInj = Blk5.TemperUnderPreInj == 12 ? 13 : 12;
                RitardoScritturaBlk5 = 1.0;
                break;
            case Finestra::Viewer:
            case Finestra::Aggiornamento:
                break; // their own loop runs their waits
            }
            return;
        case Fase::Attesa:
            if (!finestra && c.finestra == Finestra::Aggiornamento) {
                auto* f = qobject_cast<FrmUpdate*>(QApplication::activeModalWidget());
                finestra = f;
                if (f)
                    QTimer::singleShot(0, f, [f] { f->CmdUpdate->click(); }); // Next
            }
            if (!finestra)
                return;
            if (primaDellaFinestra < 0) {
                primaDellaFinestra = richieste();
                if (c.lenta)
                    ecu.conSim([](EcuSim& sim) {
                        sim.ritardoRispostaUs = 1'500'000;
                        return 0;
                    });
            }
            if (richieste() == primaDellaFinestra && c.lenta)
                return;
            if (richieste() == 0)
                return;
            fase = Fase::Chiusa;
            if (c.finestra == Finestra::Viewer || c.finestra == Finestra::Aggiornamento)
                principale->FineSenzaDomande();
            else
                principale->close();
            return;
        case Fase::Chiusa:
            return;
        }
    });
    ecu.conSim([](EcuSim& sim) {
        sim.azzeraConteggi();
        return 0;
    });
    sonda.start(1);
    ASSERT_TRUE(AttendiEventi([&] { return fase == Fase::Chiusa || !principale; }, 60'000))
        << QString::fromLatin1(radice.read("BIN/RxTx.TXT").right(2000)).toStdString();
    EXPECT_TRUE(AttendiEventi([&] { return !principale || principale->Scaricata(); }, 60'000));
    sonda.stop();
    EXPECT_EQ(fase, Fase::Chiusa);
    AttendiEventi([&] { return principale.isNull() && finestra.isNull(); }, 5'000);
    EXPECT_TRUE(principale.isNull());
    EXPECT_TRUE(finestra.isNull());
    EXPECT_EQ(ObjComm, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Finestre, ChiusuraInAttesa, ::testing::ValuesIn(Casi));

} // namespace
