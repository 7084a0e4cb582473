// The road of an edit through the real link into the simulated ECU: the
// scheduler served every 28 ms of virtual time, as the main scheduler's
// fastest slot does, with and without faults on the line.

#include "core/Codecs.h"
#include "core/EcuDelleScritture.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Frames.h"
#include "requests/Scheduler.h"
#include "support/BlocchiEcu.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

std::vector<bool*> Flags()
{
    return {&RichiestaScritturaBlk3, &RichiestaScritturaBlk5, &RichiestaScritturaBlk2, &RichiestaCambioStatoEcu,
            &RichiestaLetturaTabCorr, &RichiestaLetturaBlk3, &RichiestaLetturaDatiCollaudo, &RichiestaLetturaBlk5,
            &RichiestaLetturaBlk2, &RichiestaLetturaBlk1, &RichiestaPuntiBnz, &RichiestaPuntiGas,
            &RichiestaCancPuntiBnz, &RichiestaCancPuntiGas};
}

class SchedulerSuLink : public ::testing::Test {
protected:
    BancoLink b;

    void SetUp() override
    {
        ImpostaDefaultConfigScale();
        ObjComm = &b.comm;
        for (bool* f : Flags())
            *f = false;
        AzzeraRichiesteScrittura();
        ASSERT_TRUE(b.connetti());
        FirmwareVerificato = true;
        RichiestaLetturaBlk3 = true;
        ASSERT_TRUE(Servi(20));
        b.ecu.azzeraConteggi();
    }
    void TearDown() override
    {
        FirmwareVerificato = false;
        ObjComm = nullptr;
        for (bool* f : Flags())
            *f = false;
    }
    bool QualcheFlag() const
    {
        for (bool* f : Flags())
            if (*f)
                return true;
        return false;
    }
    // Runs the scheduler every 28 ms until every flag is served; true when
    // that happened within the runs given.
    bool Servi(int runs)
    {
        for (int i = 0; i < runs && QualcheFlag(); ++i) {
            GestioneRichiesteEcu(b.comm);
            b.corri(28'000);
        }
        return !QualcheFlag();
    }
    std::vector<uint8_t> ComandiRicevuti() const
    {
        std::vector<uint8_t> v;
        for (const QByteArray& f : b.ecu.storico())
            if (GetCmdMsg(f) != CMD_GET_ECO)
                v.push_back(GetCmdMsg(f));
        return v;
    }
};

TEST_F(SchedulerSuLink, BlockEditTravelsReadWriteReadBack)
{
    Blk3DaScrivere.SwtchTemp = 55;
    RitardoScritturaBlk3 = 0;
    RichiestaLetturaBlk3 = RichiestaScritturaBlk3 = true; // the countdown expired
    ASSERT_TRUE(Servi(10));
    EXPECT_EQ(ComandiRicevuti(), (std::vector<uint8_t>{CMD_READ_MEM3, CMD_WRT_MEM3, CMD_READ_MEM3}));
    EXPECT_EQ(Blocco3DellEcu(b.ecu.blocco3).SwtchTemp, 55);
    EXPECT_EQ(Blk3.SwtchTemp, 55);
    EXPECT_EQ(Blk3DaScrivere, DaScrivereVuoto3());
}

// The Expert page's switch as the scheduler serves it: the car it went to is
// held in SLAVE once it acknowledged it, and perhaps held when its answer
// did not come (it may have taken it); that car's acknowledged RUN lets it
// go, an unanswered one leaves it perhaps in SLAVE; another car's RUN leaves
// the held car as it was.
TEST_F(SchedulerSuLink, TheExpertSwitchHoldsTheCarItWentToUntilItAcknowledgesRun)
{
    struct Caso {
        const char* nome;
        bool daSlave; // RUN asked, else SLAVE
        bool perso;   // its answer never comes
        SlaveDato prima, dopo;
    };
    const Caso casi[] = {
        {"SLAVE acknowledged", false, false, {}, {true, 7, false}},
        {"SLAVE unanswered", false, true, {}, {true, 7, true}},
        {"RUN acknowledged", true, false, {true, 7, false}, {}},
        {"RUN unanswered", true, true, {true, 7, false}, {true, 7, true}},
        {"RUN to another car", true, false, {true, 3, false}, {true, 3, false}},
    };
    EcuDaDecidere = false;
    EcuDeiValori = 7;
    b.comm.NumReSend = 1;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        SlaveDallExpert = c.prima;
        Blk2.StatoEcu = c.daSlave ? 1 : 0;
        b.ecu.impostaModo(c.daSlave ? ModoEcu::Slave : ModoEcu::Run);
        if (c.perso)
            b.ecu.aggiungiGuasto({TipoGuasto::Perso, c.daSlave ? CMD_SET_ECU_RUN : CMD_SET_ECU_SLAVE, -1, 1.0});
        RichiestaCambioStatoEcu = true;
        GestioneRichiesteEcu(b.comm);
        EXPECT_EQ(RichiestaCambioStatoEcu, c.perso);
        EXPECT_EQ(SlaveDallExpert.tenuto, c.dopo.tenuto);
        EXPECT_EQ(SlaveDallExpert.ecu, c.dopo.ecu);
        EXPECT_EQ(SlaveDallExpert.forse, c.dopo.forse);
        b.ecu.azzeraGuasti();
        RichiestaCambioStatoEcu = false;
        ASSERT_TRUE(b.connetti());
    }
    SlaveDallExpert = {};
    EcuDeiValori = 0;
}

struct CasoGuasti {
    const char* nome;
    std::vector<Guasto> guasti;
};

// ctest names a parameterised test by its printed parameter: the case's name.
void PrintTo(const CasoGuasti& c, std::ostream* os) { *os << c.nome; }

class SchedulerConGuasti : public SchedulerSuLink, public ::testing::WithParamInterface<CasoGuasti> {};

// Lost and corrupted replies: some writes reach the ECU without the PC
// hearing of it, some fail for good and the link reopens. When everything
// is served the ECU holds exactly the last values the user set.
TEST_P(SchedulerConGuasti, EcuEndsHoldingWhatTheUserSet)
{
    b.ecu.impostaSeme(4242);
    for (const Guasto& g : GetParam().guasti)
        b.ecu.aggiungiGuasto(g);

    for (int giro = 0; giro < 12; ++giro) {
        Blk3DaScrivere.SwtchTemp = 30 + giro;
        Blk3DaScrivere.OffsetGasInj[giro % 8] = 0.008 * (giro + 1);
        Blk3DaScrivere.SoglieLivello[giro % 6] = int16_t(100 + giro);
        RichiestaLetturaBlk3 = RichiestaScritturaBlk3 = true;
        RichiestaLetturaBlk1 = true;
        for (int k = 0; k < 3; ++k) {
            GestioneRichiesteEcu(b.comm);
            b.corri(28'000);
        }
    }
    b.ecu.azzeraGuasti();
    ASSERT_TRUE(Servi(2000));

    const BloccoParametri3 ecu = Blocco3DellEcu(b.ecu.blocco3);
    EXPECT_EQ(ecu.SwtchTemp, 41);
    for (int i = 0; i < 8; ++i) {
        const int ultimo = i < 4 ? 8 + i : i; // last giro with giro % 8 == i
        EXPECT_NEAR(ecu.OffsetGasInj[i], 0.008 * (ultimo + 1), 1e-9) << i;
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ecu.SoglieLivello[i], 100 + 6 + i) << i; // last giro with giro % 6 == i
    }
    EXPECT_EQ(Blk3DaScrivere, DaScrivereVuoto3());
    EXPECT_EQ(Blk3, ecu);
}

Guasto G(TipoGuasto tipo, double p)
{
    Guasto g;
    g.tipo = tipo;
    g.probabilita = p;
    return g;
}

INSTANTIATE_TEST_SUITE_P(
    Casi, SchedulerConGuasti,
    ::testing::Values(CasoGuasti{"lost", {G(TipoGuasto::Perso, 0.3)}},
                      CasoGuasti{"corrupted", {G(TipoGuasto::CheckSum, 0.4)}},
                      CasoGuasti{"lost_and_corrupted", {G(TipoGuasto::Perso, 0.25), G(TipoGuasto::CheckSum, 0.25)}},
                      CasoGuasti{"every_reply_to_writes_lost",
                                 {[] {
                                     Guasto g = G(TipoGuasto::Perso, 1.0);
                                     g.comando = CMD_WRT_MEM3;
                                     g.volte = 30; // more than one request's resends
                                     return g;
                                 }()}}),
    [](const auto& info) { return std::string(info.param.nome); });

} // namespace
