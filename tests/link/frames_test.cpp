/*
 * Checks the frame helpers byte by byte against fixed hex vectors. It covers request frames built
 * by CreaMsg and the fixed frames, the one-byte length limit, and the reply readers, which give 0
 * or empty on frames too short. It also covers the echo check and the command-name table.
 */
#include "link/Frames.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

struct BuildCase {
    uint8_t comando;
    QByteArray dati;
    const char* atteso; // hex
};

TEST(CreaMsg, BuildsRequestFrames)
{
    // In each vector the bytes are header, address, length (data size + 3), command and data, then
    // a byte that is the XOR of all before it. For example 41^02^03^0C = 4C, so CalcCheckSum over
    // the whole frame gives 0.
    const BuildCase cases[] = {
        {CMD_READ_MEM1, {}, "4102030C4C"},
        {CMD_GET_ECO, QByteArray("ECO"), "41020609454" "34F05"},
        {CMD_READ_TBL_COR, hex("0030"), "41020512003064"},
        {CMD_SAVE_FLASH, hex("00"), "410204150052"},
        {CMD_SET_ECU_SLAVE, hex("00"), "410204040043"},
        {CMD_SET_ECU_RUN, hex("00"), "410204050042"},
    };
    for (const auto& c : cases) {
        const QByteArray m = CreaMsg(HeaderRichiesta, IndirizzoEcu, c.comando, c.dati);
        EXPECT_EQ(m.toHex().toUpper(), QByteArray(c.atteso)) << int(c.comando);
        EXPECT_EQ(CalcCheckSum(m), 0) << int(c.comando);
    }
}

TEST(CreaMsg, FixedFramesMatchTheBuilder)
{
    EXPECT_EQ(hex(MsgSaveFlash), CreaMsg(0x41, 0x02, CMD_SAVE_FLASH, hex("00")));
    EXPECT_EQ(hex(MsgSetEcuSlave), CreaMsg(0x41, 0x02, CMD_SET_ECU_SLAVE, hex("00")));
    EXPECT_EQ(hex(MsgSetEcuRun), CreaMsg(0x41, 0x02, CMD_SET_ECU_RUN, hex("00")));
}

TEST(CreaMsg, LengthLimit)
{
    // 252 data bytes give length 252 + 3 = 255, the largest a byte holds, and a 257-byte frame
    // (length plus header and address); 253 would need 256, so CreaMsg gives an empty array.
    const QByteArray max = CreaMsg(0x41, 0x02, CMD_WRT_TBL_COR, QByteArray(252, '\xA5'));
    ASSERT_EQ(max.size(), 257);
    EXPECT_EQ(GetLenMsg(max), 0xFF);
    EXPECT_EQ(CalcCheckSum(max), 0);
    EXPECT_TRUE(CreaMsg(0x41, 0x02, CMD_WRT_TBL_COR, QByteArray(253, '\0')).isEmpty());
}

TEST(Frames, ReplyReaders)
{
    // Replies carry a status byte after the command. Here length 04 counts command, status and
    // checksum with no data; below, length 06 leaves the two data bytes 0A0B.
    const QByteArray ok = hex("4201040C004B");
    EXPECT_EQ(GetDatiMsg(ok), QByteArray());
    EXPECT_EQ(GetStatoMsg(ok), StatoOk);
    EXPECT_EQ(GetCmdMsg(ok), CMD_READ_MEM1);
    EXPECT_EQ(CalcCheckSum(ok), 0);
    EXPECT_EQ(GetByte1Msg(ok), HeaderRisposta);
    EXPECT_EQ(GetByte2Msg(ok), IndirizzoPc);
    EXPECT_EQ(GetLenMsg(ok), 4);

    const QByteArray dati = hex("42010631FE0A0B00");
    EXPECT_EQ(GetDatiMsg(dati), hex("0A0B"));
    EXPECT_EQ(GetStatoMsg(dati), StatoExeErr);

    EXPECT_EQ(CalcCheckSum(QByteArray()), 0);
    EXPECT_EQ(GetCmdMsg(hex("4201040C")), 0); // byte 4 exists, frame too short
    EXPECT_EQ(GetStatoMsg(hex("4201040C")), 0);
    EXPECT_EQ(GetDatiMsg(hex("4201040C00")), QByteArray());
    EXPECT_EQ(GetLenMsg(hex("4201")), 0);
    EXPECT_EQ(GetByte2Msg(hex("42")), 0);
    EXPECT_EQ(GetByte1Msg(QByteArray()), 0);
}

TEST(Frames, EchoCheck)
{
    const QByteArray req = hex("4102030C4C");
    // The echo matches only when the reply's command byte equals the request's, 0C here; a frame
    // cut before that byte, on either side, fails.
    EXPECT_TRUE(CkEcoComando(hex("4201040C004B"), req));
    EXPECT_FALSE(CkEcoComando(hex("4201040D004A"), req));
    EXPECT_FALSE(CkEcoComando(hex("420104"), req));
    EXPECT_FALSE(CkEcoComando(hex("4201040C004B"), hex("410203")));
}

TEST(Frames, CommandNames)
{
    int named = 0;
    for (int c = 0; c < 256; ++c)
        named += ComandoNoto(uint8_t(c)) ? 1 : 0;
    // Of all 256 byte values exactly 38 are named; any other, 0 and 34 included, gets the padded
    // placeholder.
    EXPECT_EQ(named, 38);
    EXPECT_EQ(NomeComando(CMD_READ_MEM1), "CMD_READ_MEM1");
    EXPECT_EQ(NomeComando(CMD_WRIT_DCOL), "CMD_WRIT_DCOL");
    EXPECT_EQ(NomeComando(CMD_GEN), "CMD_GEN");
    EXPECT_EQ(NomeComando(34), " XXXXXXXXXX ");
    EXPECT_EQ(NomeComando(0), " XXXXXXXXXX ");
}

} // namespace
