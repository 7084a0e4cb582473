/*
 * These tests write LNG/ConfigScale.ini under a temporary root and check what LeggiConfigScale
 * leaves in the scale globals. The file is a bracketed key line followed by its value line, with
 * lines joined by CR LF and encoded as CP1252. Before most reads, sporca fills the globals with
 * values no default has, so a test can tell what the read reset. defaultAttesi lists the defaults
 * expected after a missing or faulty file. Any message box raised is caught by the recorder, and
 * each test counts those boxes.
 */
#include "core/ScaleSettings.h"
#include "support/TestSupport.h"
#include "util/Cp1252.h"
#include "util/GlobFunct.h"
#include "util/LineFiles.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class ScaleSettings : public ::testing::Test {
protected:
    VirtualTime tempo;
    RecordingMessages messaggi;
    TempRoot root{false};

    // The lines are joined with CR LF and nothing is added after the last one. A final empty
    // QString() therefore makes the file end in CR LF, while without it the last line has no
    // terminator.
    void scrivi(const QStringList& righe)
    {
        root.write(QStringLiteral("LNG/ConfigScale.ini"), ACp1252(righe.join(QStringLiteral("\r\n"))));
    }
    // Values a previous run left behind, so that a test sees what is reset.
    static void sporca()
    {
        K_Time_Inj = K_Time_Pwm = K_Lambda = K_Timer_Gen = K_VLevel_Sens = K_gm = 42.0;
        PassWord00 = PassWord01 = QStringLiteral("old");
        SoglieMappingMin = {1, 2};
        SoglieMappingMax = {3, 4};
        StepBadBit_us = 1;
        // The default is 1, so 0 shows whether the read set it back.
        AbilSommaTempoInj = 0;
    }
    static void defaultAttesi()
    {
        EXPECT_DOUBLE_EQ(K_Time_Inj, 0.008);
        EXPECT_DOUBLE_EQ(K_Time_Pwm, 1.0);
        EXPECT_DOUBLE_EQ(K_Lambda, 0.001);
        EXPECT_DOUBLE_EQ(K_Timer_Gen, 0.025);
        EXPECT_DOUBLE_EQ(K_VLevel_Sens, 4.883);
        EXPECT_DOUBLE_EQ(K_gm, 1.0);
        // A worked value: 3360 / 100 / 1024 = 0.0328125.
        EXPECT_DOUBLE_EQ(K_Supply, 3360.0 / 100.0 / 1024.0);
        EXPECT_DOUBLE_EQ(SommaTempoInj, 0.6);
        EXPECT_EQ(AbilSommaTempoInj, 1);
        EXPECT_TRUE(PassWord00.isEmpty());
        EXPECT_EQ(SoglieMappingMin, QList<std::int32_t>{2200});
        EXPECT_EQ(SoglieMappingMax, QList<std::int32_t>{2700});
        EXPECT_EQ(StepBadBit_us, 96);
        EXPECT_FALSE(CkbeV_02_VISIBILE);
    }
};

} // namespace

// The fixture's root holds no ConfigScale.ini, yet every dirtied global must come back to its
// default with no box.
TEST_F(ScaleSettings, MissingFileKeepsDefaultsSilently)
{
    sporca();
    LeggiConfigScale();
    defaultAttesi();
    EXPECT_TRUE(messaggi.boxes.empty());
}

// A second root built with its default argument supplies the file this test reads. The test then
// checks the values that file is expected to give.
TEST_F(ScaleSettings, ShippedFile)
{
    TempRoot shipped;
    sporca();
    LeggiConfigScale();
    EXPECT_TRUE(messaggi.boxes.empty());
    EXPECT_DOUBLE_EQ(K_Time_Inj, 0.008);
    EXPECT_DOUBLE_EQ(K_Time_Pwm, 1.0);
    EXPECT_DOUBLE_EQ(K_Timer_Gen, 0.025);
    EXPECT_DOUBLE_EQ(K_VLevel_Sens, 4.883);
    EXPECT_DOUBLE_EQ(SommaTempoInj, 0.6);
    // No password is shipped: the installer sets both.
    EXPECT_TRUE(PassWord00.isEmpty());
    EXPECT_TRUE(PassWord01.isEmpty());
    EXPECT_EQ(Control_petrol_firmware.size(), 12);
    EXPECT_EQ(SoglieMappingMin.size(), SoglieMappingMax.size());
    EXPECT_EQ(SoglieMappingMin.value(0), 2200);
    EXPECT_EQ(StepBadBit_us, 96);
}

TEST_F(ScaleSettings, ScaleFactorValues)
{
    // The value is divided by 1000, takes a comma as decimal mark and is trimmed. For example,
    // "6,5" gives 0.0065.
    struct Caso { const char* valore; double atteso; bool box; };
    const Caso casi[] = {
        {"8", 0.008, false}, {"6,5", 0.0065, false}, {" 12 ", 0.012, false},
        {"abc", 0.008, false}, {"1.5", 0.008, false}, {"", 0.008, false},  // not numbers: default, silently
        {"0", 0.008, true}, {"-5", 0.008, true},                           // unusable factors: default, reported
    };
    for (const Caso& c : casi) {
        messaggi.boxes.clear();
        // The trailing "x" line keeps the value from being the last element of the file.
        scrivi({QStringLiteral("[K_Time_Inj_us]"), QString::fromLatin1(c.valore), QStringLiteral("x")});
        LeggiConfigScale();
        EXPECT_DOUBLE_EQ(K_Time_Inj, c.atteso) << c.valore;
        ASSERT_EQ(messaggi.boxes.size(), c.box ? 1u : 0u) << c.valore;
        if (c.box) {
            EXPECT_TRUE(messaggi.boxes[0].text.contains(QStringLiteral("[K_Time_Inj_us]")));
        }
    }
}

TEST_F(ScaleSettings, TextSettings)
{
    // This file checks several rules. The firmware is zero-padded to 12 characters. PassWord00
    // keeps its spaces, and PassWord01 takes the next line as it is, even when that line looks
    // like a key, so K_Lambda keeps its default. SL_6Cil is trimmed. "450,5" becomes 0.4505.
    scrivi({QStringLiteral("[Control_petrol_firmware]"), QStringLiteral(" 12 "),
            QStringLiteral("[PassWord00]"), QStringLiteral(" a b "),
            QStringLiteral("[PassWord01]"), QStringLiteral("[K_Lambda_mV]"),  // a password is never a key
            QStringLiteral("[SL_6Cil]"), QStringLiteral(" 1234 "),
            QStringLiteral("[CkbeV_02_VISIBILE]"), QStringLiteral("1 "),
            QStringLiteral("[SommaTempoInj_usec]"), QStringLiteral("450,5"), QString()});
    LeggiConfigScale();
    EXPECT_EQ(Control_petrol_firmware, QStringLiteral("000000000012"));
    EXPECT_EQ(PassWord00, QStringLiteral(" a b "));
    EXPECT_EQ(PassWord01, QStringLiteral("[K_Lambda_mV]"));
    EXPECT_DOUBLE_EQ(K_Lambda, 0.001);
    EXPECT_EQ(SL_6Cil, QStringLiteral("1234"));
    EXPECT_TRUE(CkbeV_02_VISIBILE);
    EXPECT_DOUBLE_EQ(SommaTempoInj, 0.4505);

    struct Caso { const char* ckbe; bool vis; const char* firmware; const char* fw; const char* somma; double s; };
    // The cases show more rules. Only "1" makes the checkbox visible. A firmware of 13 characters
    // keeps its last 12, and an empty one becomes twelve zeros. A negative addition such as -100
    // is accepted as -0.1, while "1.5" leaves the default of 0.6.
    const Caso casi[] = {
        {"01", false, "1234567890123", "234567890123", "1.5", 0.6},
        {"true", false, "", "000000000000", "", 0.6},
        {"1", true, "abc", "000000000abc", "-100", -0.1},
    };
    for (const Caso& c : casi) {
        scrivi({QStringLiteral("[CkbeV_02_VISIBILE]"), QString::fromLatin1(c.ckbe),
                QStringLiteral("[Control_petrol_firmware]"), QString::fromLatin1(c.firmware),
                QStringLiteral("[SommaTempoInj_usec]"), QString::fromLatin1(c.somma), QString()});
        LeggiConfigScale();
        EXPECT_EQ(CkbeV_02_VISIBILE, c.vis) << c.ckbe;
        EXPECT_EQ(Control_petrol_firmware, QString::fromLatin1(c.fw)) << c.firmware;
        EXPECT_DOUBLE_EQ(SommaTempoInj, c.s) << c.somma;
    }
    EXPECT_TRUE(messaggi.boxes.empty());
}

TEST_F(ScaleSettings, MappingBands)
{
    // Bands are min,max pairs separated by "|", and a repeated key replaces the earlier bands. A
    // third field, as in "2000,2500,9", is ignored, and so is a space after the comma.
    scrivi({QStringLiteral("[SOGLIE MAPPING]"), QStringLiteral("1000,1500|1500,2000|2000,2500|2500,3000"),
            QStringLiteral("[SOGLIE MAPPING]"), QStringLiteral("2000,2500,9|2500, 3000|3000,3500"), QString()});
    LeggiConfigScale();
    EXPECT_EQ(SoglieMappingMin, (QList<std::int32_t>{2000, 2500, 3000}));
    EXPECT_EQ(SoglieMappingMax, (QList<std::int32_t>{2500, 3000, 3500}));
    EXPECT_TRUE(messaggi.boxes.empty());

    // A bad band keeps the bands there were and is reported.
    for (const char* bad : {"2000|2500,3000", "2000,x", "2000,2500|"}) {
        messaggi.boxes.clear();
        scrivi({QStringLiteral("[SOGLIE MAPPING]"), QStringLiteral("1000,1500"), QStringLiteral("[SOGLIE MAPPING]"),
                QString::fromLatin1(bad), QString()});
        LeggiConfigScale();
        EXPECT_EQ(SoglieMappingMin, QList<std::int32_t>{1000}) << bad;
        EXPECT_EQ(SoglieMappingMax, QList<std::int32_t>{1500}) << bad;
        EXPECT_EQ(messaggi.boxes.size(), 1u) << bad;
    }
}

TEST_F(ScaleSettings, EmptyValueOnLastLineAfterFinalCrLf)
{
    // The key's value is the empty last element: no fault.
    for (const char* chiave : {"[K_Time_Inj_us]", "[Control_petrol_firmware]", "[CkbeV_02_VISIBILE]"}) {
        sporca();
        CkbeV_02_VISIBILE = true;
        scrivi({QStringLiteral("[CkbeV_02_VISIBILE]"), QStringLiteral("1"), QString::fromLatin1(chiave), QString()});
        LeggiConfigScale();
        EXPECT_DOUBLE_EQ(K_Time_Inj, 0.008);
        if (QLatin1String(chiave) == QLatin1String("[Control_petrol_firmware]")) {
            EXPECT_EQ(Control_petrol_firmware, QStringLiteral("000000000000"));
        }
        EXPECT_EQ(CkbeV_02_VISIBILE, QLatin1String(chiave) != QLatin1String("[CkbeV_02_VISIBILE]"));
    }
    EXPECT_TRUE(messaggi.boxes.empty());
}

TEST_F(ScaleSettings, FaultsKeepDefaultsAndGiveOneBox)
{
    TitoloApplicazione = QStringLiteral("VT");
    // A bad step value whose line is then looked at as a key, a bad band and
    // a key on the last line without a value: three faults, one box.
    scrivi({QStringLiteral("[StepBadBit_us]"), QStringLiteral("[K_Time_Inj_us]"), QStringLiteral("5"),
            QStringLiteral("[SOGLIE MAPPING]"), QStringLiteral("2000"), QStringLiteral("[K_Lambda_mV]")});
    sporca();
    LeggiConfigScale();
    EXPECT_EQ(StepBadBit_us, 96);
    EXPECT_DOUBLE_EQ(K_Time_Inj, 0.005);
    EXPECT_EQ(SoglieMappingMin, QList<std::int32_t>{2200});
    EXPECT_DOUBLE_EQ(K_Lambda, 0.001);
    ASSERT_EQ(messaggi.boxes.size(), 1u);
    // The box names the file first.
    EXPECT_TRUE(messaggi.boxes[0].text.startsWith(
        TestoInConfigScale(QStringLiteral("Config scale errorErrorLeggiConfigScale_Err:"))));
    EXPECT_TRUE(messaggi.boxes[0].text.contains(QDir::toNativeSeparators(PercorsoConfigScale())));
    EXPECT_TRUE(messaggi.boxes[0].text.contains(QStringLiteral("[StepBadBit_us]")));
    EXPECT_EQ(messaggi.boxes[0].title, QStringLiteral("VT: Error"));
    TitoloApplicazione.clear();

    messaggi.boxes.clear();
    // A file made of one key and nothing after it is a fault.
    scrivi({QStringLiteral("[K_Lambda_mV]")});
    LeggiConfigScale();
    EXPECT_DOUBLE_EQ(K_Lambda, 0.001);
    ASSERT_EQ(messaggi.boxes.size(), 1u);
    EXPECT_TRUE(messaggi.boxes[0].text.contains(QStringLiteral("[K_Lambda_mV]")));
}

TEST_F(ScaleSettings, StepValueIsLookedAtAsAKey)
{
    // A valid step value is also looked at as a key, and that does not disturb the key that
    // follows it.
    scrivi({QStringLiteral("[StepBadBit_us]"), QStringLiteral("120"), QStringLiteral("[K_Time_Inj_us]"),
            QStringLiteral("10"), QString()});
    LeggiConfigScale();
    EXPECT_EQ(StepBadBit_us, 120);
    EXPECT_DOUBLE_EQ(K_Time_Inj, 0.01);
    EXPECT_TRUE(messaggi.boxes.empty());
}

TEST_F(ScaleSettings, ScrambledFileReadsLikeItsPlainTwin)
{
    root.write(QStringLiteral("LNG/ConfigScale.ini"), readFixture(QStringLiteral("configscale/small.ini")));
    LeggiConfigScale();
    const double inj = K_Time_Inj;
    const QString pw = PassWord00;
    const auto bande = SoglieMappingMax;
    EXPECT_DOUBLE_EQ(inj, 0.0065);
    EXPECT_EQ(pw, QStringLiteral("p\u00E0ss \u20AC1 "));
    EXPECT_EQ(bande, (QList<std::int32_t>{2500, 3000, 3500}));

    // The globals are dirtied between the reads, so the scrambled file must produce every value
    // itself.
    sporca();
    root.write(QStringLiteral("LNG/ConfigScale.ini"), readFixture(QStringLiteral("configscale/small_scrambled.ini")));
    LeggiConfigScale();
    EXPECT_DOUBLE_EQ(K_Time_Inj, inj);
    EXPECT_DOUBLE_EQ(K_Lambda, 0.002);
    EXPECT_EQ(PassWord00, pw);
    EXPECT_EQ(SoglieMappingMax, bande);
    EXPECT_EQ(StepBadBit_us, 100);
    EXPECT_TRUE(messaggi.boxes.empty());
}

TEST_F(ScaleSettings, DamagedScrambledFileKeepsDefaultsWithOneBox)
{
    QByteArray b = FormaCodificata({QStringLiteral("[K_Time_Inj_us]"), QStringLiteral("5")});
    // Appending a plain line to the encoded form makes the whole file fail, leaving every default
    // in place and giving exactly one box.
    b += "\r\n12x4";
    root.write(QStringLiteral("LNG/ConfigScale.ini"), b);
    sporca();
    LeggiConfigScale();
    defaultAttesi();
    ASSERT_EQ(messaggi.boxes.size(), 1u);
    EXPECT_TRUE(messaggi.boxes[0].text.contains(QStringLiteral("LeggiConfigScale_Err")));
}
