// The correction table's transfer to and from the simulated ECU, through the
// real link: InviaAttendi, the link state machine and the reply queue, on a
// fake port and a virtual clock.

#include "core/CorrectionTable.h"
#include "core/ScaleSettings.h"
#include "ecusim/EcuSim.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/FakePortDriver.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"
#include "link/SendWait.h"
#include "requests/CorrectionTableEcu.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The table as the ECU's words give it back.
TabellaCorrezione DaParole(const std::array<int16_t, 192>& parole)
{
    TabellaCorrezione t{};
    for (int n = 0; n < NumVociTabCorr; ++n) {
        if (n <= UltimaVoceCorrezione)
            t[n] = parole[n] * K_Time_Inj;
        else if (n == VoceOffsetTabCorr || n == VoceAlfaTabCorr)
            t[n] = parole[n] / 1000.0;
        else
            t[n] = parole[n];
    }
    return t;
}

// A reply frame with other data (length and checksum made right).
QByteArray ConDati(const QByteArray& risposta, const QByteArray& dati)
{
    QByteArray f = risposta.left(5) + dati;
    f[2] = char(dati.size() + 4);
    f += char(CalcCheckSum(f));
    return f;
}

class TabellaSuLink : public ::testing::Test {
protected:
    VirtualTime tempo;
    TempRoot root{false};
    RecordingMessages boxes;
    FakePortDriver porta;
    EcuSim sim;
    ClsComm comm;
    // Sees every reply of the ECU before the link does; an empty result
    // loses it on the line.
    std::function<QByteArray(const QByteArray&)> altera;
    std::vector<QByteArray> richieste; // every request frame the ECU got

    void SetUp() override
    {
        K_Time_Inj = 0.008;
        SvuotaCodaRisposte();
        AzzeraStatoGestioneComunicazione();
        setComDriver(&porta);
        sim.impostaOrologio([] { return TempoMicrosecondi(); });
        porta.onWrite = [this](uint8_t b) { sim.ricevi(QByteArray(1, char(b)), TempoMicrosecondi()); };
        tempo.waiter.onStep = [this] {
            const QByteArray r = sim.preleva(TempoMicrosecondi());
            if (!r.isEmpty()) {
                const QByteArray inviata = altera ? altera(r) : r;
                if (!inviata.isEmpty())
                    porta.peerSend(inviata);
            }
            GestioneComunicazione(comm);
        };
        comm.UsbCom = 0;
        comm.SetComPort(1);
        comm.FlagRicercaCom = 255;
        comm.AttesaGlobale_usec = comm.AttesaGlobaleDefault_usec = 400000;
        comm.Idle_usec = 100000;
        comm.MolAttesaGlobale = 500;
        comm.AttesaByteTx_usec = 500;
        comm.NumReSend = 1;
        comm.ComState = ComApertura;
        for (int i = 0; i < 2000 && !(comm.ComState == ComPronto && sim.richieste(CMD_GET_ECO) > 0); ++i)
            tempo.waiter.waitMicros(1000);
        ASSERT_EQ(comm.ComState, ComPronto);
        sim.azzeraConteggi();

        // A table that is not all zeros, and a different one in the ECU.
        TipoLineaMod l;
        l.XBase = XBaseFabbrica;
        l.Alfa = 1.1f;
        l.Offset = 0.312f;
        l.DeltaY[3] = -0.208f;
        CalcolaLineaMod(l);
        CalcolaCorrezione(TabCorrezione, l);
        for (int n = 0; n < NumVociTabCorr; ++n)
            sim.tabellaCorrezione[n] = int16_t(n <= UltimaVoceCorrezione ? -n : n);
        TabCorrezioneEcu.fill(99);
    }

    void TearDown() override
    {
        tempo.waiter.onStep = nullptr;
        porta.onWrite = nullptr;
        setComDriver(nullptr);
        AzzeraStatoGestioneComunicazione();
        SvuotaCodaRisposte();
    }

    // Requests of one command that the ECU took, by chunk start.
    std::vector<int> Inizi(uint8_t comando) const
    {
        std::vector<int> v;
        for (const QByteArray& f : sim.storico())
            if (GetCmdMsg(f) == comando)
                v.push_back(uint8_t(f[4]));
        return v;
    }

    static void AttesoUguale(const TabellaCorrezione& a, const TabellaCorrezione& b, double tolleranza)
    {
        for (int n = 0; n < NumVociTabCorr; ++n)
            ASSERT_NEAR(a[n], b[n], tolleranza) << n;
    }
};

TEST_F(TabellaSuLink, WriteThenReadBackInFourChunks)
{
    TabCorrezione[3] = 1.533; // 191.625 counts
    int presi = -1;
    ASSERT_TRUE(ScriviTabellaCorrezione(comm, TabCorrezione, &presi));
    EXPECT_EQ(Inizi(CMD_WRT_TBL_COR), (std::vector<int>{0, 48, 96, 144}));
    EXPECT_EQ(presi, 4);
    EXPECT_EQ(sim.tabellaCorrezione[VoceOffsetTabCorr], 312);
    EXPECT_EQ(sim.tabellaCorrezione[VoceAlfaTabCorr], 1100);
    EXPECT_EQ(sim.tabellaCorrezione[PrimaVocePuntiTabCorr + 5], 157);
    // Each entry reaches the ECU as its value in whole counts, rounded.
    EXPECT_EQ(sim.tabellaCorrezione[3], 192);
    for (int n = 0; n < NumVociTabCorr; ++n) {
        const double v = n <= UltimaVoceCorrezione ? TabCorrezione[n] / K_Time_Inj
                         : (n == VoceOffsetTabCorr || n == VoceAlfaTabCorr) ? TabCorrezione[n] * 1000.0
                                                                            : TabCorrezione[n];
        ASSERT_EQ(sim.tabellaCorrezione[n], int16_t(std::nearbyint(v))) << n;
    }

    ASSERT_TRUE(LeggiTabellaCorrezione(comm));
    EXPECT_EQ(Inizi(CMD_READ_TBL_COR), (std::vector<int>{0, 48, 96, 144}));
    AttesoUguale(TabCorrezioneEcu, DaParole(sim.tabellaCorrezione), 1e-12);
    EXPECT_TRUE(CodaRisposte[0].isEmpty());
}

TEST_F(TabellaSuLink, ShortChunkFailsTheRead)
{
    int letture = 0;
    altera = [&](const QByteArray& r) {
        if (GetCmdMsg(r) == CMD_READ_TBL_COR && ++letture == 2)
            return ConDati(r, GetDatiMsg(r).left(48)); // half the chunk
        return r;
    };
    EXPECT_FALSE(LeggiTabellaCorrezione(comm));
    EXPECT_EQ(Inizi(CMD_READ_TBL_COR), (std::vector<int>{0, 48}));
    EXPECT_NEAR(TabCorrezioneEcu[47], -47 * K_Time_Inj, 1e-12); // the first chunk stands
    EXPECT_DOUBLE_EQ(TabCorrezioneEcu[48], 99);                  // nothing made up
    EXPECT_DOUBLE_EQ(TabCorrezioneEcu[60], 99);
}

TEST_F(TabellaSuLink, UnansweredChunkStopsTheWrite)
{
    int scritture = 0;
    altera = [&](const QByteArray& r) {
        if (GetCmdMsg(r) == CMD_WRT_TBL_COR && ++scritture >= 3)
            return QByteArray(); // from the third chunk on, no answer
        return r;
    };
    int presi = -1;
    EXPECT_FALSE(ScriviTabellaCorrezione(comm, TabCorrezione, &presi));
    const std::vector<int> inizi = Inizi(CMD_WRT_TBL_COR);
    EXPECT_EQ(std::count(inizi.begin(), inizi.end(), 144), 0); // the fourth chunk is never sent
    EXPECT_GE(std::count(inizi.begin(), inizi.end(), 96), 1);
    EXPECT_EQ(presi, 2); // the two the ECU acknowledged
}

TEST_F(TabellaSuLink, FailedWriteLeavesTableInUseAndShowsWhatTheEcuHolds)
{
    // Every write attempt loses the answers to its third chunk.
    altera = [&](const QByteArray& r) {
        return GetCmdMsg(r) == CMD_WRT_TBL_COR && Inizi(CMD_WRT_TBL_COR).back() == 96 ? QByteArray() : r;
    };
    const TabellaCorrezione inUso = TabCorrezione;
    EXPECT_FALSE(AggiornaTabellaCorrezione(comm));

    const std::vector<int> inizi = Inizi(CMD_WRT_TBL_COR);
    EXPECT_EQ(std::count(inizi.begin(), inizi.end(), 0), 3); // three write attempts
    EXPECT_EQ(std::count(inizi.begin(), inizi.end(), 144), 0);
    EXPECT_EQ(TabCorrezione, inUso);
    // The ECU took the first chunks but not the last: the copy of the ECU's
    // table is what it really holds, read back after the failure.
    EXPECT_EQ(sim.tabellaCorrezione[150], -150);
    AttesoUguale(TabCorrezioneEcu, DaParole(sim.tabellaCorrezione), 1e-12);
}

TEST_F(TabellaSuLink, FailedReadBackRestoresBothCopies)
{
    altera = [](const QByteArray& r) { return GetCmdMsg(r) == CMD_READ_TBL_COR ? QByteArray() : r; };
    const TabellaCorrezione inUso = TabCorrezione;
    EXPECT_FALSE(AggiornaTabellaCorrezione(comm));
    EXPECT_EQ(Inizi(CMD_WRT_TBL_COR), (std::vector<int>{0, 48, 96, 144}));
    EXPECT_EQ(TabCorrezione, inUso);
    EXPECT_EQ(TabCorrezioneEcu, inUso);
}

// A saved table given back from inside a wait of a write of the line (the
// scheduler's, which a restore interrupts): the saved table owns the ECU's,
// the interrupted write sends no chunk after it began and tries nothing
// again, and the ECU ends with the saved table whole.
TEST_F(TabellaSuLink, ASavedTableGivenBackInAWriteOfTheLineOwnsTheTable)
{
    TabellaCorrezione salvata = TabCorrezione;
    for (int n = 0; n <= UltimaVoceCorrezione; ++n)
        salvata[n] = (n % 7) * K_Time_Inj; // not the line's rendering
    const auto passo = tempo.waiter.onStep;
    bool dato = false, esito = false;
    tempo.waiter.onStep = [&] {
        passo();
        if (!dato && sim.richieste(CMD_WRT_TBL_COR) == 1) {
            dato = true;
            esito = RestituisciTabellaCorrezione(comm, salvata);
        }
    };
    EXPECT_TRUE(AggiornaTabellaCorrezione(comm)); // nothing more to write: the restore took over
    tempo.waiter.onStep = passo;
    ASSERT_TRUE(dato);
    EXPECT_TRUE(esito);
    EXPECT_FALSE(TabellaInRestituzione());
    EXPECT_EQ(Inizi(CMD_WRT_TBL_COR), (std::vector<int>{0, 0, 48, 96, 144}));
    ASSERT_TRUE(LeggiTabellaCorrezione(comm));
    EXPECT_EQ(TabellaInChunk(TabCorrezioneEcu), TabellaInChunk(salvata));
}

TEST_F(TabellaSuLink, UpdateWritesReadsBackAndDumpsInExpertView)
{
    VistaEsperto = true;
    EXPECT_TRUE(AggiornaTabellaCorrezione(comm));
    VistaEsperto = false;
    AttesoUguale(TabCorrezioneEcu, TabCorrezione, K_Time_Inj + 1e-9);
    EXPECT_EQ(root.read("BIN/TEMPI4.TXT").count("\r\n"), 192);
    EXPECT_TRUE(boxes.boxes.empty());
}

} // namespace
