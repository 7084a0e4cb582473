/*
 * Unit tests for the block codecs. Each test builds a reply frame around a hand-made payload, runs
 * a decoder and checks the global records it fills: DatiRT, Blk2, Blk3, Blk5, their saved copies,
 * K_gm and the change flags. Others merge a to-write copy into a record and check the exact bytes
 * the encoder returns. The codecs work on shared globals, so the fixture puts every scale factor,
 * record and flag back to a known state first, and looping tests reset what they touch per case.
 * Payloads are little-endian hex, with spaces only for readability.
 */
#include "core/Codecs.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// A reply frame around the given data: header, address, length, command,
// status OK, data, checksum.
QByteArray risposta(uint8_t cmd, const QByteArray& dati)
{
    // The length byte is the data size plus four, so 85 bytes of live data give 0x59; the status
    // byte is always 0 here.
    QByteArray f;
    f.append(char(0x42)).append(char(0x01)).append(char(dati.size() + 4)).append(char(cmd)).append(char(0));
    f.append(dati);
    // XOR over every byte so far, header included; for empty data with command 13 that is
    // 0x42^0x01^0x04^0x0D^0x00 = 0x4A.
    char chk = 0;
    for (char c : f)
        chk ^= c;
    return f.append(chk);
}

// Spaces are removed before parsing, so the payload constants can be laid out field by field.
QByteArray hex(const char* s) { return QByteArray::fromHex(QByteArray(s).replace(' ', "")); }
// Uppercase with a space between bytes, the form every expected string in this file uses, such as
// "2D 00".
QString hexDi(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

// Block 3: every field with its own value (4 coils, 4 cylinders).
const char* const kBlocco3 =
    "04 04 2300 1027 02 01 FA00 B004 0300"      // coils .. InjTempo3
    "03 03 03 03 00 00 01 02"                   // ModoInj 7..0
    "83FF 7D00 0000 0080 FF7F 0100 FFFF 1000"   // OffsetGasInj 7..0
    "05 A5 6400 C800 2C01 9001 F401 FF7F 01"    // TpyGLS, ByteRiservato, SoglieLivello 0..6
    "B004 2800 1900 B004 02 DC05 5000"          // PressVolRef .. SwtchDelayPress
    "01 02 01 8813 01 02 07";                   // SafetyCar .. BadBit

// Block 2 as 14 bytes: three status bytes, two 32-bit counters (0x00012345 = 74565 and the
// all-ones 4294967295), then three switch bytes.
const char* const kBlocco2 = "03 03 01 45230100 FFFFFFFF 01 00 01";

// Block 5 in its full 23-byte form: three flag bytes, five signed words (four times in counts of
// 0.008 or 0.025 ms, then a temperature), the sequence byte at offset 13, two speed words, a flag
// byte and two more speed words; the first 14 bytes alone form the short layout.
const char* const kBlocco5 = "01 00 01 7D00 FA00 D8FF 3200 F6FF 04 8C0A 9808 01 E803 5802";

class CodecsTest : public ::testing::Test {
protected:
    // LiveDataFieldsAndOrder expects DatiRT.TimeMs to equal this clock's now divided by 1000.
    VirtualTime tempo;
    // With these factors one count of an injection time is 0.008 ms and one count of a delay is
    // 0.025 ms; K_gm 1.0 lasts only until a Block 3 decode or encode sets it.
    void SetUp() override
    {
        K_Time_Inj = 0.008;
        K_Time_Pwm = 1.0;
        K_Lambda = 0.001;
        K_Timer_Gen = 0.025;
        // Chosen so that 400 counts of supply read as 13.125, as checked in
        // LiveDataFieldsAndOrder.
        K_Supply = 3360.0 / 100.0 / 1024.0;
        K_gm = 1.0;
        // The 0.6 is added to non-zero petrol times only while AbilSommaTempoInj is 1.
        SommaTempoInj = 0.6;
        AbilSommaTempoInj = 1;
        DatiRT = {};
        Blk2 = Blk2Salvato = {};
        Blk3 = Blk3Salvato = {};
        Blk5 = Blk5Salvato = {};
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk3 = 0.0;
        LetturaIniziale = false;
        Blocco3Cambiato = false;
    }
};

// ------------------------------------------------------------------ decoding

TEST_F(CodecsTest, LiveDataFieldsAndOrder)
{
    // Live data divides the K_gm set here by the period word at offset 64: 15000000 / 0x1388
    // (5000) = 3000.
    K_gm = 15000000.0;
    const QByteArray dati = hex(
        "0100 0000 0000 0000 0000 0000 0000 FEFF"   // TempiInj1 7..0
        "4B00 0000 0000 0000 0000 0000 0000 0000"   // TempiInjBnz 7..0
        "AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA"   // third group
        "83FF 0000 0000 0000 0000 0000 0000 7D00"   // TempiInjGasAgg 7..0
        "8813 D204 FFFF C201 01 01 00 0002 FBFF 2800 9001 0F0F");
    // The byte groups above add up to 85.
    ASSERT_EQ(dati.size(), LunghezzaDatiRealTime);
    ASSERT_TRUE(DecodificaDatiRealTime(risposta(12, dati)));
    const DatiRealTime& d = DatiRT;
    // Each group lists cylinder 7 first, so the first word lands in index 7; words are signed
    // counts of 0.008 ms, so FEFF (-2) gives -0.016.
    EXPECT_DOUBLE_EQ(d.TempiInj1[7], 0.008);
    EXPECT_DOUBLE_EQ(d.TempiInj1[0], -0.016);
    EXPECT_DOUBLE_EQ(d.TempiInj1[1], 0.0);
    EXPECT_DOUBLE_EQ(d.TempiInjBnz[7], 1.2); // 75 x 0.008 + 0.6
    EXPECT_DOUBLE_EQ(d.TempiInjBnz[0], 0.0); // no addition to a zero time
    for (double t : d.TempiInj3)
        EXPECT_EQ(t, 0.0);
    // 83FF is -125 counts and 7D00 is +125, so ±1.0 ms.
    EXPECT_DOUBLE_EQ(d.TempiInjGasAgg[7], -1.0);
    EXPECT_DOUBLE_EQ(d.TempiInjGasAgg[0], 1.0);
    EXPECT_EQ(d.Giri, 3000);
    EXPECT_EQ(d.PressVap, 1234.0);
    // Vacuum is read unsigned, unlike TempVap below, where FBFF gives -5.
    EXPECT_EQ(d.Vacuum, 65535.0);
    // 0x01C2 = 450 counts × K_Lambda 0.001.
    EXPECT_DOUBLE_EQ(d.Lambda, 0.45);
    EXPECT_EQ(d.Key, 1);
    EXPECT_EQ(d.EV1, 1);
    EXPECT_EQ(d.EV2, 0);
    EXPECT_EQ(d.LivelloSens, 512.0);
    EXPECT_EQ(d.TempVap, -5);
    EXPECT_EQ(d.TempGas, 40);
    // 400 × 3360 / 100 / 1024 = 13.125.
    EXPECT_DOUBLE_EQ(d.Supply, 13.125);
    EXPECT_EQ(d.LivelloGas, 3855.0);
    EXPECT_DOUBLE_EQ(d.TimeMs, tempo.clock.now / 1000.0);
}

TEST_F(CodecsTest, LiveDataEngineSpeedAndPetrolAddition)
{
    struct Caso { const char* periodo; double kgm; int giri; };
    // Speed is K_gm divided by the period, rounded half to even: 7.5 / 3 = 2.5 gives 2 and 7 / 2 =
    // 3.5 gives 4; a zero period gives 0.
    const Caso casi[] = {
        {"0000", 15000000.0, 0},
        {"8813", 15000000.0, 3000},       // 5000
        {"0300", 7.5, 2},                 // 2.5: halves to even
        {"0200", 7.0, 4},                 // 3.5
        {"0100", 120000000.0, 120000000},
    };
    for (const Caso& c : casi) {
        K_gm = c.kgm;
        // All-zero live data apart from the period word at offset 64.
        QByteArray dati(LunghezzaDatiRealTime, '\0');
        dati.replace(64, 2, hex(c.periodo));
        ASSERT_TRUE(DecodificaDatiRealTime(risposta(12, dati)));
        EXPECT_EQ(DatiRT.Giri, c.giri) << c.periodo;
    }
    // The petrol addition is switched off.
    AbilSommaTempoInj = 0;
    QByteArray dati(LunghezzaDatiRealTime, '\0');
    // Offset 16 is TempiInjBnz[7]; 75 × 0.008 = 0.6 with nothing added, against 1.2 with the
    // addition on.
    dati.replace(16, 2, hex("4B00"));
    ASSERT_TRUE(DecodificaDatiRealTime(risposta(12, dati)));
    EXPECT_DOUBLE_EQ(DatiRT.TempiInjBnz[7], 0.6);
}

TEST_F(CodecsTest, Block2DecodesEveryField)
{
    ASSERT_TRUE(DecodificaBlocco2(risposta(13, hex(kBlocco2))));
    EXPECT_EQ(Blk2.RichiestaAlim, 3);
    EXPECT_EQ(Blk2.StatoAlim, 3);
    EXPECT_EQ(Blk2.StatoEcu, 1);
    EXPECT_EQ(Blk2.MinutiLavoro1, 74565.0);
    EXPECT_EQ(Blk2.MinutiLavoro2, 4294967295.0);
    EXPECT_EQ(Blk2.AbilCompRpm, 1);
    EXPECT_EQ(Blk2.AbilAcqVacum, 0);
    EXPECT_EQ(Blk2.CutOff, 1);
    // The saved copy still equals a default record after this decode.
    EXPECT_EQ(Blk2Salvato, BloccoParametri2{});
}

TEST_F(CodecsTest, Block3DecodesEveryField)
{
    // Cylinders are preset to 4 so the saved copy can be compared with a known record afterwards.
    Blk3.Cilindri = 4;
    ASSERT_TRUE(DecodificaBlocco3(risposta(14, hex(kBlocco3))));
    const BloccoParametri3& b = Blk3;
    EXPECT_EQ(b.Bobine, 4);
    EXPECT_EQ(b.Cilindri, 4);
    // Decoding sets K_gm from the coil and cylinder counts, 4 and 4 giving 15000000; SwtchRpm is
    // then 15000000 / 0x2710 (10000) = 1500.
    EXPECT_EQ(K_gm, 15000000.0);
    EXPECT_EQ(b.SwtchTemp, 35.0);
    EXPECT_EQ(b.SwtchRpm, 1500.0);
    EXPECT_EQ(b.TpyInj, 2);
    EXPECT_EQ(b.TypFuel, 1);
    // FA00 = 250 counts × 0.008 ms; InjTempo2 uses K_Time_Pwm 1.0, so 0x04B0 stays 1200.
    EXPECT_DOUBLE_EQ(b.InjTempo1, 2.0);
    EXPECT_EQ(b.InjTempo2, 1200.0);
    EXPECT_EQ(b.InjTempo3, 3.0);
    // ModoInj travels 7..0, so its last byte (02) becomes index 0.
    const std::array<uint8_t, 8> modi{2, 1, 0, 0, 3, 3, 3, 3};
    EXPECT_EQ(b.ModoInj, modi);
    // Index 0 is the last word, 0x0010 × 0.008 = 0.128; 0x8000 and 0x7FFF give the signed extremes
    // -262.144 and 262.136.
    const double offset[8] = {0.128, -0.008, 0.008, 262.136, -262.144, 0.0, 1.0, -1.0};
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(b.OffsetGasInj[i], offset[i]) << i;
    EXPECT_EQ(b.TpyGLS, 5);
    EXPECT_EQ(b.ByteRiservato, 0xA5);
    // Six words and then one byte: the seventh threshold is the single byte 01 at offset 52.
    const std::array<int16_t, 7> soglie{100, 200, 300, 400, 500, 32767, 1};
    EXPECT_EQ(b.SoglieLivello, soglie);
    EXPECT_EQ(b.PressVolRef, 1200.0);
    // Delay words count 0.025 ms: 0x28 (40) gives 1.0, 0x04B0 gives 30 and 0x50 gives 2.0.
    EXPECT_DOUBLE_EQ(b.SwtchDelay, 1.0);
    EXPECT_EQ(b.TempVolRef, 25.0);
    EXPECT_DOUBLE_EQ(b.SwtchForce, 30.0);
    EXPECT_EQ(b.LambdaType, 2);
    EXPECT_EQ(b.SwtchBar, 1500.0);
    EXPECT_DOUBLE_EQ(b.SwtchDelayPress, 2.0);
    EXPECT_EQ(b.SafetyCar, 1);
    EXPECT_EQ(b.EmptyGas, 2);
    EXPECT_EQ(b.MaxPower, 1);
    EXPECT_EQ(b.MaxPowerSoh, 5000.0);
    EXPECT_EQ(b.TypSensTemp, 1);
    EXPECT_EQ(b.TypSensMap, 2);
    EXPECT_EQ(b.BadBit, 7);
    // The saved copy holds the record as it was before; the change is seen.
    BloccoParametri3 prima;
    prima.Cilindri = 4;
    EXPECT_EQ(Blk3Salvato, prima);
    EXPECT_TRUE(Blocco3Cambiato);
    EXPECT_EQ(RitardoScritturaBlk3, 0.0);

    // The same reply again changes nothing.
    ASSERT_TRUE(DecodificaBlocco3(risposta(14, hex(kBlocco3))));
    // Current and saved copy now match, so the flag clears.
    EXPECT_FALSE(Blocco3Cambiato);
}

TEST_F(CodecsTest, Block3CountsOutsideOneToEightBecomeFourAndAreWrittenBack)
{
    // Coils and cylinders are first set to the valid 2 and 6, so only the case's byte is out of
    // range. That count becomes 4 and is queued in Blk3DaScrivere, the delay becomes 1.0, and K_gm
    // follows the corrected pair. Coils 4 with cylinders 6 give 15000000 × 4 / 6 = 10000000; coils
    // 2 with cylinders 4 give 7500000.
    struct Caso { int offset; uint8_t byte; int16_t BloccoParametri3::*campo; };
    const Caso casi[] = {
        {0, 0, &BloccoParametri3::Bobine},
        {0, 9, &BloccoParametri3::Bobine},
        {1, 0, &BloccoParametri3::Cilindri},
        {1, 200, &BloccoParametri3::Cilindri},
    };
    for (const Caso& c : casi) {
        // Rerun per case because the previous case left Blk3DaScrivere and RitardoScritturaBlk3
        // set.
        SetUp();
        QByteArray dati = hex(kBlocco3);
        dati[0] = char(2); // coils
        dati[1] = char(6); // cylinders
        dati[c.offset] = char(c.byte);
        ASSERT_TRUE(DecodificaBlocco3(risposta(14, dati)));
        EXPECT_EQ(Blk3.*c.campo, 4);
        EXPECT_EQ(Blk3DaScrivere.*c.campo, 4);
        EXPECT_EQ(RitardoScritturaBlk3, 1.0);
        EXPECT_EQ(K_gm, FattoreGiri(Blk3.Bobine, Blk3.Cilindri));
        EXPECT_EQ(K_gm, c.offset == 0 ? 10000000.0 : 7500000.0);
    }
}

TEST_F(CodecsTest, Block3SwitchOverSpeedWords)
{
    struct Caso { const char* parola; double rpm; };
    // Speed is K_gm / word, rounded: 15000000 / 65534 = 228.9 gives 229; FFFF and 0000 both read
    // as 0.
    const Caso casi[] = {{"FFFF", 0.0}, {"0000", 0.0}, {"1027", 1500.0}, {"FEFF", 229.0}};
    for (const Caso& c : casi) {
        QByteArray dati = hex(kBlocco3);
        dati.replace(4, 2, hex(c.parola));
        ASSERT_TRUE(DecodificaBlocco3(risposta(14, dati)));
        EXPECT_EQ(Blk3.SwtchRpm, c.rpm) << c.parola;
    }
}

TEST_F(CodecsTest, Block3ThresholdBeyondIntegerKeepsItsValue)
{
    Blk3.SoglieLivello[2] = 77;
    QByteArray dati = hex(kBlocco3);
    // 0x8000 does not fit the signed 16-bit threshold, so the preset 77 stays while the
    // neighbouring threshold decodes normally.
    dati.replace(44, 2, hex("0080")); // 32768
    ASSERT_TRUE(DecodificaBlocco3(risposta(14, dati)));
    EXPECT_EQ(Blk3.SoglieLivello[2], 77);
    EXPECT_EQ(Blk3.SoglieLivello[3], 400);
}

TEST_F(CodecsTest, Block5FullAndShortForms)
{
    ASSERT_TRUE(DecodificaBlocco5(risposta(49, hex(kBlocco5))));
    BloccoParametri5 atteso;
    atteso.notOsservaRpm = 1;
    atteso.versoComm = 0;
    atteso.SingleChComm = 1;
    atteso.soh_Tfra_Comm = 125 * 0.008;
    atteso.Soh_Ton_Comm = 250 * 0.008;
    atteso.DefTimeSovra = -40 * 0.025;
    atteso.ValuePreInj = 50 * 0.008;
    atteso.TemperUnderPreInj = -10;
    atteso.SwtchSeq = 4;
    atteso.GiriMappaturaMax = 2700;
    atteso.GiriMappaturaMin = 2200;
    atteso.MinRpmAbil = 1;
    atteso.RpmHight = 1000;
    atteso.RpmLow = 600;
    EXPECT_EQ(Blk5, atteso);
    // The saved copy holds the record as it was before this first decode, the default.
    EXPECT_EQ(Blk5Salvato, BloccoParametri5{});

    // 14 bytes: the older layout; SwtchSeq 0 even though its byte was there.
    const BloccoParametri5 primo = Blk5;
    // The 14-byte form fills the fields it holds, except SwtchSeq, which reads 0. GiriMappaturaMax
    // and Min become 2750 and 2250, MinRpmAbil 0, and the two speeds read 1000 and 600; the saved
    // copy gets the full record decoded just before.
    ASSERT_TRUE(DecodificaBlocco5(risposta(49, hex(kBlocco5).left(LunghezzaBlocco5Corta))));
    EXPECT_EQ(Blk5Salvato, primo);
    atteso.SwtchSeq = 0;
    atteso.GiriMappaturaMax = 2750;
    atteso.GiriMappaturaMin = 2250;
    atteso.MinRpmAbil = 0;
    atteso.RpmHight = 1000;
    atteso.RpmLow = 600;
    EXPECT_EQ(Blk5, atteso);
}

// A reply that does not hold exactly the block decodes nothing: no zeros
// from missing bytes, the saved copies and flags stay too.
TEST_F(CodecsTest, RepliesOfTheWrongLengthDecodeNothing)
{
    struct Caso { const char* nome; std::function<bool(const QByteArray&)> decodifica; int giusta; std::vector<int> errate; };
    // Wrong lengths are zero and one byte either side of each right one; block 5 accepts both 14
    // and 23, so both neighbours of each are tried.
    const Caso casi[] = {
        {"live", DecodificaDatiRealTime, LunghezzaDatiRealTime, {0, 1, 84, 86}},
        {"blk2", DecodificaBlocco2, LunghezzaBlocco2, {0, 13, 15}},
        {"blk3", DecodificaBlocco3, LunghezzaBlocco3, {0, 1, 73, 75}},
        {"blk5", DecodificaBlocco5, LunghezzaBlocco5, {0, 13, 15, 22, 24}},
    };
    for (const Caso& c : casi) {
        for (int n : c.errate) {
            // Every global gets a non-default value and a copy, so any field a rejected reply
            // touched would show.
            DatiRT.Giri = 1234;
            DatiRT.TimeMs = 5.0;
            Blk2.MinutiLavoro1 = 99.0;
            Blk3.Bobine = 3;
            Blk3.Cilindri = 3;
            Blk3.SwtchTemp = 40.0;
            Blk3Salvato.SwtchTemp = 41.0;
            Blk5.RpmLow = 700;
            Blk5Salvato.RpmLow = 701;
            Blocco3Cambiato = true;
            K_gm = 2.0;
            const DatiRealTime d = DatiRT;
            const BloccoParametri2 b2 = Blk2;
            const BloccoParametri3 b3 = Blk3, s3 = Blk3Salvato, w3 = Blk3DaScrivere;
            const BloccoParametri5 b5 = Blk5, s5 = Blk5Salvato;
            // Data of the right kind (0x11 everywhere), too short or too long.
            EXPECT_FALSE(c.decodifica(risposta(12, QByteArray(n, '\x11')))) << c.nome << " " << n;
            EXPECT_EQ(DatiRT, d);
            EXPECT_EQ(Blk2, b2);
            EXPECT_EQ(Blk3, b3);
            EXPECT_EQ(Blk3Salvato, s3);
            EXPECT_EQ(Blk3DaScrivere, w3);
            EXPECT_EQ(Blk5, b5);
            EXPECT_EQ(Blk5Salvato, s5);
            EXPECT_TRUE(Blocco3Cambiato);
            EXPECT_EQ(K_gm, 2.0);
            EXPECT_EQ(RitardoScritturaBlk3, 0.0);
        }
        EXPECT_TRUE(c.decodifica(risposta(12, QByteArray(c.giusta, '\x01')))) << c.nome;
    }
    // Frames too short to hold any data.
    for (const QByteArray& f : {QByteArray(), hex("42"), hex("42010C0C00")})
        EXPECT_FALSE(DecodificaBlocco2(f));
}

// ------------------------------------------------------------------ encoding

// Decoding a block and encoding it with an empty to-write copy gives the
// same bytes back; the current copy is the record sent.
TEST_F(CodecsTest, EveryBlockRoundTripsByteForByte)
{
    ASSERT_TRUE(DecodificaBlocco2(risposta(13, hex(kBlocco2))));
    // The to-write copy is empty after SetUp, so the decoded record goes out unchanged and is
    // reported as Inviato.
    const auto c2 = CodificaBlocco2(Blk2, Blk2DaScrivere);
    ASSERT_TRUE(c2);
    EXPECT_EQ(hexDi(c2->Dati), hexDi(hex(kBlocco2)));
    EXPECT_EQ(c2->Inviato, Blk2);

    ASSERT_TRUE(DecodificaBlocco3(risposta(14, hex(kBlocco3))));
    const auto c3 = CodificaBlocco3(Blk3, Blk3DaScrivere);
    ASSERT_TRUE(c3);
    EXPECT_EQ(hexDi(c3->Dati), hexDi(hex(kBlocco3)));
    EXPECT_EQ(c3->Inviato, Blk3);
    // Neither coils nor cylinders changed, so LetturaIniziale stays false.
    EXPECT_FALSE(LetturaIniziale);

    ASSERT_TRUE(DecodificaBlocco5(risposta(49, hex(kBlocco5))));
    const auto c5 = CodificaBlocco5(Blk5, Blk5DaScrivere);
    ASSERT_TRUE(c5);
    EXPECT_EQ(hexDi(c5->Dati), hexDi(hex(kBlocco5)));
    EXPECT_EQ(c5->Inviato, Blk5);

    // After the short form the full length goes out, with the defaults.
    ASSERT_TRUE(DecodificaBlocco5(risposta(49, hex(kBlocco5).left(LunghezzaBlocco5Corta))));
    const auto corto = CodificaBlocco5(Blk5, Blk5DaScrivere);
    ASSERT_TRUE(corto);
    // The short form goes out at full length, with SwtchSeq 0 and the defaults 0x0ABE (2750) and
    // 0x08CA (2250).
    EXPECT_EQ(hexDi(corto->Dati), hexDi(hex("01 00 01 7D00 FA00 D8FF 3200 F6FF 00 BE0A CA08 00 E803 5802")));
}

TEST_F(CodecsTest, SetFieldsAreMergedAndTheToWriteCopyIsLeftAlone)
{
    ASSERT_TRUE(DecodificaBlocco3(risposta(14, hex(kBlocco3))));
    const BloccoParametri3 corrente = Blk3;
    Blk3DaScrivere.SwtchTemp = 45.0;
    Blk3DaScrivere.ModoInj[0] = 3;
    // -1 means no change only for fields that cannot be negative; here it is sent as 83 FF.
    Blk3DaScrivere.OffsetGasInj[7] = -1.0;   // a real value of a signed field
    Blk3DaScrivere.OffsetGasInj[6] = 0.0;
    Blk3DaScrivere.SoglieLivello[6] = 0;
    Blk3DaScrivere.InjTempo3 = -1.0;         // no change
    // -0.5 counts as set and goes out as 0, while Inviato keeps -0.5.
    Blk3DaScrivere.PressVolRef = -0.5;       // set: written as 0
    Blk3DaScrivere.ByteRiservato = 0;        // never taken from the to-write copy
    const BloccoParametri3 daScrivere = Blk3DaScrivere;

    const auto c = CodificaBlocco3(Blk3, Blk3DaScrivere);
    ASSERT_TRUE(c);
    // The encoder merges into its own copy; neither the current record nor the to-write copy
    // changes.
    EXPECT_EQ(Blk3, corrente);
    EXPECT_EQ(Blk3DaScrivere, daScrivere);
    const QByteArray& d = c->Dati;
    ASSERT_EQ(d.size(), LunghezzaBlocco3);
    EXPECT_EQ(hexDi(d.mid(2, 2)), "2D 00");
    EXPECT_EQ(hexDi(d.mid(21, 1)), "03");         // ModoInj(0) travels last
    EXPECT_EQ(hexDi(d.mid(22, 4)), "83 FF 00 00"); // OffsetGasInj(7), (6)
    // InjTempo3 at -1 left the decoded 03 00.
    EXPECT_EQ(hexDi(d.mid(12, 2)), "03 00");
    EXPECT_EQ(hexDi(d.mid(39, 1)), "A5");
    EXPECT_EQ(hexDi(d.mid(52, 3)), "00 00 00");    // SoglieLivello(6), PressVolRef

    BloccoParametri3 atteso = corrente;
    atteso.SwtchTemp = 45.0;
    atteso.ModoInj[0] = 3;
    atteso.OffsetGasInj[7] = -1.0;
    atteso.OffsetGasInj[6] = 0.0;
    atteso.SoglieLivello[6] = 0;
    atteso.PressVolRef = -0.5;
    EXPECT_EQ(c->Inviato, atteso);

    // After the acknowledgement only what went out is cleared; a field the
    // user changed meanwhile stays for the next write.
    Blk3DaScrivere.SwtchTemp = 50.0;
    // Clears each to-write field that went out with that value. SwtchTemp now holds 50, not the 45
    // sent, so it stays; ByteRiservato was never sent and keeps its 0.
    AzzeraCampiInviati(Blk3DaScrivere, c->Inviato);
    BloccoParametri3 resta = DaScrivereVuoto3();
    resta.SwtchTemp = 50.0;
    resta.ByteRiservato = 0;
    EXPECT_EQ(Blk3DaScrivere, resta);
}

TEST_F(CodecsTest, Block2ToWriteTests)
{
    Blk2.RichiestaAlim = 0;
    Blk2.MinutiLavoro1 = 500;
    Blk2.MinutiLavoro2 = 600;
    Blk2.AbilCompRpm = 1;
    Blk2.AbilAcqVacum = 1;
    // RichiestaAlim is taken as is, giving 03.
    Blk2DaScrivere.RichiestaAlim = 3;
    // -1 writes all ones; MinutiLavoro2 at 0 lets the current 600 (0x258) go out.
    Blk2DaScrivere.MinutiLavoro1 = -1.0;  // the Expert page's clear
    Blk2DaScrivere.MinutiLavoro2 = 0.0;   // no change
    Blk2DaScrivere.AbilCompRpm = 0;
    // Not 0 or 1, so the current 1 goes out; the status bytes and CutOff are not taken either,
    // leaving the current zeros. These four fields stay in the to-write copy afterwards.
    Blk2DaScrivere.AbilAcqVacum = 7;      // not a switch value: no change
    Blk2DaScrivere.StatoAlim = 3;         // never taken
    Blk2DaScrivere.StatoEcu = 1;
    Blk2DaScrivere.CutOff = 1;
    const auto c = CodificaBlocco2(Blk2, Blk2DaScrivere);
    ASSERT_TRUE(c);
    EXPECT_EQ(hexDi(c->Dati), hexDi(hex("03 00 00 FFFFFFFF 58020000 00 01 00")));

    AzzeraCampiInviati(Blk2DaScrivere, c->Inviato);
    BloccoParametri2 resta = DaScrivereVuoto2();
    resta.AbilAcqVacum = 7;
    resta.StatoAlim = 3;
    resta.StatoEcu = 1;
    resta.CutOff = 1;
    EXPECT_EQ(Blk2DaScrivere, resta);
}

TEST_F(CodecsTest, Block5ToWriteTests)
{
    ASSERT_TRUE(DecodificaBlocco5(risposta(49, hex(kBlocco5))));
    // In block 5, -1 is a real temperature (FFFF) but no change for DefTimeSovra, and 0 is a real
    // value for RpmLow and SwtchSeq; every set field goes out, so the to-write copy ends empty.
    Blk5DaScrivere.TemperUnderPreInj = -1.0; // signed: a real value
    Blk5DaScrivere.DefTimeSovra = -1.0;      // no change
    Blk5DaScrivere.RpmLow = 0;
    Blk5DaScrivere.SwtchSeq = 0;
    const auto c = CodificaBlocco5(Blk5, Blk5DaScrivere);
    ASSERT_TRUE(c);
    EXPECT_EQ(hexDi(c->Dati), hexDi(hex("01 00 01 7D00 FA00 D8FF 3200 FFFF 00 8C0A 9808 01 E803 0000")));
    AzzeraCampiInviati(Blk5DaScrivere, c->Inviato);
    EXPECT_EQ(Blk5DaScrivere, DaScrivereVuoto5());
}

// Coils, cylinders and the switch-over speed share the engine-speed factor.
TEST_F(CodecsTest, Block3FactorFollowsCoilsAndCylinders)
{
    ASSERT_TRUE(DecodificaBlocco3(risposta(14, hex(kBlocco3)))); // 4/4, 1500 rpm
    struct Caso { int16_t bobine, cilindri; double rpm; double kgm; const char* parola; bool lettura; };
    // -1 marks coils, cylinders or speed as untouched; the word at offsets 4-5 is K_gm / speed
    // with the factor from the merged counts. Two coils give 7500000 / 1500 = 5000 (88 13); six
    // cylinders give 10000000 / 1500 = 6666.7, rounded to 6667 (0B 1A), and set LetturaIniziale;
    // 200 rpm gives 75000, too big for the word, so FFFF as for 0.
    const Caso casi[] = {
        {-1, -1, -1.0, 15000000.0, "10 27", false},  // nothing taken
        {2, -1, -1.0, 7500000.0, "88 13", false},    // 1500 rpm kept with the new factor
        {-1, 6, -1.0, 10000000.0, "0B 1A", true},    // 6667
        {2, -1, 2500.0, 7500000.0, "B8 0B", false},  // a pending speed edit goes along
        {-1, -1, 0.0, 15000000.0, "FF FF", false},   // no switch-over speed
        {-1, -1, 200.0, 15000000.0, "FF FF", false}, // beyond the word
    };
    for (const Caso& c : casi) {
        // Reset per case because encoding block 3 updates the global K_gm.
        K_gm = 15000000.0;
        LetturaIniziale = false;
        BloccoParametri3 w = DaScrivereVuoto3();
        w.Bobine = c.bobine;
        w.Cilindri = c.cilindri;
        w.SwtchRpm = c.rpm;
        const auto r = CodificaBlocco3(Blk3, w);
        ASSERT_TRUE(r);
        EXPECT_EQ(hexDi(r->Dati.mid(4, 2)), c.parola) << c.bobine << " " << c.cilindri << " " << c.rpm;
        EXPECT_EQ(K_gm, c.kgm);
        EXPECT_EQ(LetturaIniziale, c.lettura);
        EXPECT_EQ(r->Inviato.SwtchRpm, c.rpm > -1.0 ? c.rpm : 1500.0);
    }
}

// A field that cannot be encoded fails the whole write; nothing changes.
TEST_F(CodecsTest, UnencodableFieldsFailTheWrite)
{
    ASSERT_TRUE(DecodificaBlocco3(risposta(14, hex(kBlocco3))));
    ASSERT_TRUE(DecodificaBlocco5(risposta(49, hex(kBlocco5))));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Caso { const char* nome; std::function<bool()> codifica; };
    const Caso casi[] = {
        {"zero K_Time_Inj", [] { K_Time_Inj = 0.0; return bool(CodificaBlocco3(Blk3, Blk3DaScrivere)); }},
        {"zero K_Time_Pwm", [] { K_Time_Pwm = 0.0; return bool(CodificaBlocco3(Blk3, Blk3DaScrivere)); }},
        {"zero K_Timer_Gen", [] { K_Timer_Gen = 0.0; return bool(CodificaBlocco5(Blk5, Blk5DaScrivere)); }},
        {"zero K_gm", [] { K_gm = 0.0; return bool(CodificaBlocco3(Blk3, Blk3DaScrivere)); }},
        {"NaN counter", [nan] { Blk2DaScrivere.MinutiLavoro1 = nan; return bool(CodificaBlocco2(Blk2, Blk2DaScrivere)); }},
        {"inf offset", [inf] { Blk3DaScrivere.OffsetGasInj[3] = inf; return bool(CodificaBlocco3(Blk3, Blk3DaScrivere)); }},
        {"NaN temperature", [nan] { Blk5DaScrivere.TemperUnderPreInj = nan; return bool(CodificaBlocco5(Blk5, Blk5DaScrivere)); }},
    };
    for (const Caso& c : casi) {
        K_Time_Inj = 0.008;
        K_Time_Pwm = 1.0;
        K_Timer_Gen = 0.025;
        K_gm = 15000000.0;
        AzzeraRichiesteScrittura();
        // The zero-K_gm case leaves cylinders untouched, so K_gm stays at the 0 it set itself.
        const bool zeroKgm = c.nome == std::string("zero K_gm");
        // A merged cylinder count of 6 would change K_gm and set LetturaIniziale; the checks below
        // show a failed write does neither.
        if (!zeroKgm)
            Blk3DaScrivere.Cilindri = 6; // would change the factor and ask for a fresh read
        LetturaIniziale = false;
        EXPECT_FALSE(c.codifica()) << c.nome;
        EXPECT_EQ(K_gm, zeroKgm ? 0.0 : 15000000.0) << c.nome;
        EXPECT_FALSE(LetturaIniziale) << c.nome;
    }
}

// Each kind of field encoding: values beyond its range are clamped, never
// wrapped; rounding halves go to even. Every kind is seen through one field
// that uses it.
enum TipoCampo { B32, BD, W32, WD, WS, L4 };

// Copies the current records, sets one field of the given kind, encodes with an empty to-write
// copy and returns that field's bytes, or "failed". The int16_t cast keeps the byte-kind inputs
// (up to 1000, down to -5) intact for the encoder to clamp.
QString campoCodificato(TipoCampo tipo, double v)
{
    const auto parte = [](const auto& r, int offset, int n) {
        return r ? hexDi(r->Dati.mid(offset, n)) : QStringLiteral("failed");
    };
    BloccoParametri2 b2 = Blk2;
    BloccoParametri3 b3 = Blk3;
    BloccoParametri5 b5 = Blk5;
    // B32 goes through SafetyCar at offset 66, BD through LambdaType at 61, W32 through SwtchTemp
    // at 2 and WD through PressVolRef at 53, all in block 3; WS uses TemperUnderPreInj at 11 in
    // block 5 and L4 MinutiLavoro1 at 3 in block 2.
    switch (tipo) {
    case B32:
        b3.SafetyCar = int16_t(v);
        return parte(CodificaBlocco3(b3, DaScrivereVuoto3()), 66, 1);
    case BD:
        b3.LambdaType = int16_t(v);
        return parte(CodificaBlocco3(b3, DaScrivereVuoto3()), 61, 1);
    case W32:
        b3.SwtchTemp = v;
        return parte(CodificaBlocco3(b3, DaScrivereVuoto3()), 2, 2);
    case WD:
        b3.PressVolRef = v;
        return parte(CodificaBlocco3(b3, DaScrivereVuoto3()), 53, 2);
    case WS:
        b5.TemperUnderPreInj = v;
        return parte(CodificaBlocco5(b5, DaScrivereVuoto5()), 11, 2);
    case L4:
        b2.MinutiLavoro1 = v;
        return parte(CodificaBlocco2(b2, DaScrivereVuoto2()), 3, 4);
    }
    return {};
}

TEST_F(CodecsTest, EdgeValuesPerFieldKind)
{
    struct Caso { TipoCampo tipo; double v; const char* byte; };
    // Bytes clamp to 00..FF, unsigned words to 0..65535 and the signed word to -32768..32767; 2.5
    // gives 02 and 3.5 gives 04. The 32-bit counter writes -1 as all ones, clamps 5e9 to all ones,
    // and gives both -3e9 and 2147483648 the bytes 00 00 00 80.
    const Caso casi[] = {
        {B32, 7, "07"}, {B32, 255, "FF"}, {B32, 256, "FF"}, {B32, 300, "FF"}, {B32, -5, "00"},
        {BD, 255, "FF"}, {BD, 256, "FF"}, {BD, 1000, "FF"}, {BD, -1, "00"}, {BD, 17, "11"},
        {W32, 65535, "FF FF"}, {W32, 65536, "FF FF"}, {W32, 70000, "FF FF"}, {W32, -3, "00 00"},
        {W32, 2.5, "02 00"}, {W32, 3.5, "04 00"}, {W32, 256, "00 01"},
        {WD, 65535, "FF FF"}, {WD, 1e9, "FF FF"}, {WD, -3, "00 00"}, {WD, 4095, "FF 0F"},
        {WS, 32767, "FF 7F"}, {WS, 40000, "FF 7F"}, {WS, -32768, "00 80"}, {WS, -32767, "01 80"},
        {WS, -40000, "00 80"}, {WS, -1, "FF FF"}, {WS, -32766, "02 80"}, {WS, 17, "11 00"}, {WS, 0, "00 00"},
        {L4, -1, "FF FF FF FF"}, {L4, 4294967295.0, "FF FF FF FF"}, {L4, 5e9, "FF FF FF FF"},
        {L4, -3e9, "00 00 00 80"}, {L4, 2.5, "02 00 00 00"}, {L4, 74565, "45 23 01 00"},
        {L4, 2147483648.0, "00 00 00 80"},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(campoCodificato(c.tipo, c.v), c.byte) << int(c.tipo) << " " << c.v;
}

TEST_F(CodecsTest, EngineSpeedFactor)
{
    struct Caso { int bobine, cilindri; float atteso; };
    // The expected factors fit 15000000 × coils / cylinders as a float, so 3 and 7 give 6428571.5;
    // any count outside 1..8 gives 1.0.
    const Caso casi[] = {
        {4, 4, 15000000.0f}, {2, 6, 5000000.0f}, {3, 7, 6428571.5f}, {8, 1, 120000000.0f},
        {9, 4, 1.0f}, {4, 9, 1.0f}, {4, 0, 1.0f}, {0, 4, 1.0f}, {-1, 4, 1.0f}, {4, -2, 1.0f},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(FattoreGiri(c.bobine, c.cilindri), c.atteso) << c.bobine << " " << c.cilindri;
    // Without arguments the factor uses Blk3's counts: 15000000 × 2 / 6.
    Blk3.Bobine = 2;
    Blk3.Cilindri = 6;
    EXPECT_EQ(FattoreGiri(), 5000000.0f);
}

} // namespace
