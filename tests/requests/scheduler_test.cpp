// The request scheduler, its senders and the fuel procedures, driven through
// the replaceable send function against the simulated ECU in process.

#include "core/Codecs.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "ecusim/EcuSim.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "requests/Scheduler.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// A link stand-in: hands each frame to the simulated ECU and plays the reply
// dispatcher for the replies these tests need. Faults: a request lost before
// the ECU saw it, or a reply lost after the ECU acted on it.
struct LineaFinta {
    // The simulated ECU that answers every frame in process; its clock is set to the virtual time
    // in SetUp.
    EcuSim sim;
    std::vector<uint8_t> comandi;   // command of every frame sent
    std::vector<QByteArray> frame;  // every frame sent
    // Chance, from 0 to 1, that a request is lost before the ECU sees it, so the ECU's state does
    // not change.
    double persaPrima = 0.0;
    // Chance that the reply is lost after the ECU acted on the request, so a write can land while
    // invia reports failure.
    double persaDopo = 0.0;
    // A fixed seed makes the random losses fall the same way on every run, so the fault tests can
    // be repeated.
    std::mt19937 rng{7};
    std::function<bool(uint8_t)> fallisci;                // forced failure by command
    std::function<void(const QByteArray&)> duranteInvio;  // runs while "waiting"

    // True with probability p. With p at 0 the && stops before drawing, so tests without faults
    // take no numbers from rng.
    bool caso(double p) { return p > 0 && std::uniform_real_distribution<>(0, 1)(rng) < p; }

    // Steps in order: record the frame, run duranteInvio, apply a forced failure, maybe lose the
    // request, let the ECU answer, maybe lose the reply, check its status, decode reads. Recording
    // comes first, so failed attempts show in comandi too.
    bool invia(ClsComm&, const QByteArray& f)
    {
        const uint8_t cmd = GetCmdMsg(f);
        comandi.push_back(cmd);
        frame.push_back(f);
        // Runs before any failure is chosen, so an edit made "during the wait" happens even when
        // this send then fails.
        if (duranteInvio)
            duranteInvio(f);
        if (fallisci && fallisci(cmd))
            return false;
        if (caso(persaPrima))
            return false;
        // The ECU acts on the frame here, at the virtual time. Anything that fails after this line
        // leaves the ECU changed.
        const QByteArray r = sim.rispondi(f, TempoMicrosecondi());
        if (caso(persaDopo))
            return false;
        // An empty reply or a status other than StatoOk fails the send, as a lost reply does.
        if (r.isEmpty() || GetStatoMsg(r) != StatoOk)
            return false;
        // A read of block 2, 3 or 5 succeeds only if its reply decodes into the globals. Every
        // other command succeeds once its status is OK.
        switch (cmd) {
        case CMD_READ_MEM2: return DecodificaBlocco2(r);
        case CMD_READ_MEM3: return DecodificaBlocco3(r);
        case CMD_READ_MEM5: return DecodificaBlocco5(r);
        default: return true;
        }
    }
};

// Turns the ECU's raw block-3 bytes into a record. It wraps them in a READ_MEM3 reply frame, with
// the length byte set to payload plus four, and runs the real decoder on it.
BloccoParametri3 BloccoDaEcu(const QByteArray& payload)
{
    QByteArray r;
    r.append(char(HeaderRisposta)).append(char(IndirizzoPc)).append(char(payload.size() + 4));
    r.append(char(CMD_READ_MEM3)).append(char(StatoOk)).append(payload).append('\0');
    // DecodificaBlocco3 leaves its result in Blk3, so the global is saved and put back. The test's
    // view of the PC's copy stays as it was.
    const BloccoParametri3 prima = Blk3;
    EXPECT_TRUE(DecodificaBlocco3(r));
    const BloccoParametri3 letto = Blk3;
    Blk3 = prima;
    return letto;
}

class SchedulerTest : public ::testing::Test {
protected:
    VirtualTime tempo;
    RecordingMessages messaggi;
    ClsComm comm;
    LineaFinta linea;
    std::vector<uint8_t> tabella; // correction-table reads served

    // The scheduler acts only with the link in ComPronto and the firmware verified, as the idle
    // test checks. The 4 s wait is the base that the flash-save test multiplies.
    void SetUp() override
    {
        ImpostaDefaultConfigScale();
        ObjComm = &comm;
        comm.ComState = ComPronto;
        comm.AttesaGlobale_usec = 4e6;
        comm.AttesaGlobaleDefault_usec = 4e6;
        comm.MolAttesaGlobale = 500;
        FirmwareVerificato = true;
        AzzeraTutto();
        // Every send the scheduler makes goes to the fake line instead of a port.
        ImpostaFunzioneInvio([this](ClsComm& c, const QByteArray& f) { return linea.invia(c, f); });
        // The chunked table read is replaced by a stub that logs it in both lists and succeeds, so
        // the scheduler's table flag is served in one call.
        ImpostaFunzioneLetturaTabella([this](ClsComm&) {
            tabella.push_back(CMD_READ_TBL_COR);
            linea.comandi.push_back(CMD_READ_TBL_COR);
            return true;
        });
        linea.sim.impostaOrologio([] { return TempoMicrosecondi(); });
        // Start from what the ECU holds.
        ASSERT_TRUE(InviaRichiestaLettura(comm, 2));
        ASSERT_TRUE(InviaRichiestaLettura(comm, 3));
        ASSERT_TRUE(InviaRichiestaLettura(comm, 5));
        linea.comandi.clear();
        linea.frame.clear();
    }
    void TearDown() override
    {
        // Detaches both stubs, so a later test cannot send through this fixture's destroyed line.
        ImpostaFunzioneInvio({});
        ImpostaFunzioneLetturaTabella({});
        ObjComm = nullptr;
        FirmwareVerificato = false;
        AzzeraTutto();
    }
    // Lowers every flag and zeroes the write countdowns, the fuel-procedure step and the toggle
    // request. It also clears the pending to-write copies. It is static so a test can reset
    // between its own sub-cases.
    static void AzzeraTutto()
    {
        for (bool* f : Flags())
            *f = false;
        RitardoScritturaBlk2 = RitardoScritturaBlk3 = RitardoScritturaBlk5 = 0.0;
        StatoProceduraBlocco2 = 0;
        RichiestaCommutazione = 0;
        AzzeraRichiesteScrittura();
    }
    // Fourteen flags. Their order here only indexes them in the one-flag test; the serving order
    // is the scheduler's, as the priority test shows.
    static std::vector<bool*> Flags()
    {
        return {&RichiestaScritturaBlk3, &RichiestaScritturaBlk5, &RichiestaScritturaBlk2,
                &RichiestaCambioStatoEcu, &RichiestaLetturaTabCorr, &RichiestaLetturaBlk3,
                &RichiestaLetturaDatiCollaudo, &RichiestaLetturaBlk5, &RichiestaLetturaBlk2,
                &RichiestaLetturaBlk1, &RichiestaPuntiBnz, &RichiestaPuntiGas,
                &RichiestaCancPuntiBnz, &RichiestaCancPuntiGas};
    }
    bool QualcheFlag() const
    {
        for (bool* f : Flags())
            if (*f)
                return true;
        return false;
    }
    // Runs the scheduler until no flag is raised (bounded).
    int EseguiFinoAllaFine(int massimo = 500)
    {
        int giri = 0;
        while (QualcheFlag() && giri < massimo) {
            GestioneRichiesteEcu(comm);
            ++giri;
        }
        return giri;
    }
};

TEST_F(SchedulerTest, ServesOneFlagPerRunInPriorityOrder)
{
    // StatoEcu 0 makes the state-change flag send SLAVE, as the first expected run shows.
    Blk2.StatoEcu = 0;
    for (bool* f : Flags())
        *f = true;

    std::vector<std::vector<uint8_t>> serviti;
    for (int i = 0; i < 18; ++i) {
        linea.comandi.clear();
        GestioneRichiesteEcu(comm);
        serviti.push_back(linea.comandi);
    }
    // Each block edit takes three runs: read, write, then a read-back. With the point reads
    // sending two frames in one run, the 14 flags fill 17 runs and the 18th finds nothing to do.
    const std::vector<std::vector<uint8_t>> atteso = {
        {CMD_SET_ECU_SLAVE}, {CMD_READ_TBL_COR}, {CMD_READ_MEM3}, {CMD_WRT_MEM3}, {CMD_READ_MEM3},
        {CMD_READ_DCOL_FL}, {CMD_READ_MEM5}, {CMD_WRT_MEM5}, {CMD_READ_MEM5}, {CMD_READ_MEM2},
        {CMD_WRT_MEM2}, {CMD_READ_MEM2}, {CMD_READ_MEM1}, {CMD_READ_SMPL_BNZ, CMD_READ_SMPL_BNZ1},
        {CMD_READ_SMPL_GAS, CMD_READ_SMPL_GAS1}, {CMD_CANC_SMPL_BNZ}, {CMD_CANC_SMPL_GAS}, {}};
    EXPECT_EQ(serviti, atteso);
    EXPECT_FALSE(QualcheFlag());
}

TEST_F(SchedulerTest, ActsOnlyWithTheLinkIdleAndTheFirmwareAccepted)
{
    RichiestaLetturaBlk1 = true;
    // Every state but ComPronto leaves the scheduler idle, and so does an unverified firmware even
    // when the link is ready.
    for (uint8_t stato : {ComChiuso, ComInvio, ComAttesaRisposta, ComErrore, ComApertura, ComFermo}) {
        comm.ComState = stato;
        GestioneRichiesteEcu(comm);
    }
    comm.ComState = ComPronto;
    FirmwareVerificato = false;
    GestioneRichiesteEcu(comm);
    EXPECT_TRUE(linea.comandi.empty());
    EXPECT_TRUE(RichiestaLetturaBlk1);
}

// Each flag alone: a failed send keeps it raised, a good one clears it.
TEST_F(SchedulerTest, AFlagIsClearedOnlyByASuccessfulSend)
{
    for (size_t i = 0; i < Flags().size(); ++i) {
        for (bool riesce : {false, true}) {
            SCOPED_TRACE(testing::Message() << "flag " << i << (riesce ? " ok" : " failing"));
            AzzeraTutto();
            *Flags()[i] = true;
            // A failing send must keep the flag raised, and a good send must lower it.
            linea.fallisci = [riesce](uint8_t) { return !riesce; };
            // The table flag does not go through linea, so its stub is made to fail or succeed the
            // same way.
            ImpostaFunzioneLetturaTabella([riesce](ClsComm&) { return riesce; });
            GestioneRichiesteEcu(comm);
            EXPECT_EQ(*Flags()[i], !riesce);
        }
    }
}

TEST_F(SchedulerTest, BlockEditTravelsAsReadWriteReadBack)
{
    Blk3DaScrivere.SwtchTemp = 45;
    RichiestaLetturaBlk3 = RichiestaScritturaBlk3 = true;
    // Four runs but only three frames: once the read-back is done, the fourth run has nothing
    // left.
    for (int i = 0; i < 4; ++i)
        GestioneRichiesteEcu(comm);
    EXPECT_EQ(linea.comandi, (std::vector<uint8_t>{CMD_READ_MEM3, CMD_WRT_MEM3, CMD_READ_MEM3}));
    EXPECT_EQ(BloccoDaEcu(linea.sim.blocco3).SwtchTemp, 45);
    EXPECT_EQ(Blk3.SwtchTemp, 45);
    EXPECT_EQ(Blk3DaScrivere, DaScrivereVuoto3());
}

TEST_F(SchedulerTest, AWriteWaitsForeverWhileItsReadKeepsFailing)
{
    // With the block-3 read always failing, the write is never reached. Six runs give six reads
    // and no write, and the edit stays pending.
    linea.fallisci = [](uint8_t cmd) { return cmd == CMD_READ_MEM3; };
    Blk3DaScrivere.SwtchTemp = 45;
    RichiestaLetturaBlk3 = RichiestaScritturaBlk3 = true;
    for (int i = 0; i < 6; ++i)
        GestioneRichiesteEcu(comm);
    EXPECT_EQ(linea.comandi, std::vector<uint8_t>(6, CMD_READ_MEM3));
    EXPECT_TRUE(RichiestaScritturaBlk3);
    EXPECT_EQ(Blk3DaScrivere.SwtchTemp, 45);
}

// An edit made while the write is on its way is kept for the next write;
// the field that went out unchanged is cleared.
TEST_F(SchedulerTest, EditDuringTheWriteIsNotLost)
{
    Blk3DaScrivere.SwtchTemp = 45;
    Blk3DaScrivere.TypFuel = 1;
    // The write goes out with SwtchTemp 45 and TypFuel 1. While it is on its way, SwtchTemp
    // becomes 50.
    linea.duranteInvio = [](const QByteArray& f) {
        if (GetCmdMsg(f) == CMD_WRT_MEM3)
            Blk3DaScrivere.SwtchTemp = 50;
    };
    RichiestaScritturaBlk3 = true;
    GestioneRichiesteEcu(comm);
    // After the successful write, TypFuel, which went out unchanged, is marked unmodified.
    // SwtchTemp keeps the newer 50 for the next write.
    EXPECT_EQ(Blk3DaScrivere.SwtchTemp, 50);
    EXPECT_EQ(Blk3DaScrivere.TypFuel, NessunaModificaByte);
    linea.duranteInvio = nullptr;

    RichiestaScritturaBlk3 = true;
    EseguiFinoAllaFine();
    const BloccoParametri3 ecu = BloccoDaEcu(linea.sim.blocco3);
    EXPECT_EQ(ecu.SwtchTemp, 50);
    EXPECT_EQ(ecu.TypFuel, 1);
    EXPECT_EQ(Blk3DaScrivere, DaScrivereVuoto3());
}

// A failed write clears nothing, and the read before the retry does not
// undo the user's value.
TEST_F(SchedulerTest, FailedWriteKeepsTheEditThroughTheNextRead)
{
    const double primaEcu = BloccoDaEcu(linea.sim.blocco3).SwtchTemp;
    int tentativi = 0;
    // Only the first write attempt fails; tentativi counts every block-3 write.
    linea.fallisci = [&](uint8_t cmd) { return cmd == CMD_WRT_MEM3 && tentativi++ == 0; };
    Blk3DaScrivere.SwtchTemp = primaEcu + 7;
    RichiestaScritturaBlk3 = true;

    GestioneRichiesteEcu(comm); // write fails
    EXPECT_TRUE(RichiestaScritturaBlk3);
    EXPECT_TRUE(RichiestaLetturaBlk3);
    EXPECT_EQ(Blk3DaScrivere.SwtchTemp, primaEcu + 7);
    GestioneRichiesteEcu(comm); // read: Blk3 shows the ECU again
    EXPECT_EQ(Blk3.SwtchTemp, primaEcu);
    EXPECT_EQ(Blk3DaScrivere.SwtchTemp, primaEcu + 7);
    EseguiFinoAllaFine();
    EXPECT_EQ(BloccoDaEcu(linea.sim.blocco3).SwtchTemp, primaEcu + 7);
    EXPECT_EQ(Blk3.SwtchTemp, primaEcu + 7);
}

// Lost requests and lost replies (the ECU acted, the PC never heard): after
// the scheduler has served everything the ECU holds exactly what was set.
TEST_F(SchedulerTest, EveryEditArrivesDespiteLostRequestsAndReplies)
{
    // A quarter of requests and a quarter of replies are lost. Some writes reach the ECU unseen,
    // and some never do.
    linea.persaPrima = 0.25;
    linea.persaDopo = 0.25;
    // Three runs per round are too few to serve everything, so edits pile up on pending writes
    // across the twenty rounds.
    for (int giro = 0; giro < 20; ++giro) {
        Blk3DaScrivere.SwtchTemp = 20 + giro;
        Blk3DaScrivere.OffsetGasInj[giro % 8] = 0.008 * giro;
        Blk5DaScrivere.SwtchSeq = uint8_t(giro);
        Blk2DaScrivere.AbilCompRpm = uint8_t(giro % 2);
        RichiestaLetturaBlk3 = RichiestaScritturaBlk3 = true;
        RichiestaLetturaBlk5 = RichiestaScritturaBlk5 = true;
        RichiestaLetturaBlk2 = RichiestaScritturaBlk2 = true;
        for (int k = 0; k < 3; ++k)
            GestioneRichiesteEcu(comm);
    }
    EseguiFinoAllaFine();
    ASSERT_FALSE(QualcheFlag());
    const BloccoParametri3 ecu = BloccoDaEcu(linea.sim.blocco3);
    // The last round sets SwtchTemp to 20 + 19 = 39.
    EXPECT_EQ(ecu.SwtchTemp, 39);
    for (int i = 0; i < 8; ++i) {
        // For example, i = 5 is last set in round 13 (13 % 8 == 5), giving 0.104. For i = 2 it is
        // round 18, giving 0.144.
        const int ultimo = i < 4 ? 16 + i : 8 + i; // last giro with giro % 8 == i
        EXPECT_NEAR(ecu.OffsetGasInj[i], 0.008 * ultimo, 1e-9) << i;
    }
    // The last round wrote SwtchSeq 19 and AbilCompRpm 19 % 2 = 1. They are checked at these byte
    // positions of the ECU's raw blocks.
    EXPECT_EQ(uint8_t(linea.sim.blocco5[13]), 19);
    EXPECT_EQ(uint8_t(linea.sim.blocco2[11]), 1);
    EXPECT_EQ(Blk3DaScrivere, DaScrivereVuoto3());
    EXPECT_EQ(Blk5DaScrivere, DaScrivereVuoto5());
    EXPECT_EQ(Blk2DaScrivere, DaScrivereVuoto2());
}

// A to-write copy the encoder refuses sends nothing and does not hold up the
// requests below it; the edit stays where it is.
TEST_F(SchedulerTest, UnencodableWriteIsDroppedWithoutBlockingTheRest)
{
    K_Time_Inj = 0.0; // no injection time can be encoded
    Blk3DaScrivere.SwtchTemp = 47;
    RichiestaScritturaBlk3 = true;
    RichiestaLetturaBlk1 = true;
    // The first run drops the unencodable block-3 write together with its read and lowers both
    // flags. The second run serves block 1. So READ_MEM1 is the only frame.
    GestioneRichiesteEcu(comm);
    GestioneRichiesteEcu(comm);
    EXPECT_EQ(linea.comandi, std::vector<uint8_t>{CMD_READ_MEM1});
    EXPECT_FALSE(RichiestaScritturaBlk3);
    EXPECT_FALSE(RichiestaLetturaBlk3);
    EXPECT_EQ(Blk3DaScrivere.SwtchTemp, 47);
    // K_Time_Inj is global, so the default scale is put back for later tests.
    ImpostaDefaultConfigScale();
}

TEST_F(SchedulerTest, StateChangeWaitsWithoutHoldingUpTheReads)
{
    Blk2.StatoEcu = 2;
    RichiestaCambioStatoEcu = true;
    RichiestaLetturaBlk1 = true;
    // The state change is not sent while Blk2.StatoEcu holds 2. It stays pending, and block 1 is
    // still read in the same run.
    GestioneRichiesteEcu(comm);
    EXPECT_EQ(linea.comandi, std::vector<uint8_t>{CMD_READ_MEM1});
    EXPECT_TRUE(RichiestaCambioStatoEcu);
}

TEST_F(SchedulerTest, SaveFlashStretchesTheReplyWaitAndPutsItBack)
{
    double attesa = 0;
    linea.duranteInvio = [&](const QByteArray&) { attesa = comm.AttesaGlobale_usec; };
    EXPECT_TRUE(InviaSalvaFlash(comm));
    // During the send, the reply wait is the base 4e6 times MolAttesaGlobale 500. Afterwards it is
    // back to 4e6.
    EXPECT_EQ(attesa, 4e6 * 500);
    EXPECT_EQ(comm.AttesaGlobale_usec, 4e6);
    EXPECT_EQ(linea.frame.back(), QByteArray::fromHex("410204150052"));
    EXPECT_EQ(linea.sim.salvataggiFlash(), 1);
}

TEST_F(SchedulerTest, PointReadsSendTheSecondHalfEvenWhenTheFirstFails)
{
    linea.fallisci = [](uint8_t cmd) { return cmd == CMD_READ_SMPL_GAS; };
    // Both halves are always sent. In these two cases the result follows the second half: a failed
    // first half still gives true, a failed second half gives false.
    EXPECT_TRUE(RichiediPuntiGas(comm));
    linea.fallisci = [](uint8_t cmd) { return cmd == CMD_READ_SMPL_BNZ1; };
    EXPECT_FALSE(RichiediPuntiBnz(comm));
    EXPECT_EQ(linea.comandi, (std::vector<uint8_t>{CMD_READ_SMPL_GAS, CMD_READ_SMPL_GAS1,
                                                    CMD_READ_SMPL_BNZ, CMD_READ_SMPL_BNZ1}));
}

// ---- fuel procedures ----------------------------------------------------------

void PortaAGas(LineaFinta& l)
{
    // Sets the first two bytes of the simulated block 2 to 3. The procedures below read this as
    // the engine running on gas.
    l.sim.blocco2[0] = 3;
    l.sim.blocco2[1] = 3;
}

TEST_F(SchedulerTest, FuelProcedureFromGasGoesToPetrolInSlaveAndBack)
{
    PortaAGas(linea);
    // Block 2 is read again so that Blk2 sees gas before the procedure starts.
    ASSERT_TRUE(InviaRichiestaLettura(comm, 2));
    linea.comandi.clear();
    ProceduraBlocco2();
    EXPECT_EQ(linea.comandi, (std::vector<uint8_t>{CMD_SET_ECU_SLAVE, CMD_READ_MEM2, CMD_WRT_MEM2,
                                                    CMD_SET_ECU_RUN, CMD_READ_MEM2}));
    EXPECT_EQ(uint8_t(linea.sim.blocco2[0]), 0);
    EXPECT_EQ(linea.sim.modo(), ModoEcu::Run);
    EXPECT_EQ(StatoProceduraBlocco2, 0);
    EXPECT_EQ(Blk2DaScrivere.RichiestaAlim, NessunaModificaByte);
    EXPECT_TRUE(messaggi.boxes.empty());
}

TEST_F(SchedulerTest, FuelProcedureToGasPollsUntilTheEngineRunsOnGas)
{
    // The simulated ECU takes 0.9 s to finish the switch, so the procedure has to poll block 2
    // until it has.
    linea.sim.ritardoCommutazioneUs = 900'000;
    ProceduraBlocco2();
    ASSERT_GE(linea.comandi.size(), 6u);
    EXPECT_EQ(linea.comandi[2], CMD_WRT_MEM2);
    EXPECT_EQ(linea.comandi[linea.comandi.size() - 2], CMD_SET_ECU_RUN);
    // Counts the polls between the write at index 2 and the final RUN and read-back, the two
    // entries excluded at the end.
    const long polls = std::count(linea.comandi.begin() + 3, linea.comandi.end() - 2, CMD_READ_MEM2);
    EXPECT_GE(polls, 3);
    EXPECT_LE(polls, 5);
    EXPECT_EQ(Blk2.StatoAlim, 3);
    EXPECT_EQ(linea.sim.modo(), ModoEcu::Run);
}

TEST_F(SchedulerTest, FuelProcedureAlreadyInSlaveStaysThere)
{
    // The ECU is already in SLAVE, so the procedure neither sends SLAVE nor sends RUN at the end.
    linea.sim.impostaModo(ModoEcu::Slave);
    PortaAGas(linea);
    ASSERT_TRUE(InviaRichiestaLettura(comm, 2));
    linea.comandi.clear();
    ProceduraBlocco2();
    EXPECT_EQ(linea.comandi, (std::vector<uint8_t>{CMD_WRT_MEM2, CMD_READ_MEM2}));
    EXPECT_EQ(linea.sim.modo(), ModoEcu::Slave);
}

struct CasoFallimento {
    const char* nome;
    uint8_t comandoCheFallisce;
    // True when the RUN retries fail too, leaving the ECU outside RUN and giving the critical
    // message.
    bool ancheRun;      // the RUN retries fail too
    bool ecuInRun;      // where the ECU ends
    MsgIcon icona;
};

// ctest names a parameterised test by its printed parameter: the case's name.
void PrintTo(const CasoFallimento& c, std::ostream* os) { *os << c.nome; }

class FallimentoProcedura : public SchedulerTest,
                            public ::testing::WithParamInterface<CasoFallimento> {};

// When the procedure put the ECU in SLAVE itself and then fails, it tries RUN
// again and tells the user; its own fuel request does not linger.
TEST_P(FallimentoProcedura, PutsTheEcuBackInRunAndTellsTheUser)
{
    const CasoFallimento c = GetParam();
    PortaAGas(linea);
    ASSERT_TRUE(InviaRichiestaLettura(comm, 2));
    linea.fallisci = [c](uint8_t cmd) {
        return cmd == c.comandoCheFallisce || (c.ancheRun && cmd == CMD_SET_ECU_RUN);
    };
    ProceduraBlocco2();
    EXPECT_EQ(StatoProceduraBlocco2, 0);
    // The ECU is back in RUN unless every RUN retry failed as well.
    EXPECT_EQ(linea.sim.modo() == ModoEcu::Run, c.ecuInRun);
    ASSERT_EQ(messaggi.boxes.size(), 1u);
    EXPECT_EQ(messaggi.boxes[0].icon, c.icona);
    EXPECT_EQ(Blk2DaScrivere.RichiestaAlim, NessunaModificaByte);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, FallimentoProcedura,
    ::testing::Values(CasoFallimento{"read_fails", CMD_READ_MEM2, false, true, MsgIcon::Warning},
                      CasoFallimento{"write_fails", CMD_WRT_MEM2, false, true, MsgIcon::Warning},
                      CasoFallimento{"write_and_run_fail", CMD_WRT_MEM2, true, false, MsgIcon::Critical}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(SchedulerTest, FuelProcedureThatNeverLeftRunTellsNobody)
{
    // When SLAVE fails, the ECU never left RUN. The procedure stops after that one frame and shows
    // no message.
    linea.fallisci = [](uint8_t cmd) { return cmd == CMD_SET_ECU_SLAVE; };
    ProceduraBlocco2();
    EXPECT_EQ(linea.comandi, std::vector<uint8_t>{CMD_SET_ECU_SLAVE});
    EXPECT_TRUE(messaggi.boxes.empty());
}

TEST_F(SchedulerTest, FuelToggleFromGasWritesOnceWithoutPolling)
{
    PortaAGas(linea);
    ASSERT_TRUE(InviaRichiestaLettura(comm, 2));
    linea.comandi.clear();
    // A toggle from gas writes block 2 once and clears the request, with no polling.
    RichiestaCommutazione = 1;
    ScriviELeggiBlocco2();
    EXPECT_EQ(linea.comandi, std::vector<uint8_t>{CMD_WRT_MEM2});
    EXPECT_EQ(uint8_t(linea.sim.blocco2[0]), 0);
    EXPECT_EQ(RichiestaCommutazione, 0);
}

TEST_F(SchedulerTest, FuelToggleToGasFollowsTheSwitch)
{
    // The 1.2 s switch delay makes the toggle to gas poll block 2 until the ECU reports gas.
    linea.sim.ritardoCommutazioneUs = 1'200'000;
    RichiestaCommutazione = 1;
    ScriviELeggiBlocco2();
    EXPECT_EQ(linea.comandi.front(), CMD_WRT_MEM2);
    EXPECT_GE(std::count(linea.comandi.begin(), linea.comandi.end(), CMD_READ_MEM2), 1);
    EXPECT_EQ(Blk2.RichiestaAlim, 3);
    EXPECT_EQ(RichiestaCommutazione, 0);
}

TEST_F(SchedulerTest, FailedFuelToggleLeavesNoFuelRequestBehind)
{
    // Every send fails, yet the toggle request is cleared and no fuel value is left in the
    // to-write copy.
    linea.fallisci = [](uint8_t) { return true; };
    RichiestaCommutazione = 1;
    ScriviELeggiBlocco2();
    EXPECT_EQ(Blk2DaScrivere.RichiestaAlim, NessunaModificaByte);
    EXPECT_EQ(RichiestaCommutazione, 0);
}

// ---- firmware date ------------------------------------------------------------

struct CasoData {
    const char* nome;
    const char* riferimento;
    const char* ecu; // version (4), day, month, year
    uint8_t atteso;
};

// ctest names a parameterised test by its printed parameter: the case's name.
void PrintTo(const CasoData& c, std::ostream* os) { *os << c.nome; }

class DataFirmware : public ::testing::TestWithParam<CasoData> {};

TEST_P(DataFirmware, ComparesVersionAndDateIndependently)
{
    ClsComm comm;
    ObjComm = &comm;
    Control_petrol_firmware = QString::fromLatin1(GetParam().riferimento);
    // The ECU's firmware string is the case's digits followed by a space and further text. The
    // comparison uses only the digits.
    comm.FirmwareEcu = QString::fromLatin1(GetParam().ecu) + QStringLiteral(" ZB316 CLI COD");
    EXPECT_EQ(ConfrontaDataFirmware(), GetParam().atteso);
    ObjComm = nullptr;
}

// These cases expect 1 unless the ECU is older in both version and date. An empty reference or one
// that is not a date always gives 0.
INSTANTIATE_TEST_SUITE_P(
    Casi, DataFirmware,
    ::testing::Values(CasoData{"same_day", "013301012008", "013301012008", 1},
                      CasoData{"later_day", "013301012008", "013202012008", 1},
                      CasoData{"older_everything", "013301012008", "013231122007", 0},
                      CasoData{"newer_version_older_date", "013301012008", "013401012000", 1},
                      CasoData{"later_month", "013301012008", "013201022008", 1},
                      CasoData{"later_year", "013301012008", "013201012009", 1},
                      CasoData{"no_reference", "", "013401012009", 0},
                      CasoData{"reference_not_a_date", "01330101200X", "013401012009", 0}),
    [](const auto& info) { return std::string(info.param.nome); });

} // namespace
