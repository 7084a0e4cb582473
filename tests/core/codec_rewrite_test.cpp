// A block read from the ECU and written back without edits carries the same
// bytes, however often it goes round: scaled times whose count the scale
// factor does not hold exactly must not lose a count on the way.

#include "core/Codecs.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "link/Frames.h"

#include <gtest/gtest.h>

namespace {

QByteArray risposta(uint8_t cmd, const QByteArray& dati)
{
    QByteArray r = QByteArray("\x42\x01", 2) + char(dati.size() + 4) + char(cmd) + char(0) + dati;
    r.append(char(CalcCheckSum(r)));
    return r;
}

// Decodes the payload and writes it back five times; every write must carry
// the payload unchanged.
template <class Decodifica, class Codifica>
void giri(uint8_t cmd, const QByteArray& payload, Decodifica decodifica, Codifica codifica)
{
    QByteArray dati = payload;
    for (int giro = 0; giro < 5; ++giro) {
        SCOPED_TRACE(giro);
        ASSERT_TRUE(decodifica(risposta(cmd, dati)));
        const QByteArray scritti = codifica();
        EXPECT_EQ(scritti.toHex().toUpper().toStdString(), payload.toHex().toUpper().toStdString());
        dati = scritti;
    }
}

} // namespace

TEST(CodecRewrite, UneditedBlocksGoBackUnchanged)
{
    K_Time_Inj = 0.008;
    K_Time_Pwm = 1.0;
    K_Timer_Gen = 0.025;
    AzzeraRichiesteScrittura();
    RitardoScritturaBlk3 = 0.0;

    // Block 5: the over-speed time (bytes 7-8) as 0x02B0 and 0x2C40 counts of
    // 0.025 ms, the pre-injection time (bytes 9-10) as 0x7D10 counts of 0.008 ms.
    const char* blocchi5[] = {
        "0000007D00FA00B00200000F00008C0A980800E8035802",
        "0000007D00FA00402C00000F00008C0A980800E8035802",
        "0000007D00FA00C800107D0F00008C0A980800E8035802",
    };
    for (const char* b : blocchi5) {
        SCOPED_TRACE(b);
        giri(CMD_READ_MEM5, QByteArray::fromHex(b), DecodificaBlocco5,
             [] { return CodificaBlocco5(Blk5, DaScrivereVuoto5()).value().Dati; });
    }

    // Block 3: injector time 1 (bytes 8-9) as 0x7D10 counts of 0.008 ms, and
    // the first gas-time offset (bytes 22-23) as 0x7D50.
    const char* blocchi3[] = {
        "040423008D200000107D18001C0000000000010101010000000000000000000000000000000000000000CC0099016A023703"
        "FF0300E80360091400000000E803C8000001007017000001",
        "040423008D2000002C0118001C000000000001010101507D000000000000000000000000000000000000CC0099016A023703"
        "FF0300E80360091400000000E803C8000001007017000001",
    };
    for (const char* b : blocchi3) {
        SCOPED_TRACE(b);
        giri(CMD_READ_MEM3, QByteArray::fromHex(b), DecodificaBlocco3,
             [] { return CodificaBlocco3(Blk3, DaScrivereVuoto3()).value().Dati; });
    }
}
