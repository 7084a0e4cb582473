// The simulated ECU in process: request frames in, reply frames out.

#include "ecusim/EcuSim.h"

#include "link/Frames.h"
#include "util/GlobFunct.h"

#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray req(uint8_t cmd, const QByteArray& dati = {}) { return CreaMsg(0x41, 0x02, cmd, dati); }

// A simulator on a time axis the test moves by hand.
struct EcuSimComandi : ::testing::Test {
    EcuSim sim;
    // The clock is in µs and moves only when a test changes ora.
    double ora = 1'000'000;
    EcuSimComandi() { sim.impostaOrologio([this] { return ora; }); }

    QByteArray chiedi(uint8_t cmd, const QByteArray& dati = {}) { return sim.onBytes(req(cmd, dati)); }

    // The reply is one intact frame echoing cmd with status OK; returns its data.
    QByteArray datiOk(uint8_t cmd, const QByteArray& dati = {})
    {
        const QByteArray r = chiedi(cmd, dati);
        // At least six bytes is the size of a reply frame with no data. Byte 2 counts every byte
        // after the first two, so size = r[2] + 2. Summing the whole frame, checksum included,
        // must give 0.
        EXPECT_GE(r.size(), 6);
        EXPECT_EQ(uint8_t(r[0]), 0x42);
        EXPECT_EQ(uint8_t(r[1]), 0x01);
        EXPECT_EQ(uint8_t(r[2]) + 2, r.size());
        EXPECT_EQ(GetCmdMsg(r), cmd);
        EXPECT_EQ(GetStatoMsg(r), StatoOk) << "command " << int(cmd);
        EXPECT_EQ(CalcCheckSum(r), 0);
        return GetDatiMsg(r);
    }
    // For error replies only the frame's integrity and the echoed command are checked; the status
    // itself is returned.
    uint8_t stato(uint8_t cmd, const QByteArray& dati = {})
    {
        const QByteArray r = chiedi(cmd, dati);
        EXPECT_EQ(CalcCheckSum(r), 0);
        EXPECT_EQ(GetCmdMsg(r), cmd);
        return GetStatoMsg(r);
    }
};

// Little-endian: the bytes 0x34, 0x12 give 0x1234. s16 reads the same bits as signed.
uint16_t u16(const QByteArray& b, int pos) { return uint16_t(uint8_t(b[pos]) | uint8_t(b[pos + 1]) << 8); }
int16_t s16(const QByteArray& b, int pos) { return int16_t(u16(b, pos)); }

// A four-byte big-endian address and one length byte: 0x00FFE000 with 6 gives 00 FF E0 00 06.
QByteArray zona(uint32_t adr, int n)
{
    QByteArray d;
    for (int s = 24; s >= 0; s -= 8)
        d.append(char((adr >> s) & 0xFF));
    d.append(char(n));
    return d;
}

// 0x00, three address bytes, 128 image bytes.
QByteArray frameZona(uint32_t adr, const QByteArray& byte128)
{
    // Only the low three bytes of the address are sent, high byte first: 0xFF8080 gives 00 FF 80
    // 80.
    QByteArray d(1, '\0');
    d.append(char(adr >> 16)).append(char(adr >> 8)).append(char(adr));
    return d + byte128;
}

TEST_F(EcuSimComandi, EveryReadAnswersWithItsPayloadLength)
{
    // For a correction-table read the data are the start index 0 and the count 0x30 = 48, so the
    // reply carries 48 words, 96 bytes.
    const struct { uint8_t cmd; QByteArray dati; int lunghezza; } casi[] = {
        {CMD_GET_ADR_VAR, {}, 16},     {CMD_GET_ECO, "ECO", 3},        {CMD_READ_MEM1, {}, 85},
        {CMD_READ_MEM2, {}, 14},       {CMD_READ_MEM3, {}, 74},        {CMD_READ_MEM5, {}, 23},
        {CMD_READ_ERR, {}, 64},        {CMD_READ_SMPL_BNZ, {}, 121},   {CMD_READ_SMPL_GAS, {}, 121},
        {CMD_READ_SMPL_BNZ1, {}, 121}, {CMD_READ_SMPL_GAS1, {}, 121},  {CMD_READ_FIRMWARE, {}, 38},
        {CMD_READ_DCOL_FL, {}, 16},    {CMD_READ_TBL_COR, QByteArray("\x00\x30", 2), 96},
        {CMD_READ_MEM_ZONE, zona(0x00FFE000, 6), 6}, {CMD_READ_MEM_ZONE, zona(0x00FF8006, 32), 32},
    };
    for (const auto& c : casi)
        EXPECT_EQ(datiOk(c.cmd, c.dati).size(), c.lunghezza) << "command " << int(c.cmd);
    EXPECT_EQ(datiOk(CMD_GET_ECO, "ECO"), QByteArray("ECO"));
    // Only the two zone reads in the table are counted; the separate echo read is not a zone read.
    EXPECT_EQ(sim.richieste(CMD_READ_MEM_ZONE), 2);
}

TEST_F(EcuSimComandi, MalformedOrUnknownRequestsGetAnExecutionError)
{
    // In the table-write case the data are 95 bytes against the 96 that 48 words need. The zone
    // read of length 0 is refused like the out-of-range one.
    const struct { uint8_t cmd; QByteArray dati; } casi[] = {
        {CMD_READ_MEM1, "x"},                        // data where none belongs
        {CMD_WRT_MEM3, QByteArray(73, '\0')},        // block one byte short
        {CMD_WRT_MEM2, QByteArray(15, '\0')},
        {CMD_WRT_MEM5, QByteArray(14, '\0')},
        {CMD_READ_TBL_COR, QByteArray("\xB4\x30", 2)},  // 180 + 48 > 192
        {CMD_WRT_TBL_COR, QByteArray("\x00\x30", 2) + QByteArray(95, '\0')},
        {CMD_READ_MEM_ZONE, zona(0x00100000, 4)},    // outside flash
        {CMD_READ_MEM_ZONE, zona(0x00FFE000, 0)},
        {CMD_ERASE_FLASH, QByteArray(1, '\0')},      // not in programming mode
        {CMD_WRT_FLASH_ZONE, frameZona(0xFF8000, QByteArray(128, '\0'))},
        {40, {}},                                    // no such command
    };
    const QByteArray b3 = sim.blocco3;
    for (const auto& c : casi)
        EXPECT_EQ(stato(c.cmd, c.dati), StatoExeErr) << "command " << int(c.cmd);
    // An unchanged block 3 shows that the short write was refused before storing anything.
    EXPECT_EQ(sim.blocco3, b3);
    EXPECT_EQ(sim.modo(), ModoEcu::Run);
}

TEST_F(EcuSimComandi, RequestWithBadChecksumIsAnsweredWithTxChecksumStatus)
{
    QByteArray f = req(CMD_READ_MEM3);
    // Flipping the checksum byte's lowest bit makes the frame's sum nonzero.
    f[f.size() - 1] = char(f.back() ^ 1);
    const QByteArray r = sim.onBytes(f);
    EXPECT_EQ(GetStatoMsg(r), StatoTxCheckSum);
    EXPECT_EQ(GetCmdMsg(r), CMD_READ_MEM3);
    EXPECT_TRUE(GetDatiMsg(r).isEmpty());
    // A corrupt frame is counted apart and not as a request for its command.
    EXPECT_EQ(sim.richiesteCorrotte(), 1);
    EXPECT_EQ(sim.richieste(CMD_READ_MEM3), 0);
}

TEST_F(EcuSimComandi, RequestsAreAssembledByteByByteAfterNoise)
{
    // The frame is fed one byte at a time and the replies are joined. A single reply of 14 + 6
    // bytes, with no corrupt count, shows the noise produced nothing.
    const QByteArray f = QByteArray("\x00\x41\x07\x42", 4) + req(CMD_READ_MEM2);
    QByteArray r;
    for (char c : f)
        r += sim.onBytes(QByteArray(1, c));
    EXPECT_EQ(GetCmdMsg(r), CMD_READ_MEM2);
    EXPECT_EQ(r.size(), 14 + 6);
    EXPECT_EQ(sim.richieste(CMD_READ_MEM2), 1);
    EXPECT_EQ(sim.richiesteCorrotte(), 0);
}

TEST_F(EcuSimComandi, AnAbandonedPartialRequestIsForgottenAfterAPause)
{
    const QByteArray f = req(CMD_WRT_MEM3, QByteArray(74, '\x07'));
    // These are 20 of the frame's 80 bytes (74 data + 6), not enough for a reply.
    EXPECT_TRUE(sim.onBytes(f.left(20)).isEmpty());
    // After the 200 ms gap the partial bytes are dropped, so the new frame is parsed from its own
    // first byte and block 3 never gets the 0x07 data.
    ora += 200'000; // the sender gave up and starts over
    const QByteArray r = sim.onBytes(req(CMD_READ_MEM1));
    EXPECT_EQ(GetCmdMsg(r), CMD_READ_MEM1);
    EXPECT_EQ(GetStatoMsg(r), StatoOk);
    EXPECT_NE(sim.blocco3, QByteArray(74, '\x07'));
}

TEST_F(EcuSimComandi, BlocksAreStoredAndReturned)
{
    QByteArray b3(74, '\0');
    // i * 3 wraps within a byte, so the block mixes many values.
    for (int i = 0; i < 74; ++i)
        b3[i] = char(i * 3);
    QByteArray b5(23, '\x11');
    EXPECT_TRUE(datiOk(CMD_WRT_MEM3, b3).isEmpty());
    EXPECT_TRUE(datiOk(CMD_WRT_MEM5, b5).isEmpty());
    EXPECT_EQ(datiOk(CMD_READ_MEM3), b3);
    EXPECT_EQ(datiOk(CMD_READ_MEM5), b5);
    EXPECT_EQ(sim.blocco3, b3);
}

TEST_F(EcuSimComandi, Block2WriteKeepsWhatTheEcuOwnsAndSwitchesFuelAfterADelay)
{
    // The switch to gas waits one second of the test clock.
    sim.ritardoCommutazioneUs = 1'000'000;
    QByteArray b2 = sim.blocco2;
    b2[0] = 3;                // gas requested
    b2[1] = 3;                // fuel in use: not the PC's to set
    b2[2] = 1;                // mode: idem
    b2[12] = 1;               // map acquisition on
    b2[13] = 1;               // cut-off: idem
    datiOk(CMD_WRT_MEM2, b2);
    QByteArray letto = datiOk(CMD_READ_MEM2);
    EXPECT_EQ(uint8_t(letto[0]), 3);
    EXPECT_EQ(uint8_t(letto[1]), 0) << "still on petrol before the switch-over delay";
    EXPECT_EQ(uint8_t(letto[2]), 0);
    EXPECT_EQ(uint8_t(letto[12]), 1);
    EXPECT_EQ(uint8_t(letto[13]), 0);
    QByteArray live = datiOk(CMD_READ_MEM1);
    EXPECT_EQ(uint8_t(live[73]), 0); // solenoid valve closed
    // Live data are groups of eight words: offset 0 is the total, 16 the petrol time and 48 the
    // gas addition. The word at +14 is cylinder 1; it stays 0 while on petrol.
    EXPECT_EQ(s16(live, 48 + 14), 0);

    ora += 1'000'000;
    letto = datiOk(CMD_READ_MEM2);
    EXPECT_EQ(uint8_t(letto[1]), 3);
    live = datiOk(CMD_READ_MEM1);
    EXPECT_EQ(uint8_t(live[73]), 1);
    EXPECT_EQ(uint8_t(live[74]), 1);
    // Cylinder 1 (last word of each group): gas time added from the table.
    const int bnz = u16(live, 16 + 14);
    EXPECT_GT(bnz, 0);
    // The table is indexed by bnz / 16: a petrol time of 500 reads entry 31.
    EXPECT_EQ(s16(live, 48 + 14), sim.tabellaCorrezione[bnz * 8 / 128]);
    EXPECT_EQ(u16(live, 0 + 14), bnz + s16(live, 48 + 14));

    b2[0] = 0; // back to petrol: at once
    datiOk(CMD_WRT_MEM2, b2);
    EXPECT_EQ(uint8_t(datiOk(CMD_READ_MEM2)[1]), 0);
    EXPECT_EQ(uint8_t(datiOk(CMD_READ_MEM1)[73]), 0);
}

TEST_F(EcuSimComandi, LiveDataFollowsTheEngineAndTheCylinderCount)
{
    const QByteArray a = datiOk(CMD_READ_MEM1);
    ora += 3'000'000;
    const QByteArray b = datiOk(CMD_READ_MEM1);
    EXPECT_NE(a, b);
    // The period word is at offset 64. A period of 7500 gives 15,000,000 / 7500 = 2000 rpm.
    const int periodo = u16(b, 64);
    ASSERT_GT(periodo, 0);
    const double giri = 15'000'000.0 / periodo; // 4 coils, 4 cylinders
    EXPECT_GE(giri, 800);
    EXPECT_LE(giri, 2100);
    EXPECT_EQ(uint8_t(b[72]), 1);
    // Four cylinders: elements 0..3 (the last four words of a group) run, 4..7 are idle.
    EXPECT_GT(u16(b, 16 + 8), 0);
    EXPECT_EQ(u16(b, 16 + 6), 0);

    // With the engine off and the key off, the period, the key byte and the cylinder time all read
    // 0.
    sim.motoreAcceso = false;
    sim.chiave = false;
    const QByteArray c = datiOk(CMD_READ_MEM1);
    EXPECT_EQ(u16(c, 64), 0);
    EXPECT_EQ(uint8_t(c[72]), 0);
    EXPECT_EQ(u16(c, 16 + 14), 0);
}

TEST_F(EcuSimComandi, SlaveRunAndSaveFlashFixedFrames)
{
    QByteArray r = sim.onBytes(HexToStringa(QString::fromLatin1(MsgSetEcuSlave)));
    EXPECT_EQ(GetStatoMsg(r), StatoOk);
    EXPECT_EQ(sim.modo(), ModoEcu::Slave);
    EXPECT_EQ(uint8_t(datiOk(CMD_READ_MEM2)[2]), 1);
    // In SLAVE mode, byte 2 of block 2 and the byte at address 0x13A both read 1.
    EXPECT_EQ(uint8_t(datiOk(CMD_READ_MEM_ZONE, zona(0x13A, 1))[0]), 1);

    r = sim.onBytes(HexToStringa(QString::fromLatin1(MsgSetEcuRun)));
    EXPECT_EQ(GetStatoMsg(r), StatoOk);
    EXPECT_EQ(sim.modo(), ModoEcu::Run);
    EXPECT_EQ(uint8_t(datiOk(CMD_READ_MEM2)[2]), 0);

    r = sim.onBytes(HexToStringa(QString::fromLatin1(MsgSaveFlash)));
    EXPECT_EQ(GetStatoMsg(r), StatoOk);
    EXPECT_EQ(sim.salvataggiFlash(), 1);
}

TEST_F(EcuSimComandi, CorrectionTableTravelsInFourChunks)
{
    for (int s = 0; s < 192; s += 48) {
        QByteArray d;
        d.append(char(s)).append(char(48));
        for (int n = s; n < s + 48; ++n) {
            // n × 7 − 300 runs from −300 to 1037, so both signs and both bytes of each word are
            // exercised.
            const int16_t v = int16_t(n * 7 - 300);
            d.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
        }
        EXPECT_TRUE(datiOk(CMD_WRT_TBL_COR, d).isEmpty());
    }
    for (int s = 0; s < 192; s += 48) {
        const QByteArray d = datiOk(CMD_READ_TBL_COR, QByteArray(1, char(s)) + QByteArray(1, char(48)));
        ASSERT_EQ(d.size(), 96);
        for (int i = 0; i < 48; ++i)
            EXPECT_EQ(s16(d, 2 * i), int16_t((s + i) * 7 - 300)) << "entry " << s + i;
    }
}

TEST_F(EcuSimComandi, ErrorMemoryIsReadAndCleared)
{
    sim.errori.fill(0);
    // The error memory is 64 bytes and is returned byte for byte. Clearing it zeroes all of them.
    sim.errori[3] = 2;
    sim.errori[40] = 1;
    QByteArray e = datiOk(CMD_READ_ERR);
    EXPECT_EQ(uint8_t(e[3]), 2);
    EXPECT_EQ(uint8_t(e[40]), 1);
    EXPECT_TRUE(datiOk(CMD_CANC_ERR).isEmpty());
    EXPECT_EQ(datiOk(CMD_READ_ERR), QByteArray(64, '\0'));
}

TEST_F(EcuSimComandi, SampledPointsComeInTwoHalvesAndAreClearedPerFuel)
{
    sim.puntiBnz.fill({});
    sim.puntiGas.fill({});
    // Each 121-byte read is one byte, then 30 points of two words at offset 1 + 4i. Point 31 is
    // the second point of the second half, and point 29 is the last of the first.
    sim.puntiBnz[0] = {75, 1234};
    sim.puntiBnz[31] = {100, 2000};
    sim.puntiGas[29] = {80, 500};
    const QByteArray bnz = datiOk(CMD_READ_SMPL_BNZ);
    EXPECT_EQ(u16(bnz, 1), 75);
    EXPECT_EQ(u16(bnz, 3), 1234);
    const QByteArray bnz1 = datiOk(CMD_READ_SMPL_BNZ1);
    EXPECT_EQ(u16(bnz1, 1 + 4), 100);
    EXPECT_EQ(u16(bnz1, 3 + 4), 2000);
    const QByteArray gas = datiOk(CMD_READ_SMPL_GAS);
    EXPECT_EQ(u16(gas, 1 + 4 * 29), 80);
    EXPECT_EQ(u16(gas, 3 + 4 * 29), 500);

    datiOk(CMD_CANC_SMPL_BNZ);
    EXPECT_EQ(datiOk(CMD_READ_SMPL_BNZ), QByteArray(121, '\0'));
    // Clearing the petrol points leaves the gas points in place.
    EXPECT_EQ(u16(datiOk(CMD_READ_SMPL_GAS), 1 + 4 * 29), 80);
    datiOk(CMD_CANC_SMPL_GAS);
    EXPECT_EQ(datiOk(CMD_READ_SMPL_GAS), QByteArray(121, '\0'));
}

TEST_F(EcuSimComandi, MapAcquisitionSamplesThePetrolOrGasSide)
{
    sim.puntiBnz.fill({});
    sim.puntiGas.fill({});
    QByteArray b2 = sim.blocco2;
    b2[12] = 1;
    datiOk(CMD_WRT_MEM2, b2);
    // Each period of the test clock followed by a live-data read lets the simulator sample; four
    // periods must fill at least four petrol points. No gas point appears because the fuel in use
    // stays petrol.
    for (int i = 0; i < 4; ++i) {
        ora += sim.periodoCampionamentoUs;
        datiOk(CMD_READ_MEM1);
    }
    const QByteArray bnz = datiOk(CMD_READ_SMPL_BNZ);
    int pieni = 0;
    for (int i = 0; i < 30; ++i)
        pieni += u16(bnz, 1 + 4 * i) > 0 && u16(bnz, 3 + 4 * i) > 0;
    EXPECT_GE(pieni, 4);
    EXPECT_EQ(datiOk(CMD_READ_SMPL_GAS), QByteArray(121, '\0'));
}

TEST_F(EcuSimComandi, IdentityMatchesTheShippedFirmwareFile)
{
    const QByteArray predefinito = datiOk(CMD_READ_FIRMWARE);
    EcuSim dalFile;
    QString errore;
    // VT_DATA_DIR is a build-time path. The shipped file must give the same 38-byte descriptor, at
    // 0xFFE000, as the default.
    ASSERT_TRUE(dalFile.caricaFirmware(QString::fromUtf8(VT_DATA_DIR "/BIN/6W4410_C.frh"), &errore)) << qPrintable(errore);
    EXPECT_EQ(dalFile.descrittore(), predefinito);
    EXPECT_EQ(dalFile.indirizzoDescrittore, 0xFFE000u);
    // The memory-zone fallback gives the same identity in two pieces, the
    // text from the copy at the start of flash.
    EXPECT_EQ(datiOk(CMD_READ_MEM_ZONE, zona(0x00FFE000, 6)) + datiOk(CMD_READ_MEM_ZONE, zona(0x00FF8006, 32)),
              predefinito);
    EXPECT_EQ(dalFile.leggiFlash(0xFF8006, 32), predefinito.mid(6));
}

TEST_F(EcuSimComandi, SetIdentityIsPackedDecimal)
{
    // Each number is written as decimal digits packed two per byte: 132 gives 01 32, 1 gives 01,
    // 12 gives 12, and 2009 gives 20 09. The text is space-padded to 32 bytes.
    sim.impostaIdentita(132, 1, 12, 2009, "ZB316 CLIENT 6W4410");
    const QByteArray d = datiOk(CMD_READ_FIRMWARE);
    EXPECT_EQ(StringaToHex(d.left(6)), QStringLiteral("013201122009"));
    EXPECT_EQ(d.mid(6), QByteArray("ZB316 CLIENT 6W4410").leftJustified(32, ' '));
}

TEST_F(EcuSimComandi, DamagedFirmwareFileChangesNothing)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("f.frh"));
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("S208FF8010010203049A\r\n[AdrFrmwarEcu]\r\n00FF8010\r\n"); // wrong checksum
    f.close();
    const QByteArray prima = sim.descrittore();
    QString errore;
    // The load fails as a whole: the descriptor and its address keep their defaults, and the error
    // names the bad line.
    EXPECT_FALSE(sim.caricaFirmware(p, &errore));
    EXPECT_TRUE(errore.contains(QLatin1String("line 1:"))) << qPrintable(errore);
    EXPECT_EQ(sim.descrittore(), prima);
    EXPECT_EQ(sim.indirizzoDescrittore, 0xFFE000u);
}

TEST_F(EcuSimComandi, KeepAliveIsAnsweredInEveryMode)
{
    for (ModoEcu m : {ModoEcu::Run, ModoEcu::Slave, ModoEcu::Programmazione, ModoEcu::Scrittura}) {
        sim.impostaModo(m);
        EXPECT_EQ(datiOk(CMD_GET_ECO, "ECO"), QByteArray("ECO")) << int(m);
        EXPECT_EQ(sim.modo(), m);
    }
}

TEST_F(EcuSimComandi, FirmwareUpdateErasesWritesZonesAndRestarts)
{
    // The application refuses to be flashed while it runs.
    EXPECT_EQ(stato(CMD_ERASE_FLASH, QByteArray(1, '\0')), StatoExeErr);

    // One zero byte enters programming mode. Erasing then moves to writing mode and leaves the
    // descriptor all 0xFF.
    datiOk(CMD_SET_ECU_PRG, QByteArray(1, '\0'));
    EXPECT_EQ(sim.modo(), ModoEcu::Programmazione);
    EXPECT_EQ(stato(CMD_READ_MEM1), StatoExeErr) << "the boot loader has no live data";
    datiOk(CMD_ERASE_FLASH, QByteArray(1, '\0'));
    EXPECT_EQ(sim.modo(), ModoEcu::Scrittura);
    EXPECT_EQ(sim.descrittore(), QByteArray(38, '\xFF'));

    // A new identity in the zone at the descriptor address.
    QByteArray zonaDescr(128, '\xFF');
    const QByteArray nuovo = HexToStringa(QStringLiteral("013601012011")) + QByteArray("TQL16 VESKAR 6W4410").leftJustified(32, ' ');
    zonaDescr.replace(0, 38, nuovo);
    datiOk(CMD_WRT_FLASH_ZONE, frameZona(0xFFE000, zonaDescr));
    QByteArray codice(128, '\0');
    for (int i = 0; i < 128; ++i)
        codice[i] = char(i);
    datiOk(CMD_WRT_FLASH_ZONE, frameZona(0xFF8080, codice));
    // 0xFFFFC0 + 128 runs past 0xFFFFFF, so the zone is refused and the mode stays unchanged.
    EXPECT_EQ(stato(CMD_WRT_FLASH_ZONE, frameZona(0xFFFFC0, codice)), StatoExeErr) << "runs past the flash";
    EXPECT_EQ(sim.modo(), ModoEcu::Scrittura);

    // Ending the write goes back to Run, where the new identity, the written code and the 85-byte
    // live data are all readable.
    datiOk(CMD_WRT_FLASH_END);
    EXPECT_EQ(sim.modo(), ModoEcu::Run);
    EXPECT_EQ(datiOk(CMD_READ_FIRMWARE), nuovo);
    EXPECT_EQ(sim.leggiFlash(0xFF8080, 128), codice);
    EXPECT_EQ(datiOk(CMD_READ_MEM1).size(), 85);
}

TEST_F(EcuSimComandi, ProgrammingWithoutEraseOnlyClearsBits)
{
    // Writing without an erase ANDs the old bytes with the new ones: 0x0F & 0x3C = 0x0C.
    sim.scriviFlash(0xFF8000, QByteArray(128, '\x0F'));
    datiOk(CMD_SET_ECU_PRG, QByteArray(1, '\0'));
    datiOk(CMD_WRT_FLASH_ZONE, frameZona(0xFF8000, QByteArray(128, '\x3C')));
    EXPECT_EQ(sim.leggiFlash(0xFF8000, 128), QByteArray(128, '\x0C'));
}

TEST_F(EcuSimComandi, TestDataAndVariableIndexTable)
{
    const QByteArray nuovi("0123456789ABCDEF");
    EXPECT_TRUE(datiOk(CMD_WRIT_DCOL, nuovi).isEmpty());
    EXPECT_EQ(datiOk(CMD_READ_DCOL_FL), nuovi);
    // Test data must be exactly 16 bytes; the 5-byte write is refused.
    EXPECT_EQ(stato(CMD_WRIT_DCOL, "short"), StatoExeErr);
    // The variable index table is returned as stored, whatever its length.
    sim.tabellaIndVar = QByteArray("\x05\x07\x09", 3);
    EXPECT_EQ(datiOk(CMD_GET_ADR_VAR), QByteArray("\x05\x07\x09", 3));
}

} // namespace
