// The reply dispatcher and the reply queue, without a port.

#include "core/Records.h"
#include "link/ClsComm.h"
#include "link/Dispatcher.h"
#include "link/Frames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Builds a reply as the ECU sends it: 42 01, a length byte equal to the data size plus 4, command,
// status, data, then CalcCheckSum of everything before it. With no data, the frame is 6 bytes and
// its length byte is 4.
QByteArray risposta(uint8_t cmd, const QByteArray& dati = QByteArray(), uint8_t stato = 0)
{
    QByteArray r = QByteArray("\x42\x01", 2) + char(dati.size() + 4) + char(cmd) + char(stato) + dati;
    r.append(char(CalcCheckSum(r)));
    return r;
}

// Puts a reply and its request into the link object and dispatches it.
bool consegna(ClsComm& comm, uint8_t cmd, const QByteArray& dati = QByteArray(),
              const QByteArray& datiRichiesta = QByteArray())
{
    // The request goes in OutBuffer because some replies are read against it; the memory-zone
    // cases pass their address there.
    comm.OutBuffer = CreaMsg(HeaderRichiesta, IndirizzoEcu, cmd, datiRichiesta);
    comm.InBuffer = risposta(cmd, dati);
    return ElaboraRisposta(comm);
}

struct Dispatcher : ::testing::Test {
    TempRoot radice{false};
    ClsComm comm;
    // The reply queue is global, so it is emptied before each test.
    void SetUp() override { SvuotaCodaRisposte(); }
};

} // namespace

TEST_F(Dispatcher, EcuStateFromTheStateCommands)
{
    struct Caso { uint8_t cmd; uint8_t stato; };
    const Caso casi[] = {{CMD_SET_ECU_SLAVE, EcuSlave}, {CMD_SET_ECU_RUN, EcuRun}, {CMD_SET_ECU_PRG, EcuPrg},
                         {CMD_ERASE_FLASH, EcuFlash}, {CMD_WRT_FLASH_ZONE, EcuFlash}};
    for (const Caso& c : casi) {
        // EcuState is set to 99 first, so the check proves that each command wrote its own value;
        // a handled state reply empties both buffers.
        comm.EcuState = 99;
        EXPECT_TRUE(consegna(comm, c.cmd));
        EXPECT_EQ(comm.EcuState, c.stato) << int(c.cmd);
        EXPECT_TRUE(comm.InBuffer.isEmpty());
        EXPECT_TRUE(comm.OutBuffer.isEmpty());
    }
}

TEST_F(Dispatcher, WriteOfBlock2LeavesPendingEditsAlone)
{
    // A fuel request made while the write was on its way is not lost: the
    // writer clears only what it sent.
    Blk2DaScrivere.RichiestaAlim = 3;
    Blk2DaScrivere.StatoAlim = 3;
    const BloccoParametri2 atteso = Blk2DaScrivere;
    // Blk2DaScrivere is global; after the write reply it must still equal the copy taken before.
    EXPECT_TRUE(consegna(comm, CMD_WRT_MEM2));
    EXPECT_TRUE(Blk2DaScrivere == atteso);
}

TEST_F(Dispatcher, SampledPointsOfTheWrongLengthAreAFailedReply)
{
    // Five bytes is a wrong length for each of the four sample commands, so the reply is refused.
    for (uint8_t cmd : {CMD_READ_SMPL_BNZ, CMD_READ_SMPL_GAS, CMD_READ_SMPL_BNZ1, CMD_READ_SMPL_GAS1})
        EXPECT_FALSE(consegna(comm, cmd, QByteArray(5, '\x01'))) << int(cmd);
}

TEST_F(Dispatcher, MemoryZoneRepliesByAddress)
{
    // The request names a 4-byte address and a length of 6. At 0000013A one data byte sets the
    // state (00 Run, 01 Slave, 02 Prg, 03 Flash), while 04 or no byte leaves 7. At the other
    // addresses, data that is not empty is queued.
    struct Caso { const char* indirizzo; QByteArray dati; uint8_t statoAtteso; QByteArray accodato; };
    const Caso casi[] = {
        {"0000013A", QByteArray(1, '\x01'), EcuSlave, {}},
        {"0000013A", QByteArray(1, '\x00'), EcuRun, {}},
        {"0000013A", QByteArray(1, '\x02'), EcuPrg, {}},
        {"0000013A", QByteArray(1, '\x03'), EcuFlash, {}},
        {"0000013A", QByteArray(1, '\x04'), 7, {}},
        {"0000013A", {}, 7, {}},
        {"00FF8006", {}, 7, {}},
        {"00FF8006", "TEXT", 7, "TEXT"},
        {"00FFE000", "\x01\x35\x15\x03\x20\x10", 7, "\x01\x35\x15\x03\x20\x10"},
        {"00FF9000", "DATA", 7, "DATA"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.indirizzo);
        SvuotaCodaRisposte();
        comm.EcuState = 7;
        EXPECT_TRUE(consegna(comm, CMD_READ_MEM_ZONE, c.dati, QByteArray::fromHex(c.indirizzo) + char(6)));
        EXPECT_EQ(comm.EcuState, c.statoAtteso);
        EXPECT_EQ(EstraiCodaRisposte(), c.accodato);
    }
}

TEST_F(Dispatcher, RepliesKeptInTheLinkObject)
{
    // Error bytes: a short reply leaves the rest, a long one stops at 64.
    comm.SetErrInj(10, 9);
    // Bytes are copied from index 0. Index 10, past the 3-byte reply, keeps its 9, and 70 bytes
    // fill only 0 to 63.
    EXPECT_TRUE(consegna(comm, CMD_READ_ERR, "\x01\x02\x03"));
    EXPECT_EQ(comm.ErrInj(0), 1);
    EXPECT_EQ(comm.ErrInj(2), 3);
    EXPECT_EQ(comm.ErrInj(10), 9);
    EXPECT_TRUE(consegna(comm, CMD_READ_ERR, QByteArray(70, '\x05')));
    EXPECT_EQ(comm.ErrInj(63), 5);
    EXPECT_TRUE(consegna(comm, CMD_CANC_ERR));
    EXPECT_EQ(comm.ErrInj(63), 0);

    // The index reply sets RichiediIndVar and fills the table as AggiornaIndVar does, with -1 in
    // the rest.
    EXPECT_TRUE(consegna(comm, CMD_GET_ADR_VAR, "\x05\x07\x09"));
    EXPECT_TRUE(comm.RichiediIndVar);
    EXPECT_EQ(comm.TabellaIndVar[2], 9);
    EXPECT_EQ(comm.TabellaIndVar[3], -1);

    EXPECT_TRUE(consegna(comm, CMD_READ_DCOL_FL, "TEST DATA"));
    // The whole frame is kept, header and checksum included.
    EXPECT_EQ(comm.MemoDataCollaudo, risposta(CMD_READ_DCOL_FL, "TEST DATA"));

    // A code without a meaning leaves the buffers alone.
    EXPECT_TRUE(consegna(comm, CMD_GEN, "X"));
    // Unlike the state commands, this one empties neither buffer.
    EXPECT_EQ(comm.InBuffer, risposta(CMD_GEN, "X"));
    EXPECT_FALSE(comm.OutBuffer.isEmpty());
}

TEST_F(Dispatcher, FirstEchoWritesTheSettingsOnceWhenTheyWereMissing)
{
    // MemoDatiCom is set after ReadSetCom here. The first echo clears it and WDogPresente and
    // writes SetCom.ini, so once the file is removed a second echo writes nothing.
    comm.ReadSetCom();
    ASSERT_TRUE(comm.MemoDatiCom);
    comm.WDogPresente = true;
    EXPECT_TRUE(consegna(comm, CMD_GET_ECO, "ECO"));
    EXPECT_FALSE(comm.WDogPresente);
    EXPECT_FALSE(comm.MemoDatiCom);
    EXPECT_FALSE(radice.read("BIN/SetCom.ini").isEmpty());
    radice.remove("BIN/SetCom.ini");
    EXPECT_TRUE(consegna(comm, CMD_GET_ECO, "ECO"));
    EXPECT_TRUE(radice.read("BIN/SetCom.ini").isEmpty());
}

TEST_F(Dispatcher, RepliesTheirDecoderRefusesAreNotAccepted)
{
    struct Caso { uint8_t cmd; int lunghezza; };
    // These are lengths each decoder refuses: the call returns false, both buffers stay and
    // FirmwareEcu keeps its value.
    const Caso casi[] = {{CMD_READ_MEM1, 84}, {CMD_READ_MEM2, 15}, {CMD_READ_MEM3, 73},
                         {CMD_READ_MEM5, 1}, {CMD_READ_FIRMWARE, 5}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(int(c.cmd));
        comm.FirmwareEcu = QStringLiteral("kept");
        EXPECT_FALSE(consegna(comm, c.cmd, QByteArray(c.lunghezza, '\x01')));
        EXPECT_EQ(comm.InBuffer, risposta(c.cmd, QByteArray(c.lunghezza, '\x01')));
        EXPECT_FALSE(comm.OutBuffer.isEmpty());
        EXPECT_EQ(comm.FirmwareEcu, QStringLiteral("kept"));
    }
    // Six packed bytes become the digits 013215032009, followed by the text; 0132 gives version
    // 132, and ACME, the second word, is the customer.
    EXPECT_TRUE(consegna(comm, CMD_READ_FIRMWARE, QByteArray::fromHex("013215032009") + " ZB316 ACME 6W4410"));
    EXPECT_EQ(comm.FirmwareEcu, QStringLiteral("013215032009 ZB316 ACME 6W4410"));
    EXPECT_EQ(comm.FirmwareEcuVersNum(), 132);
    EXPECT_EQ(comm.DescProgettoEcu_CLIENTE(), QStringLiteral("ACME"));
}

TEST_F(Dispatcher, QueueHoldsTwentyEntriesInOrder)
{
    EXPECT_EQ(EstraiCodaRisposte(), QByteArray());
    // The correction-table reply to request 00 30 queues its 96 data bytes as one entry.
    EXPECT_TRUE(consegna(comm, CMD_READ_TBL_COR, QByteArray(96, 'a'), QByteArray("\x00\x30", 2)));
    EXPECT_EQ(EstraiCodaRisposte(), QByteArray(96, 'a'));
    EXPECT_EQ(EstraiCodaRisposte(), QByteArray());

    // Twenty-one entries go into a queue of 20: slot 20 stays empty and the first 20 come out in
    // order.
    for (int i = 0; i < 21; ++i)
        AccodaRisposta(QByteArray::number(i));
    EXPECT_TRUE(CodaRisposte[20].isEmpty());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(EstraiCodaRisposte(), QByteArray::number(i));
    EXPECT_EQ(EstraiCodaRisposte(), QByteArray());
}

TEST_F(Dispatcher, FlashEndHoldsTheReplyForTenSecondsRenewingTheDeadline)
{
    VirtualTime tempo;
    comm.ReadSetCom();
    comm.EcuState = EcuFlash;
    int rinnovi = 0;
    double ultimaScadenza = comm.ScadenzaWDog;
    // onStep runs at each step of the virtual wait; it counts deadline renewals and checks that
    // the deadline has not run out.
    tempo.waiter.onStep = [&] {
        if (comm.ScadenzaWDog != ultimaScadenza) {
            ++rinnovi;
            ultimaScadenza = comm.ScadenzaWDog;
        }
        // The deadline never runs out while the ECU finishes its flash.
        EXPECT_TRUE(comm.CkWDogSend());
    };
    const double inizio = TempoMicrosecondi();
    EXPECT_TRUE(consegna(comm, CMD_WRT_FLASH_END));
    EXPECT_EQ(TempoMicrosecondi() - inizio, 10'000'000);
    EXPECT_EQ(comm.EcuState, EcuRun);
    EXPECT_EQ(rinnovi, 5); // the last renewal comes after the last pause
    // The last renewal sets now plus AttesaGlobale_usec plus Idle_usec, the same sum LoadWDogSend
    // uses.
    EXPECT_EQ(comm.ScadenzaWDog, TempoMicrosecondi() + comm.AttesaGlobale_usec + comm.Idle_usec);
}
