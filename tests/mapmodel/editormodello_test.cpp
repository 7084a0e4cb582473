// The model editor on the virtual clock: pacing of a held button, bounds,
// limiters and constraints, the point rules, the resets, and the table the
// scheduler then writes to the simulated ECU.

#include "mapmodel/EditorModello.h"

#include "core/CorrectionTable.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "mapmodel/PaginaModello.h"
#include "link/Frames.h"
#include "mainwindow/LogicaPrincipale.h"
#include "requests/CorrectionTableEcu.h"
#include "support/BlocchiEcu.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"
#include "util/GlobFunct.h"

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

namespace {

struct Editor : ::testing::Test {
    VirtualTime tempo;
    RecordingMessages caselle;
    EditorModello ed;
    std::vector<double> passi; // clock of every step, in s
    int rilasciaDopo = 0;      // release after this many steps
    int ridisegni = 0;

    void SetUp() override
    {
        DisponiMatriceModDefault(LineaMod);
        RitardoScritturaTabCorr = 0;
        ed.plottaMatricePunti = [this](bool) { ++ridisegni; };
        ed.plottaLineaRif = [this] {
            passi.push_back(TempoMicrosecondi() / 1e6);
            if (int(passi.size()) == rilasciaDopo)
                ed.Rilascia();
        };
    }

    // Holds a button for n steps (or until its bound ends the loop), then releases it.
    void Tieni(TastoModello t, int n)
    {
        passi.clear();
        rilasciaDopo = n;
        ed.Premi(t);
        ed.Rilascia(); // the button's release, also when nothing moved
    }
};

TEST_F(Editor, PausaAccelerataFinoAUnOttantesimo)
{
    Tieni(TastoModello::OffsetUp, 22);
    ASSERT_EQ(passi.size(), 22u);
    double atteso = 0.2;
    for (size_t k = 1; k < passi.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(passi[k] - passi[k - 1], atteso, 1e-6);
        if (atteso > 1.0 / 80)
            atteso /= 1.2;
    }
    EXPECT_NEAR(passi[1] - passi[0], 0.2, 1e-6);
    EXPECT_NEAR(passi[2] - passi[1], 0.1667, 1e-4);
    EXPECT_NEAR(passi[3] - passi[2], 0.1389, 1e-4);
    EXPECT_NEAR(passi[17] - passi[16], 0.0108, 1e-4); // after the 16th step the pace stays
    EXPECT_NEAR(passi[21] - passi[20], 0.0108, 1e-4);
    EXPECT_EQ(RitardoScritturaTabCorr, 2.0);
}

TEST_F(Editor, PendenzaEOffsetTrattenutiDalLimite)
{
    struct Caso {
        TastoModello tasto;
        float alfa, offset;
        const char* alfaAtteso;
        const char* offsetAtteso;
    };
    const Caso casi[] = {
        {TastoModello::AlfaUp, 1.0f, 0.0f, "1,54", "0,0"},
        {TastoModello::OffsetUp, 1.0f, 0.0f, "1,00", "10,8"},
        {TastoModello::OffsetDown, 1.0f, 0.05f, "1,00", "0,0"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(int(c.tasto));
        DisponiMatriceModDefault(LineaMod);
        LineaMod.Alfa = c.alfa;
        LineaMod.Offset = c.offset;
        Tieni(c.tasto, 150);
        ed.AggiornaStatoPuntoMod();
        EXPECT_EQ(ed.TxtALfaPos.testo.toStdString(), c.alfaAtteso);
        EXPECT_EQ(ed.TxtOffsetPos.testo.toStdString(), c.offsetAtteso);
        // The line's end stays at or below 31 ms.
        EXPECT_LE(float(LineaMod.Alfa * 20.096 + LineaMod.Offset), 31.0f);
        // The line is shown selected: all labels and its box yellow.
        EXPECT_EQ(ed.GetSelPunto(), 0);
    }
}

TEST_F(Editor, TrenoDelPuntoDueSiFermaPrimaDelCinque)
{
    ed.LblPntMod_Click(2);
    Tieni(TastoModello::Left, 400);
    EXPECT_NEAR(LineaMod.X[2], 19.07, 0.01);
    EXPECT_NEAR(LineaMod.X[3], 19.46, 0.01);
    EXPECT_NEAR(LineaMod.X[4], 19.71, 0.01);
    EXPECT_FLOAT_EQ(LineaMod.X[5], 20.096f);
    EXPECT_FLOAT_EQ(LineaMod.X[6], 23.68f); // slot 6 is carried, never touched
}

TEST_F(Editor, PuntiCheNonSiMuovono)
{
    struct Caso {
        int selezione; // -1 none, 6: the slope box (all labels yellow)
        TastoModello tasto;
        bool muove;
    };
    const Caso casi[] = {
        {-1, TastoModello::Up, false},  {0, TastoModello::Up, false},    {0, TastoModello::Left, false},
        {0, TastoModello::Down, false}, {5, TastoModello::Left, false},  {5, TastoModello::Right, false},
        {5, TastoModello::Up, true},    {6, TastoModello::Down, false},  {1, TastoModello::Right, true},
        {4, TastoModello::Left, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.selezione);
        DisponiMatriceModDefault(LineaMod);
        ed.DeselezionaPuntiMod();
        if (c.selezione == 6)
            ed.TxtALfaPos_Click();
        else if (c.selezione >= 0)
            ed.LblPntMod_Click(c.selezione);
        RitardoScritturaTabCorr = 0;
        ridisegni = 0;
        const TipoLineaMod prima = LineaMod;
        Tieni(c.tasto, 3);
        EXPECT_EQ(ridisegni > 0, c.muove);
        EXPECT_EQ(LineaMod.DeltaX != prima.DeltaX || LineaMod.DeltaY != prima.DeltaY, c.muove);
        // A release arms the table write even when nothing moved.
        EXPECT_EQ(RitardoScritturaTabCorr, 2.0);
    }
}

// One press of each button moves its value by one step, in its own
// direction: Left raises the point's petrol time and Right lowers it, Up
// raises the gas shift and Down lowers it.
TEST_F(Editor, OgniTastoUnPassoNelSuoVerso)
{
    struct Caso {
        TastoModello tasto;
        int punto; // selected point; -1: the slope or offset box
        float TipoLineaMod::*campo;
        std::array<float, NumPuntiLineaMod> TipoLineaMod::*array;
        double passo;
    };
    const Caso casi[] = {
        {TastoModello::Left, 2, nullptr, &TipoLineaMod::DeltaX, +0.128},
        {TastoModello::Right, 2, nullptr, &TipoLineaMod::DeltaX, -0.128},
        {TastoModello::Up, 3, nullptr, &TipoLineaMod::DeltaY, +0.104},
        {TastoModello::Down, 3, nullptr, &TipoLineaMod::DeltaY, -0.104},
        {TastoModello::AlfaUp, -1, &TipoLineaMod::Alfa, nullptr, +0.01},
        {TastoModello::AlfaDown, -1, &TipoLineaMod::Alfa, nullptr, -0.01},
        {TastoModello::OffsetUp, -1, &TipoLineaMod::Offset, nullptr, +0.104},
        {TastoModello::OffsetDown, -1, &TipoLineaMod::Offset, nullptr, -0.104},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(int(c.tasto));
        DisponiMatriceModDefault(LineaMod);
        LineaMod.Offset = 1.04f;
        CalcolaLineaMod();
        ed.DeselezionaPuntiMod();
        if (c.punto >= 0)
            ed.LblPntMod_Click(c.punto);
        const TipoLineaMod prima = LineaMod;
        Tieni(c.tasto, 1);
        if (c.campo) {
            EXPECT_NEAR(LineaMod.*c.campo - prima.*c.campo, c.passo, 1e-5);
        } else {
            EXPECT_NEAR((LineaMod.*c.array)[size_t(c.punto)] - (prima.*c.array)[size_t(c.punto)], c.passo, 1e-5);
            CalcolaLineaMod();
            const auto& nuovo = c.array == &TipoLineaMod::DeltaX ? LineaMod.X : LineaMod.Y;
            const auto& vecchio = c.array == &TipoLineaMod::DeltaX ? prima.X : prima.Y;
            EXPECT_NEAR(nuovo[size_t(c.punto)] - vecchio[size_t(c.punto)], c.passo, 1e-5); // the point moves with it
        }
    }
}

TEST_F(Editor, SelezioneNeiColori)
{
    ed.TxtYPos_Click(2);
    EXPECT_EQ(ed.GetSelPunto(), 3);
    EXPECT_EQ(ed.TxtXPos[2].colore, ColoreGiallo);
    EXPECT_TRUE(ed.TxtYPos[2].rilievo);
    EXPECT_EQ(ed.TxtXPos[1].colore, ColoreBianco);
    ed.DeselezionaPuntiMod();
    EXPECT_EQ(ed.GetSelPunto(), -1);
    EXPECT_FALSE(ed.TxtYPos[2].rilievo);
}

TEST_F(Editor, VincoloTieneIlGasNelGrafico)
{
    ed.LblPntMod_Click(5);
    LineaMod.Offset = 10.8f;
    Tieni(TastoModello::Up, 30);
    CalcolaLineaMod();
    EXPECT_LE(LineaMod.Y[5], 31.0f);
    ed.LblPntMod_Click(1);
    Tieni(TastoModello::Down, 300);
    CalcolaLineaMod();
    EXPECT_GE(LineaMod.Y[1], 0.0f);
}

TEST_F(Editor, ValoriMostratiComeLiRiceveLaCentralina)
{
    struct Caso {
        float v;
        int decimali;
        const char* testo;
    };
    const Caso casi[] = {
        {1.54f, 2, "1,54"}, {1.5399995f, 2, "1,54"}, {8.064f, 1, "8,0"}, {10.816f, 1, "10,8"}, {0.29f, 2, "0,29"},
        {-0.104f, 1, "-0,2"}, {-0.1f, 1, "-0,1"}, {3.84f, 1, "3,8"},  {0.0f, 1, "0,0"},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(FormattaSingolo(c.v, c.decimali, 1), c.testo) << c.v;
}

// Until the connected ECU's table is on the page the editor takes nothing:
// no step, no reset, no write armed. Offline the line is the program's own.
TEST_F(Editor, NienteModificheFinoAllaTabellaDellEcu)
{
    ClsComm comm;
    ObjComm = &comm;
    MsgResetModello = QStringLiteral("Reset model?");
    MsgResetLinea = QStringLiteral("Reset line?");
    struct Caso {
        const char* nome;
        StatoLink stato;
        bool tabellaMostrata;
        bool prende;
    };
    const Caso casi[] = {
        {"searching", ComApertura, false, false},
        {"connected, first reads", ComPronto, false, false},
        {"link closed", ComChiuso, false, false},
        {"offline", ComFermo, false, true},
        {"connected, table shown", ComPronto, true, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        comm.ComState = c.stato;
        ModelloDallaEcu = c.tabellaMostrata;
        for (int modifica = 0; modifica < 3; ++modifica) {
            DisponiMatriceModDefault(LineaMod);
            LineaMod.Alfa = 1.1f;
            LineaMod.DeltaY[2] = 0.416f;
            CalcolaLineaMod();
            const TipoLineaMod prima = LineaMod;
            RitardoScritturaTabCorr = 0;
            caselle.answers = {MsgResult::Yes};
            ed.DeselezionaPuntiMod();
            if (modifica == 0) {
                Tieni(TastoModello::OffsetUp, 3);
                // A press taken shows the whole line selected; one refused leaves all as it was.
                EXPECT_EQ(ed.GetSelPunto(), c.prende ? 0 : -1);
            } else if (modifica == 1)
                ed.CmdReset_Click();
            else
                ed.CmdResetLine_Click();
            const bool cambiata = LineaMod.Offset != prima.Offset || LineaMod.Alfa != prima.Alfa
                                  || LineaMod.DeltaY != prima.DeltaY;
            EXPECT_EQ(cambiata, c.prende) << modifica;
            EXPECT_EQ(RitardoScritturaTabCorr, c.prende ? 2.0 : 0.0) << modifica;
        }
    }
    ModelloDallaEcu = false;
    ObjComm = nullptr;
}

// A hold under way when the link goes (the page's line then belongs to the
// connection before) stops at its next step and arms no write.
TEST_F(Editor, UnaNuovaConnessioneFermaLaPressione)
{
    ClsComm comm;
    comm.ComState = ComPronto;
    ObjComm = &comm;
    ModelloDallaEcu = true;
    ed.plottaLineaRif = [this] {
        passi.push_back(TempoMicrosecondi() / 1e6);
        if (passi.size() == 2)
            ModelloDallaEcu = false; // the link closed: a fresh connection
        if (passi.size() == 10)
            ed.Rilascia();
    };
    Tieni(TastoModello::OffsetUp, 10);
    EXPECT_EQ(passi.size(), 2u);
    EXPECT_NEAR(LineaMod.Offset, 2 * 0.104, 1e-5);
    EXPECT_EQ(RitardoScritturaTabCorr, 0.0);
    ObjComm = nullptr;
}

TEST_F(Editor, ResetConSiENo)
{
    ClsComm comm;
    ObjComm = &comm;
    ModelloDallaEcu = true;
    const QString domandaModello = MsgResetModello = QStringLiteral("Reset model?");
    MsgResetLinea = QStringLiteral("Reset line?");
    for (bool linea : {false, true})
        for (MsgResult risposta : {MsgResult::No, MsgResult::Yes}) {
            SCOPED_TRACE(linea);
            LineaMod.Alfa = 1.2f;
            LineaMod.DeltaY[2] = 0.416f;
            RitardoScritturaTabCorr = 0;
            caselle.boxes.clear();
            caselle.answers = {risposta};
            comm.ScadenzaWDog = 0;
            linea ? ed.CmdResetLine_Click() : ed.CmdReset_Click();
            ASSERT_EQ(caselle.boxes.size(), 1u);
            EXPECT_EQ(caselle.boxes[0].text, linea ? MsgResetLinea : domandaModello);
            EXPECT_EQ(caselle.boxes[0].buttons, MsgButtons::YesNo);
            EXPECT_GT(comm.ScadenzaWDog, 0); // the reply deadline restarts after either answer
            const bool si = risposta == MsgResult::Yes;
            EXPECT_EQ(RitardoScritturaTabCorr, si ? 2.0 : 0.0);
            EXPECT_EQ(LineaMod.DeltaY[2], si ? 0.0f : 0.416f);
            // The full reset puts the slope back; the line reset keeps it.
            EXPECT_EQ(LineaMod.Alfa, si && !linea ? 1.0f : 1.2f);
        }
    ModelloDallaEcu = false;
    ObjComm = nullptr;
}

// The editor with the main scheduler writing the table to the simulated ECU.
struct EditorSuEcu : ::testing::Test {
    BancoLink banco;
    VistaPrincipale vista;
    LogicaPrincipale logica{vista};
    EditorModello ed;

    void SetUp() override
    {
        ASSERT_TRUE(banco.connetti());
        ObjComm = &banco.comm;
        FirmwareVerificato = true;
        LetturaIniziale = ConnessioneInCorso = false;
        logica.StatoIniziale();
        ModelloDallaEcu = true; // the ECU's table is on the page: the editor takes edits
        DisponiMatriceModDefault(LineaMod);
        banco.ecu.tabellaCorrezione.fill(77);
        banco.ecu.azzeraConteggi();
    }
    void TearDown() override
    {
        ObjComm = nullptr;
        FirmwareVerificato = ModelloDallaEcu = false;
    }
    // The scheduler runs until the armed write is done.
    void Scrivi()
    {
        ASSERT_EQ(RitardoScritturaTabCorr, 2.0);
        for (int i = 0; i < 400 && RitardoScritturaTabCorr != 0; ++i) {
            logica.TickTimer2();
            banco.corri(14000);
        }
        ASSERT_EQ(RitardoScritturaTabCorr, 0.0);
    }
    // Holds a button until its limit holds it, then releases it.
    void Tieni(TastoModello t)
    {
        int n = 0;
        ed.plottaLineaRif = [&] {
            if (++n == 120)
                ed.Rilascia();
        };
        ed.Premi(t);
    }
};

TEST_F(EditorSuEcu, ResetScriveLaLineaDiFabbrica)
{
    banco.caselle.answers = {MsgResult::Yes};
    LineaMod.Alfa = 1.3f;
    ed.CmdReset_Click();
    Scrivi();
    // Four writes of 48 entries, then four reads back.
    std::vector<int> comandi; // from the first write on
    for (const QByteArray& f : banco.ecu.storico())
        if (GetCmdMsg(f) == CMD_WRT_TBL_COR || (!comandi.empty() && GetCmdMsg(f) == CMD_READ_TBL_COR))
            comandi.push_back(GetCmdMsg(f));
    EXPECT_EQ(comandi, (std::vector<int>{CMD_WRT_TBL_COR, CMD_WRT_TBL_COR, CMD_WRT_TBL_COR, CMD_WRT_TBL_COR,
                                         CMD_READ_TBL_COR, CMD_READ_TBL_COR, CMD_READ_TBL_COR, CMD_READ_TBL_COR}));
    const auto& t = banco.ecu.tabellaCorrezione;
    for (int i = 0; i <= 184; ++i)
        ASSERT_EQ(t[size_t(i)], 0) << i;
    EXPECT_EQ(t[185], 1000);
    const int punti[] = {0, 30, 63, 94, 125, 157};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t[size_t(186 + i)], punti[i]);
}

TEST_F(EditorSuEcu, TenereSuArrivaAlLimiteEScriveUnaVolta)
{
    Tieni(TastoModello::AlfaUp);
    Scrivi();
    EXPECT_EQ(banco.ecu.tabellaCorrezione[185], 1540);
    EXPECT_EQ(banco.ecu.richieste(CMD_WRT_TBL_COR), 4);

    DisponiMatriceModDefault(LineaMod);
    Tieni(TastoModello::OffsetUp);
    Scrivi();
    EXPECT_EQ(banco.ecu.tabellaCorrezione[184], 10816);
}

// Six quick clicks of the offset's + button, each press and release a real
// mouse event, 60 ms apart: the later ones come while the first holds pause
// and while the table they armed is written (the main scheduler runs inside
// every wait). Every click makes its step, and the ECU gets the line of all
// six.
TEST_F(EditorSuEcu, EveryQuickClickMakesItsStepAlsoWhileTheTableIsWritten)
{
    guiApp();
    QWidget pagina;
    PaginaModello pm(&pagina);
    pagina.show();
    QPushButton* piu = pm.Tasti[size_t(TastoModello::OffsetUp)];
    ASSERT_TRUE(piu->isEnabled());
    const float prima = LineaMod.Offset;
    const double inizio = TempoMicrosecondi();
    constexpr int NumClic = 6;
    int premuti = 1, rilasciati = 0, passo = 0, scritte = 0;
    banco.aOgniPasso = [&] {
        if (++passo % 14 == 0)
            logica.TickTimer2();
        scritte = std::max(scritte, banco.ecu.richieste(CMD_WRT_TBL_COR));
        const double ms = (TempoMicrosecondi() - inizio) / 1000.0;
        if (rilasciati < premuti && ms >= 60.0 * rilasciati + 20) {
            ++rilasciati;
            QTest::mouseRelease(piu, Qt::LeftButton);
        } else if (premuti < NumClic && rilasciati == premuti && ms >= 60.0 * premuti) {
            ++premuti;
            QTest::mousePress(piu, Qt::LeftButton);
        }
    };
    QTest::mousePress(piu, Qt::LeftButton); // returns once every click has had its turn
    banco.finoA([&] { return rilasciati == NumClic; }, 5'000'000);
    ASSERT_EQ(rilasciati, NumClic);
    EXPECT_GT(scritte, 0); // the table was being written meanwhile
    EXPECT_NEAR(LineaMod.Offset, prima + NumClic * PassoTempoGas, 1e-5);
    banco.finoA([] { return RitardoScritturaTabCorr == 0.0; }, 10'000'000);
    banco.aOgniPasso = nullptr;
    ASSERT_EQ(RitardoScritturaTabCorr, 0.0);
    EXPECT_EQ(banco.ecu.tabellaCorrezione, TabellaDellaLinea(LineaMod));
}

} // namespace
