/*
 * Checks how IniziaLevelGasType, IniziaTipoInj and IniziaTipoLambda fill the level-sensor,
 * injector and lambda tables from LNG/ConfigScale.ini under a temporary root. Each test builds the
 * file's lines with livello, iniettore or lambda and writes them through scrivi. It then runs a
 * reader and inspects the global table, its lookup helpers and the boxes that messaggi recorded.
 * SetUp restores the preset level table, a one-row injector table and a PWM factor of 1, because
 * the tables and the factor are globals shared across tests.
 */
#include "core/ScaleSettings.h"
#include "core/TypeTables.h"
#include "support/TestSupport.h"
#include "util/Cp1252.h"

#include <gtest/gtest.h>

namespace {

class TypeTables : public ::testing::Test {
protected:
    VirtualTime tempo;
    // Collects the boxes the readers raise, so a test can count warnings and check their text and
    // icon.
    RecordingMessages messaggi;
    // Unlike the default-built root in ShippedFile, this one starts without a ConfigScale file,
    // which MissingFileLeavesTablesAndSaysNothing relies on.
    TempRoot root{false};

    void SetUp() override
    {
        // The injector reader multiplies its times by this factor, so 1.0 keeps them as written;
        // InjectorSectionsInFileOrder sets 2.0 to see the scaling.
        K_Time_Pwm = 1.0;
        ImpostaTabLevelGasTypeIniziale();
        TabTipoInj = {TipoInj{}};
    }
    void scrivi(const QStringList& righe)
    {
        // Lines are joined with CRLF and encoded as Windows-1252; a trailing empty element makes
        // the file end with a line break.
        root.write(QStringLiteral("LNG/ConfigScale.ini"), ACp1252(righe.join(QStringLiteral("\r\n"))));
    }
    // Twelve lines of one level section: header, name, Id, the unit V, six thresholds (1 to 5 and
    // 1000), full-scale volts with a comma decimal, and the inverted flag.
    static QStringList livello(const char* nn, const char* nome, const char* id, const char* vfs = "5",
                               const char* inv = "0")
    {
        return {QString::fromLatin1(nn), QString::fromLatin1(nome), QString::fromLatin1(id), QStringLiteral("V"),
                QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                QStringLiteral("5"), QStringLiteral("1000"), QString::fromLatin1(vfs), QString::fromLatin1(inv)};
    }
    // Nine lines of one injector section: header, Id, name, three times, two plain values, and a
    // padded recipe that the reader must trim.
    static QStringList iniettore(const char* nn, const char* id, const char* nome)
    {
        return {QString::fromLatin1(nn), QString::fromLatin1(id), QString::fromLatin1(nome), QStringLiteral("2,5"),
                QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("1,5"), QStringLiteral("-0,5"),
                QStringLiteral(" P1|+0|*1,1 ")};
    }
    // Five lines: header, name, Id, the factor in thousandths, and the range as two numbers split
    // by a bar.
    static QStringList lambda(const char* nn, const char* nome, const char* id, const char* k, const char* range)
    {
        return {QString::fromLatin1(nn), QString::fromLatin1(nome), QString::fromLatin1(id), QString::fromLatin1(k),
                QString::fromLatin1(range)};
    }
};

} // namespace

TEST_F(TypeTables, LevelSensorSections)
{
    // Only sections 00 and 02 are present. Rows are indexed by section number, so row 1 stays
    // empty and the table has 3 rows.
    scrivi(livello("[GasLevel_00]", " Resistive ", "3") + livello("[GasLevel_02]", "Hall", "7", "4,5", "1")
           + QStringList{QString()});
    IniziaLevelGasType();
    EXPECT_TRUE(messaggi.boxes.empty());
    ASSERT_EQ(TabLevelGasType.size(), 3);
    EXPECT_EQ(TabLevelGasType[0].Nome, QStringLiteral("Resistive"));
    EXPECT_EQ(TabLevelGasType[0].Id, 3);
    EXPECT_EQ(TabLevelGasType[0].Misura, QStringLiteral("V"));
    EXPECT_EQ(TabLevelGasType[0].Soglie, (std::array<std::int16_t, 6>{1, 2, 3, 4, 5, 1000}));
    EXPECT_TRUE(TabLevelGasType[1].Nome.isEmpty()); // no section 01
    EXPECT_DOUBLE_EQ(TabLevelGasType[2].VoltFondoScala, 4.5);
    EXPECT_EQ(TabLevelGasType[2].Invertito, 1);
    // The lookup goes by Id, not by row: Id 7 sits in row 2, and an unknown Id gives -1.
    EXPECT_EQ(IndiceLevelGasType(7), 2);
    EXPECT_EQ(IndiceLevelGasType(99), -1);
    // RigaLevelGasType takes a row index: 3 is one past the end and -1 is before the start, so
    // both give null.
    EXPECT_EQ(RigaLevelGasType(3), nullptr);
    EXPECT_EQ(RigaLevelGasType(-1), nullptr);
    ASSERT_NE(RigaLevelGasType(2), nullptr);
}

TEST_F(TypeTables, LevelSectionsOutOfOrderAndDuplicateIds)
{
    scrivi(livello("[GasLevel_05]", "A", "1") + livello("[GasLevel_03]", "B", "1") + QStringList{QString()});
    IniziaLevelGasType();
    ASSERT_EQ(TabLevelGasType.size(), 4); // ends at 3: the later, lower section drops the rows above
    EXPECT_EQ(TabLevelGasType[3].Nome, QStringLiteral("B"));
    // The preset row 0 stays; it has Id 0.
    EXPECT_EQ(TabLevelGasType[0].Soglie[5], 1023);
    // Id 4 appears twice, and the lookup returns the first row that holds it.
    scrivi(livello("[GasLevel_01]", "A", "4") + livello("[GasLevel_02]", "B", "4"));
    IniziaLevelGasType();
    EXPECT_EQ(IndiceLevelGasType(4), 1);
}

TEST_F(TypeTables, InjectorSectionsInFileOrder)
{
    K_Time_Pwm = 2.0;
    // Section numbers 05 and 02 do not place injector rows; the rows follow the order in the file.
    scrivi(iniettore("[InjType_05]", "12", "Five") + iniettore("[InjType_02]", "3", "Two") + QStringList{QString()});
    IniziaTipoInj();
    EXPECT_TRUE(messaggi.boxes.empty());
    ASSERT_EQ(TabTipoInj.size(), 2);
    EXPECT_EQ(TabTipoInj[0].Id, 12);
    EXPECT_EQ(TabTipoInj[0].Nome, QStringLiteral("Five"));
    EXPECT_EQ(TabTipoInj[1].Id, 3);
    const TipoInj& r = TabTipoInj[1];
    EXPECT_DOUBLE_EQ(r.Tempo1, 5.0);  // 2,5 x 2
    EXPECT_DOUBLE_EQ(r.Tempo3, 40.0); // the fourth line is Tempo3
    // 30 x 2; the two values after the times are not scaled.
    EXPECT_DOUBLE_EQ(r.Tempo2, 60.0);
    EXPECT_DOUBLE_EQ(r.Valore4, 1.5);
    EXPECT_DOUBLE_EQ(r.Valore5, -0.5);
    EXPECT_EQ(r.Ricetta, QStringLiteral("P1|+0|*1,1"));

    // A file without sections leaves one blank row, not an empty table.
    scrivi({QStringLiteral("no sections")});
    IniziaTipoInj();
    ASSERT_EQ(TabTipoInj.size(), 1);
    EXPECT_TRUE(TabTipoInj[0].Nome.isEmpty());
    EXPECT_EQ(TabTipoInj[0].Id, 0);
}

TEST_F(TypeTables, LambdaSections)
{
    // Section 00 is skipped, and row 0 takes its name from the argument. The factor is divided by
    // 1000 (2,5 gives 0.0025). The range spreads over eleven values in tenths: 500|1000 gives 0.5,
    // 0.55, and so on up to 1.0.
    scrivi(lambda("[Lambda_00]", "ignored", "0", "1", "0|1000") + lambda("[Lambda_02]", " Wide ", "5", "2,5", "500|1000")
           + lambda("[Lambda_03]", "Inverted", "6", "5", "5000|0") + QStringList{QString()});
    IniziaTipoLambda(QStringLiteral("Nessuna"));
    EXPECT_TRUE(messaggi.boxes.empty());
    ASSERT_EQ(TabTipoLambda.size(), 4);
    EXPECT_EQ(TabTipoLambda[0].Nome, QStringLiteral("Nessuna"));
    EXPECT_EQ(TabTipoLambda[2].Nome, QStringLiteral("Wide"));
    EXPECT_DOUBLE_EQ(TabTipoLambda[2].KLambda, 0.0025);
    const auto& v = TabTipoLambda[2].Valori;
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    EXPECT_FLOAT_EQ(v[1], 0.55f);
    EXPECT_FLOAT_EQ(v[5], 0.75f);
    EXPECT_EQ(v[10], 1.0f);
    EXPECT_FLOAT_EQ(TabTipoLambda[3].Valori[0], 5.0f); // falling range
    EXPECT_FLOAT_EQ(TabTipoLambda[3].Valori[1], 4.5f);
    EXPECT_EQ(TabTipoLambda[3].Valori[10], 0.0f);
    EXPECT_EQ(IndiceTipoLambda(6), 3);
    EXPECT_EQ(IndiceTipoLambda(99), -1);
}

TEST_F(TypeTables, LambdaWithoutSectionsKeepsTheNullRow)
{
    scrivi(lambda("[Lambda_01]", "One", "1", "1", "0|800") + QStringList{QString()});
    IniziaTipoLambda(QStringLiteral("None"));
    ASSERT_EQ(TabTipoLambda.size(), 2);
    // With sections present, row 0 takes the argument's name. With none, the table falls back to a
    // single row named NULL with factor 0.001, and the argument is not used.
    scrivi({QStringLiteral("nothing")});
    IniziaTipoLambda(QStringLiteral("None"));
    ASSERT_EQ(TabTipoLambda.size(), 1);
    EXPECT_EQ(TabTipoLambda[0].Nome, QStringLiteral("NULL"));
    EXPECT_DOUBLE_EQ(TabTipoLambda[0].KLambda, 0.001);
    EXPECT_EQ(IndiceTipoLambda(0), 0);
}

TEST_F(TypeTables, MissingFileLeavesTablesAndSaysNothing)
{
    // Nothing is written, so each reader finds no file: the tables stay as they were and no box
    // appears.
    TipoInj tenuto;
    tenuto.Nome = QStringLiteral("kept");
    TabTipoInj = {tenuto};
    IniziaLevelGasType();
    IniziaTipoInj();
    IniziaTipoLambda(QStringLiteral("x"));
    EXPECT_EQ(TabLevelGasType.size(), 1);
    EXPECT_EQ(TabTipoInj[0].Nome, QStringLiteral("kept"));
    ASSERT_EQ(TabTipoLambda.size(), 1);
    EXPECT_EQ(TabTipoLambda[0].Nome, QStringLiteral("NULL"));
    EXPECT_TRUE(messaggi.boxes.empty());
}

TEST_F(TypeTables, DamagedSectionsGiveOneBoxEach)
{
    struct Caso { const char* nome; QStringList righe; int lettore; };
    // lettore: 0 level, 1 injector, 2 lambda
    const QStringList tronca = livello("[GasLevel_01]", "Cut", "2").mid(0, 6);
    QStringList lettera = livello("[GasLevel_01]", "Bad", "x");
    // Id "x" plus a letter in a threshold gives two bad fields in one section, yet still one box.
    lettera[5] = QStringLiteral("7a");
    QStringList vuota = iniettore("[InjType_00]", "", "NoId");
    const Caso casi[] = {
        {"level cut short", tronca, 0},
        {"level letters", lettera + QStringList{QString()}, 0},
        {"level key with one digit", QStringList{QStringLiteral("[GasLevel_7]"), QStringLiteral("x")}, 0},
        {"level byte out of range", livello("[GasLevel_01]", "Big", "1", "5", "300"), 0},
        {"injector empty id", vuota, 1},
        {"injector cut short", iniettore("[InjType_00]", "1", "Cut").mid(0, 4), 1},
        {"lambda without bar", lambda("[Lambda_01]", "L", "1", "1", "500"), 2},
        {"lambda bad number", lambda("[Lambda_01]", "L", "1", "1", "5x|1000"), 2},
        {"lambda cut short", lambda("[Lambda_01]", "L", "1", "1", "0|1").mid(0, 3), 2},
    };
    // Each reader names itself in its warning, so the text shows which reader complained.
    const char* etichette[] = {"IniziaLevelGasType_Err", "IniziaTipoInj_Err", "IniziaTipoLambda_Err"};
    for (const Caso& c : casi) {
        messaggi.boxes.clear();
        // Reset so each case starts from the preset level rows, not from what the previous case
        // left.
        ImpostaTabLevelGasTypeIniziale();
        // The damaged section twice: still one box per run.
        scrivi(c.righe + c.righe);
        switch (c.lettore) {
        case 0: IniziaLevelGasType(); break;
        case 1: IniziaTipoInj(); break;
        default: IniziaTipoLambda(QStringLiteral("n")); break;
        }
        ASSERT_EQ(messaggi.boxes.size(), 1u) << c.nome;
        EXPECT_TRUE(messaggi.boxes[0].text.contains(QLatin1String(etichette[c.lettore]))) << c.nome;
        EXPECT_EQ(messaggi.boxes[0].icon, MsgIcon::Warning) << c.nome;
    }
}

TEST_F(TypeTables, FailedFieldsKeepWhatTheyHeld)
{
    QStringList righe = livello("[GasLevel_00]", "Partly", "x");
    righe[6] = QStringLiteral("bad"); // Soglie[2]
    scrivi(righe + QStringList{QString()});
    // Fields are read one by one: a field that fails keeps its old value, and reading goes on with
    // the next one.
    IniziaLevelGasType();
    EXPECT_EQ(messaggi.boxes.size(), 1u);
    const LevelGasType& r = TabLevelGasType[0];
    EXPECT_EQ(r.Nome, QStringLiteral("Partly"));
    EXPECT_EQ(r.Id, 0);          // "x": unchanged
    EXPECT_EQ(r.Soglie[2], 409); // the preset stays
    EXPECT_EQ(r.Soglie[3], 4);   // the next step still runs
    EXPECT_EQ(r.Soglie[5], 1000);
}

TEST_F(TypeTables, ShippedFile)
{
    // Built with default arguments, this root supplies the ConfigScale file that the readers then
    // load.
    TempRoot shipped;
    LeggiConfigScale();
    ImpostaTabLevelGasTypeIniziale();
    IniziaLevelGasType();
    IniziaTipoInj();
    IniziaTipoLambda(QStringLiteral("None"));
    EXPECT_TRUE(messaggi.boxes.empty());
    EXPECT_GE(TabLevelGasType.size(), 2);
    EXPECT_GE(TabTipoInj.size(), 2);
    EXPECT_GE(TabTipoLambda.size(), 2);
    // The shipped file leaves no gaps: every row has a name.
    for (const auto& r : TabLevelGasType)
        EXPECT_FALSE(r.Nome.isEmpty());
    for (const auto& r : TabTipoInj)
        EXPECT_FALSE(r.Nome.isEmpty());
    EXPECT_EQ(TabTipoLambda[0].Nome, QStringLiteral("None"));
    EXPECT_EQ(IndiceTipoLambda(0), 0);
}

TEST_F(TypeTables, ScrambledTwinGivesTheSameTables)
{
    // Two fixture files must yield the same tables; the first read is copied so the second can be
    // compared with it.
    root.write(QStringLiteral("LNG/ConfigScale.ini"), readFixture(QStringLiteral("configscale/small.ini")));
    IniziaLevelGasType();
    IniziaTipoInj();
    IniziaTipoLambda(QStringLiteral("n"));
    const auto liv = TabLevelGasType;
    const auto inj = TabTipoInj;
    const auto lam = TabTipoLambda;
    ASSERT_EQ(liv.size(), 2);
    EXPECT_EQ(liv[1].Nome, QStringLiteral("Sensore \u00E8"));

    // The level reader writes over the rows the table already holds, so the preset is restored
    // before the second read.
    ImpostaTabLevelGasTypeIniziale();
    root.write(QStringLiteral("LNG/ConfigScale.ini"), readFixture(QStringLiteral("configscale/small_scrambled.ini")));
    IniziaLevelGasType();
    IniziaTipoInj();
    IniziaTipoLambda(QStringLiteral("n"));
    ASSERT_EQ(TabLevelGasType.size(), liv.size());
    EXPECT_EQ(TabLevelGasType[1].Nome, liv[1].Nome);
    EXPECT_EQ(TabLevelGasType[1].Soglie, liv[1].Soglie);
    EXPECT_DOUBLE_EQ(TabLevelGasType[1].VoltFondoScala, 4.5);
    ASSERT_EQ(TabTipoInj.size(), inj.size());
    EXPECT_EQ(TabTipoInj[0].Ricetta, inj[0].Ricetta);
    ASSERT_EQ(TabTipoLambda.size(), lam.size());
    EXPECT_EQ(TabTipoLambda[1].Valori, lam[1].Valori);
    EXPECT_TRUE(messaggi.boxes.empty());
}
