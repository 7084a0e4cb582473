// Configuration files: save and load without an ECU, the checks that keep a
// damaged file from changing anything, the default-file adaptation, and the
// load of a file into the simulated ECU through the real link.

#include "core/BlocchiEcuConosciuti.h"
#include "core/Codecs.h"
#include "core/ConfigFiles.h"
#include "core/CorrectionTable.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "link/BancoLink.h"
#include "link/ClsComm.h"
#include "link/Frames.h"
#include "mapmodel/EditorModello.h"
#include "requests/ConfigCommands.h"
#include "requests/ConfigFilesEcu.h"
#include "requests/CorrectionTableEcu.h"
#include "requests/Scheduler.h"
#include "support/BlocchiEcu.h"
#include "service/TestiPropri.h"
#include "support/GuiApp.h"
#include "support/SolaLettura.h"
#include "support/TestSupport.h"
#include "util/Cp1252.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <functional>
#include <ostream>
#include <string>

namespace {

// Distinct, exactly representable contents for every record and table.
void RiempiModello()
{
    // Every record is cleared before it is filled, so any field not set here is zero. The snapshot
    // comparisons then see only the values below, and each of these differs from its zero default.
    Blk2 = {};
    Blk2.RichiestaAlim = 3;
    Blk2.StatoAlim = 3;
    Blk2.StatoEcu = 1;
    Blk2.MinutiLavoro1 = 4321;
    Blk2.MinutiLavoro2 = 77;
    Blk2.AbilCompRpm = 1;
    Blk2.AbilAcqVacum = 1;
    Blk3 = {};
    Blk3.Bobine = 2;
    Blk3.Cilindri = 6;
    Blk3.SwtchTemp = 40;
    Blk3.TpyInj = 1;
    Blk3.TypFuel = 1;
    Blk3.InjTempo1 = 2.0;
    Blk3.InjTempo2 = 20;
    Blk3.InjTempo3 = 26;
    // Several modes are above 1. The saved file holds each mode only as 0 or 1, and a reload folds
    // them the same way: {3,4,0,1,2,3,0,0} comes back as {1,1,0,1,1,1,0,0}.
    Blk3.ModoInj = {3, 4, 0, 1, 2, 3, 0, 0};
    // Whole multiples of 0.008 of both signs. The round-trip tests compare them with plain
    // equality after a save and a load.
    Blk3.OffsetGasInj = {0.008, -0.016, 0, 0, 0.04, 0, 0, -0.008};
    Blk3.TpyGLS = 2;
    // Seven thresholds. The first six are two-byte fields and the seventh is a single byte.
    Blk3.SoglieLivello = {10, 20, 30, 40, 50, 60, 1};
    Blk3.PressVolRef = 1200;
    Blk3.TempVolRef = 25;
    Blk3.SwtchBar = 2000;
    Blk3.SafetyCar = 1;
    Blk3.EmptyGas = 2;
    Blk3.MaxPowerSoh = 5500;
    Blk3.TypSensMap = 2;
    Blk3.BadBit = 7;
    // The speed factor follows the coil and cylinder counts set just above. Refresh it whenever
    // they change, as the fixtures do.
    K_gm = FattoreGiri();
    Blk5 = {};
    Blk5.versoComm = 1;
    Blk5.ValuePreInj = 0.4;
    Blk5.TemperUnderPreInj = 10;
    Blk5.SwtchSeq = 3;
    Blk5.GiriMappaturaMax = 3200;
    Blk5.GiriMappaturaMin = 2700;
    Blk5.RpmHight = 1100;
    Blk5.RpmLow = 700;
    // Entry i of the correction table is i*0.25-3.5, so entry 0 is -3.5 and is saved as "-3,5".
    // ADT entry i is 1000-i, so the last of the 192 entries is 1000-191 = 809. The layout test
    // checks both values.
    for (int i = 0; i < NumVociTabCorr; ++i) {
        TabCorrezione[i] = i * 0.25 - 3.5;
        TabADT[i] = 1000 - i;
    }
    // These two entries are overwritten after the loop so that they hold values the ECU's words
    // for them can carry.
    TabCorrezione[VoceOffsetTabCorr] = 0.312; // ms: within what the ECU's word holds
    TabCorrezione[VoceAlfaTabCorr] = 1.25;
}

// The default member initialisers copy the globals at construction. A later Istantanea() therefore
// captures the state of that moment, and the defaulted == compares all five parts at once.
struct Istantanea {
    BloccoParametri2 b2 = Blk2;
    BloccoParametri3 b3 = Blk3;
    BloccoParametri5 b5 = Blk5;
    TabellaCorrezione cor = TabCorrezione;
    TabellaCorrezione adt = TabADT;
    bool operator==(const Istantanea&) const = default;
};

// Splitting a file that ends in CRLF leaves one empty last element, and that element is dropped.
// Example: "A\r\nB\r\n" becomes ["A","B",""] and then ["A","B"], so index 0 is the file's first
// line.
QStringList Righe(const QByteArray& byte)
{
    QStringList r = DaCp1252(byte).split(QStringLiteral("\r\n"));
    if (!r.isEmpty() && r.last().isEmpty())
        r.removeLast();
    return r;
}
// Puts back the closing CRLF that Righe drops, so a list edited by index is written with the same
// line ends as a saved file.
QByteArray Unisci(const QStringList& righe) { return ACp1252(righe.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")); }

// Offline fixture. The link is stopped, so loads report Offline and send nothing. Messages are
// recorded rather than shown, and files go to a temporary root.
class FileConfigurazione : public ::testing::Test {
protected:
    VirtualTime tempo;
    TempRoot root;
    RecordingMessages messaggi;
    ClsComm comm;

    void SetUp() override
    {
        ImpostaDefaultConfigScale();
        // The code under test reaches the link through this global. TearDown clears it so it never
        // outlives the fixture's comm.
        ObjComm = &comm;
        // A firmware of this form saves a [BLK5] section, while the 0132 form in the
        // older-firmware test saves none.
        comm.FirmwareEcu = QStringLiteral("013301012008 ZB316 CLI COD");
        comm.ComState = ComFermo;
        // Pending writes are cleared so no earlier test's edits leak into saves or loads.
        AzzeraRichiesteScrittura();
        RiempiModello();
    }
    void TearDown() override { ObjComm = nullptr; }

    QString Percorso(const QString& nome) const { return root.path(nome); }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only return from void
    // functions.
    QString Salvato()
    {
        const QString p = Percorso(QStringLiteral("prova.par"));
        EXPECT_TRUE(SalvaFileConfigurazione(p));
        return p;
    }
};

TEST_F(FileConfigurazione, SavedFileHasTheLayoutAndContentRules)
{
    Salvato();
    const QStringList r = Righe(root.read(QStringLiteral("prova.par")));
    // The 394 lines break down as [INFO] and its line, three block headers with one line each,
    // then [COR] with 192 values and [ADT] with 192 values.
    ASSERT_EQ(r.size(), 2 + 2 + 2 + 2 + 1 + 192 + 1 + 192);
    EXPECT_EQ(r[0], QStringLiteral("[INFO]"));
    EXPECT_TRUE(r[1].startsWith(QStringLiteral(" Rel. #2.03 (20090714) ")));
    EXPECT_TRUE(r[1].contains(QStringLiteral(", file created ")));
    EXPECT_EQ(r[2], QStringLiteral("[BLK2]"));
    // "B2" plus 28 hex digits, which is the 14 bytes of block 2.
    EXPECT_EQ(r[3].size(), 2 + 28);
    EXPECT_EQ(r[3].mid(2, 6), QStringLiteral("030001")); // fuel request 3, fuel in use saved as 0, SLAVE
    EXPECT_EQ(r[4], QStringLiteral("[BLK3]"));
    // "B3" plus 148 hex digits, which is the 74 bytes of block 3 up to BadBit at byte 73.
    EXPECT_EQ(r[5].size(), 2 + 148);
    // Bytes 14 to 21 hold the modes from mode 7 down to mode 0, each nonzero mode as 01. Modes
    // {3,4,0,1,2,3,0,0} give 00 00 01 01 01 00 01 01.
    EXPECT_EQ(r[5].mid(2 + 28, 16), QStringLiteral("0000010101000101")); // modes 7..0, only 0 or 1
    EXPECT_EQ(r[6], QStringLiteral("[BLK5]"));
    // "B5" plus 46 hex digits, which is the 23 bytes of block 5.
    EXPECT_EQ(r[7].size(), 2 + 46);
    EXPECT_EQ(r[8], QStringLiteral("[COR]"));
    EXPECT_EQ(r[9], QStringLiteral("-3,5"));
    // The 192 [COR] values fill indices 9 to 200, so the [ADT] header sits right after them.
    EXPECT_EQ(r[9 + 192], QStringLiteral("[ADT]"));
    EXPECT_EQ(r.last(), QStringLiteral("809"));
    // The records themselves are untouched by the content rules.
    EXPECT_EQ(Blk2.StatoAlim, 3);
    // Saving only shapes the file: mode 4 is still 4 in memory even though the file holds 01.
    EXPECT_EQ(Blk3.ModoInj[1], 4);
}

TEST_F(FileConfigurazione, OlderFirmwareSavesNoBlock5AndLoadingKeepsIt)
{
    // Firmware of this form saves no [BLK5] section.
    comm.FirmwareEcu = QStringLiteral("013201012008 ZB316 CLI COD");
    const QString p = Salvato();
    EXPECT_FALSE(root.read(QStringLiteral("prova.par")).contains("[BLK5]"));
    const BloccoParametri5 prima = Blk5;
    Blk5.SwtchSeq = 9;
    // With no block 5 in the file, the load leaves Blk5 alone, so the 9 set just before survives.
    EXPECT_EQ(CaricaConfigurazione(p, comm), EsitoCaricamento::Offline);
    EXPECT_EQ(Blk5.SwtchSeq, 9);
    // Puts Blk5 back so the change does not leak into later tests that share the global.
    Blk5 = prima;
}

TEST_F(FileConfigurazione, RoundTripsOfflineKeepingFuelAndModeFields)
{
    const Istantanea originale;
    const QString p = Salvato();

    // Everything is cleared so that only the load can bring the values back. The fuel and mode
    // fields are set to 0, which the load is expected to keep.
    Blk2 = {};
    Blk2.RichiestaAlim = 0;
    Blk2.StatoEcu = 0;
    Blk3 = {};
    Blk5 = {};
    TabCorrezione.fill(0);
    TabADT.fill(0);

    EXPECT_EQ(CaricaConfigurazione(p, comm), EsitoCaricamento::Offline);
    Istantanea atteso = originale;
    atteso.b2.RichiestaAlim = 0; // never taken from a file
    atteso.b2.StatoAlim = 0;
    atteso.b2.StatoEcu = 0;
    // Modes come back folded to 0 or 1, as the file holds them.
    for (auto& m : atteso.b3.ModoInj)
        m = m ? 1 : 0;
    // A fresh snapshot taken after the load is compared with the adjusted original.
    EXPECT_EQ(Istantanea(), atteso);
    EXPECT_TRUE(messaggi.boxes.empty());
}

// Whatever the ECU's words hold, read into the table, saves to a file that
// loads again with the same table.
TEST_F(FileConfigurazione, TableAtTheEndsOfTheEcuWordsSavesAndLoadsAgain)
{
    // Each entry's word cycles through three values at the ends of the signed range, low byte
    // first: ff7f, 0080 and 0180. Each block of NumVociBloccoTabCorr entries gets the same bytes.
    QByteArray dati;
    for (int k = 0; k < NumVociBloccoTabCorr; ++k)
        dati += QByteArray::fromHex(k % 3 == 0 ? "ff7f" : k % 3 == 1 ? "0080" : "0180");
    // The table is decoded one ECU block at a time, at offsets 0, NumVociBloccoTabCorr, and so on.
    for (int s = 0; s < NumVociTabCorr; s += NumVociBloccoTabCorr)
        ASSERT_TRUE(DecodificaBloccoTabCorr(TabCorrezione, s, dati));
    const TabellaCorrezione ecu = TabCorrezione;
    const QString p = Salvato();
    TabCorrezione.fill(0);
    EXPECT_EQ(CaricaConfigurazione(p, comm), EsitoCaricamento::Offline);
    EXPECT_EQ(TabCorrezione, ecu);
    for (int s = 0; s < NumVociTabCorr; s += NumVociBloccoTabCorr)
        EXPECT_EQ(CodificaBloccoTabCorr(TabCorrezione, s), dati) << s;
    EXPECT_TRUE(messaggi.boxes.empty());
}

TEST_F(FileConfigurazione, SavingNeitherStoresNorConsumesPendingEdits)
{
    // Pending edits, written here but not yet sent. Saving must leave them in place, and it must
    // save Blk3 rather than them.
    Blk3DaScrivere.SwtchTemp = 55;
    Blk2DaScrivere.AbilCompRpm = 0;
    const QString p = Salvato();
    EXPECT_EQ(Blk3DaScrivere.SwtchTemp, 55);
    EXPECT_EQ(Blk2DaScrivere.AbilCompRpm, 0);
    EXPECT_EQ(Blk3.SwtchTemp, 40);
    Blk3.SwtchTemp = 0;
    CaricaConfigurazione(p, comm);
    // The file holds Blk3's 40, not the pending 55.
    EXPECT_EQ(Blk3.SwtchTemp, 40);
}

TEST_F(FileConfigurazione, UnwritableTargetIsReportedAndKeepsTheOldFile)
{
    // The folders on this path do not exist, so the file cannot be created.
    const QString p = Percorso(QStringLiteral("nessuna/cartella/prova.par"));
    EXPECT_FALSE(SalvaFileConfigurazione(p));
    ASSERT_EQ(messaggi.boxes.size(), 1u);
    EXPECT_EQ(messaggi.boxes[0].icon, MsgIcon::Critical);
}

// The box says why, as the system says it, in the language chosen.
TEST_F(FileConfigurazione, UnwritableTargetSaysWhyInEnglishAndItalian)
{
    guiApp();
    // A folder named like a configuration file, so that saving to this path meets a directory.
    QDir().mkpath(Percorso(QStringLiteral("cartella.par")));
    struct Caso { const char* lingua; const char* inizio; const char* nome; const char* perche; };
    const Caso casi[] = {
        {"English", "The configuration could not be saved to", "nessuna/prova.par", "No such file or directory"},
        {"Italiano", "Non \u00e8 stato possibile salvare la configurazione in", "nessuna/prova.par", nullptr},
        {"English", "The configuration could not be saved to", "cartella.par", "directory"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.lingua);
        ImpostaLinguaTestiPropri(QString::fromLatin1(c.lingua));
        messaggi.boxes.clear();
        const bool salvato = SalvaFileConfigurazione(Percorso(QString::fromLatin1(c.nome)));
        // English is restored before any check, so a failing ASSERT cannot leave the next case or
        // test in Italian.
        ImpostaLinguaTestiPropri(QStringLiteral("English"));
        EXPECT_FALSE(salvato);
        ASSERT_EQ(messaggi.boxes.size(), 1u);
        const QString testo = messaggi.boxes[0].text;
        EXPECT_TRUE(testo.startsWith(QString::fromUtf8(c.inizio))) << testo.toStdString();
        EXPECT_TRUE(testo.contains(QString::fromLatin1(c.nome))) << testo.toStdString();
        // The reason as the system gives it (Qt's own words in Italian).
        const QString perche = testo.section(QStringLiteral("\r\n\r\n"), 1);
        EXPECT_FALSE(perche.trimmed().isEmpty()) << testo.toStdString();
        if (c.perche) {
            EXPECT_TRUE(perche.contains(QString::fromLatin1(c.perche))) << testo.toStdString();
        }
    }
}

// The refusal of a value beyond the ECU's word names the entry, the value and
// the range, in Italian too.
TEST_F(FileConfigurazione, OutOfRangeRefusalSaysWhatAndWhereInItalian)
{
    guiApp();
    const QString p = Salvato();
    QStringList r = Righe(root.read(QStringLiteral("prova.par")));
    // Line index 13 is entry 4 of [COR], because the values start at index 9. In the box, counted
    // from 1, it is "Riga 14".
    r[9 + 4] = QStringLiteral("99999");
    root.write(QStringLiteral("prova.par"), Unisci(r));
    ImpostaLinguaTestiPropri(QStringLiteral("Italiano"));
    const EsitoCaricamento esito = CaricaConfigurazione(p, comm);
    // English is restored before the checks, so an early return from a failed ASSERT leaves no
    // Italian behind.
    ImpostaLinguaTestiPropri(QStringLiteral("English"));
    EXPECT_EQ(esito, EsitoCaricamento::FileDanneggiato);
    ASSERT_EQ(messaggi.boxes.size(), 1u);
    EXPECT_TRUE(messaggi.boxes[0].text.contains(
        QStringLiteral("Riga 14: la voce 4 della tabella [COR] vale 99999, fuori da quanto la centralina pu\u00f2 "
                       "contenere (da -262,144 a 262,136).")))
        << messaggi.boxes[0].text.toStdString();
    EXPECT_TRUE(messaggi.boxes[0].text.contains(QStringLiteral("Non \u00e8 stato cambiato nulla.")));
}

// One kind of damage: a test name, an edit to the saved lines, and the line number (from 1) the
// box must name. Zero means the box names no particular line.
struct Danno {
    const char* nome;
    std::function<void(QStringList&)> applica;
    int riga; // line named in the box, 0 = none
};

// Gives each parameter its case name in gtest's output.
void PrintTo(const Danno& d, std::ostream* os) { *os << d.nome; }

class FileDanneggiato : public FileConfigurazione, public ::testing::WithParamInterface<Danno> {};

// Whatever is wrong, nothing changes, and one box names the line.
TEST_P(FileDanneggiato, ChangesNothingAndNamesTheLine)
{
    const QString p = Salvato();
    QStringList r = Righe(root.read(QStringLiteral("prova.par")));
    // Damages the saved file, then writes it back with CRLF line ends.
    GetParam().applica(r);
    root.write(QStringLiteral("prova.par"), Unisci(r));

    // The model is refilled and then made to differ from the file in block 3 and in the table. A
    // load that applied any part of the file would change the snapshot.
    RiempiModello();
    Blk3.SwtchTemp = 33; // differs from the file
    TabCorrezione[5] = 123;
    const Istantanea prima;
    const BloccoParametri3 daScrivere = Blk3DaScrivere;
    // The link is ready, so a load that went ahead would send. The installed send function only
    // counts frames.
    comm.ComState = ComPronto;
    int inviati = 0;
    // The comma expression counts the frame and reports it as sent.
    ImpostaFunzioneInvio([&](ClsComm&, const QByteArray&) { return ++inviati, true; });

    EXPECT_EQ(CaricaConfigurazione(p, comm), EsitoCaricamento::FileDanneggiato);
    // Restores the default send function before the checks, so a failing ASSERT does not leave the
    // counter in place.
    ImpostaFunzioneInvio({});
    EXPECT_EQ(inviati, 0);
    EXPECT_EQ(Istantanea(), prima);
    // The pending block 3 write is compared too: a refused file must not queue anything.
    EXPECT_EQ(Blk3DaScrivere, daScrivere);
    ASSERT_EQ(messaggi.boxes.size(), 1u);
    if (GetParam().riga > 0) {
        EXPECT_TRUE(messaggi.boxes[0].text.contains(QStringLiteral("Line %1:").arg(GetParam().riga)))
            << messaggi.boxes[0].text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casi, FileDanneggiato,
    ::testing::Values(
        Danno{"short_block3", [](QStringList& r) { r[5].chop(2); }, 6},
        Danno{"long_block2", [](QStringList& r) { r[3] += QStringLiteral("00"); }, 4},
        Danno{"block2_not_hex", [](QStringList& r) { r[3][5] = QLatin1Char('G'); }, 4},
        Danno{"block5_odd_length", [](QStringList& r) { r[7].chop(1); }, 8},
        Danno{"cor_value_not_a_number", [](QStringList& r) { r[9 + 50] = QStringLiteral("1,2x"); }, 60},
        Danno{"cor_empty_line", [](QStringList& r) { r[9 + 3] = QString(); }, 13},
        Danno{"cor_one_value_short", [](QStringList& r) { r.removeAt(9 + 100); }, 9},
        Danno{"cor_one_value_too_many", [](QStringList& r) { r.insert(9 + 192, QStringLiteral("7")); }, 202},
        Danno{"adt_cut_off", [](QStringList& r) { r = r.mid(0, r.size() - 10); }, 202},
        Danno{"no_block3", [](QStringList& r) { r.removeAt(5); }, 0},
        Danno{"no_adt", [](QStringList& r) { r = r.mid(0, 9 + 192); }, 0},
        // Values the ECU's words cannot hold: refused, never cut to fit.
        Danno{"cor_1e300", [](QStringList& r) { r[9 + 4] = QStringLiteral("1E+300"); }, 14},
        Danno{"cor_99999", [](QStringList& r) { r[9 + 4] = QStringLiteral("99999"); }, 14},
        Danno{"cor_minus_999", [](QStringList& r) { r[9 + 4] = QStringLiteral("-999"); }, 14},
        Danno{"cor_nan", [](QStringList& r) { r[9 + 4] = QStringLiteral("NaN"); }, 14},
        Danno{"cor_just_beyond_the_word", [](QStringList& r) { r[9 + 183] = QStringLiteral("262,1441"); }, 193},
        Danno{"cor_offset_beyond_the_word", [](QStringList& r) { r[9 + 184] = QStringLiteral("40"); }, 194},
        Danno{"block3_no_coils", [](QStringList& r) { r[5].replace(2, 2, QStringLiteral("00")); }, 6},
        Danno{"block3_nine_cylinders", [](QStringList& r) { r[5].replace(4, 2, QStringLiteral("09")); }, 6},
        Danno{"block3_threshold_beyond_its_word",
              [](QStringList& r) { r[5].replace(2 + 2 * 44, 4, QStringLiteral("0080")); }, 6},
        // A section or a block twice: the second would take the first's place.
        Danno{"second_block3_section",
              [](QStringList& r) {
                  const QString altro = QString(r[5]).replace(2, 4, QStringLiteral("0404"));
                  r.insert(6, QStringLiteral("[BLK3]"));
                  r.insert(7, altro);
              },
              7},
        Danno{"second_block3_line", [](QStringList& r) { r.insert(6, r[5]); }, 7},
        Danno{"second_cor_section",
              [](QStringList& r) {
                  const QStringList cor = r.mid(8, 193);
                  r += cor;
              },
              9 + 192 + 1 + 192 + 1}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(FileConfigurazione, MissingFileChangesNothingSilently)
{
    const Istantanea prima;
    // A missing file is reported as FileMancante with no box, and the model is unchanged.
    EXPECT_EQ(CaricaConfigurazione(Percorso(QStringLiteral("manca.par")), comm), EsitoCaricamento::FileMancante);
    EXPECT_EQ(Istantanea(), prima);
    EXPECT_TRUE(messaggi.boxes.empty());
}

TEST_F(FileConfigurazione, Block5AloneFromTheDefaultFile)
{
    Blk5 = {};
    // Only block 5 is taken from the factory file. The two fields checked are from that file.
    CaricaBlocco5DaFile(PercorsoDefaultXar());
    EXPECT_EQ(Blk5.GiriMappaturaMax, 2700);
    EXPECT_EQ(Blk5.RpmLow, 600);
    EXPECT_TRUE(messaggi.boxes.empty());

    const BloccoParametri5 prima = Blk5;
    const QString manca = Percorso(QStringLiteral("LNG/manca.Xar"));
    // A missing file leaves Blk5 as it was and raises exactly one box, whose title and text are
    // checked character for character.
    CaricaBlocco5DaFile(manca);
    EXPECT_EQ(Blk5, prima);
    ASSERT_EQ(messaggi.boxes.size(), 1u);
    EXPECT_EQ(messaggi.boxes[0].title, QStringLiteral("SYSTEM ERROR"));
    EXPECT_EQ(messaggi.boxes[0].text, QStringLiteral("SISTEM ERROR\r\n\r\nFile: ") + manca + QStringLiteral(" not found!"));
}

struct CasoVariante {
    const char* nome;
    // Little-endian word at bytes 13 and 14 of the test data.
    int parola;       // the ECU's variant word
    bool fileDefault; // the path is LNG/Default.Xar
    int cilindri;     // expected count (the file holds 4)
};

// ctest names a parameterised test by its printed parameter: the case's name.
void PrintTo(const CasoVariante& c, std::ostream* os) { *os << c.nome; }

class VarianteDefault : public FileConfigurazione, public ::testing::WithParamInterface<CasoVariante> {};

// The cylinder count is adapted only for the factory file's own path and only for variant words
// this setup maps. Every other case keeps the file's 4 cylinders.
TEST_P(VarianteDefault, AdaptsTheCylinderCountOfTheDefaultFileOnly)
{
    // These globals set the variant strings that the variant word is matched against.
    SL_6Cil = QStringLiteral("6");
    SL_8Cil = QStringLiteral("8");
    QByteArray collaudo(25, '\0');
    collaudo[13] = char(GetParam().parola & 0xFF);
    collaudo[14] = char(GetParam().parola >> 8);
    comm.MemoDataCollaudo = collaudo;
    const QString p = GetParam().fileDefault ? PercorsoDefaultXar() : Percorso(QStringLiteral("copia.par"));
    // The same bytes under another name: the adaptation depends on the path, not on the content.
    if (!GetParam().fileDefault)
        root.write(QStringLiteral("copia.par"), root.read(QStringLiteral("LNG/Default.Xar")));

    ASSERT_EQ(CaricaConfigurazione(p, comm), EsitoCaricamento::Offline);
    EXPECT_EQ(Blk3.Cilindri, GetParam().cilindri);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Blk3.ModoInj[i], i < GetParam().cilindri ? 1 : 0) << i;
    EXPECT_EQ(K_gm, FattoreGiri(Blk3.Bobine, Blk3.Cilindri));
    // The switch-over speed stays 1800 rpm because it is written again with the factor of the new
    // counts.
    EXPECT_EQ(Blk3.SwtchRpm, 1800); // the same rpm, written with the new factor
}

INSTANTIATE_TEST_SUITE_P(Casi, VarianteDefault,
                         ::testing::Values(CasoVariante{"six_cylinders", 6, true, 6},
                                           CasoVariante{"eight_cylinders", 8, true, 8},
                                           CasoVariante{"unknown_word_keeps_four", 0x1234, true, 4},
                                           CasoVariante{"other_file_keeps_four", 8, false, 4}),
                         [](const auto& info) { return std::string(info.param.nome); });

// ---- through the real link, into the simulated ECU ---------------------------

struct Registro {
    // Records each call the load makes through AzioniConfigurazione, so the tests can count
    // redraws, title updates and timer switches.
    std::vector<bool> timer2;
    int cilindri = 0, modello = 0, titolo = 0;
    AzioniConfigurazione azioni()
    {
        AzioniConfigurazione a;
        a.abilitaTimer2 = [this](bool on) { timer2.push_back(on); };
        a.cambiaCilindri = [this] { ++cilindri; };
        a.ridisegnaModello = [this] { ++modello; };
        a.aggiornaTitolo = [this] { ++titolo; };
        return a;
    }
};

// Fixture on the simulated ECU behind the real link. auto.par holds a configuration that differs
// from what the ECU holds, and memory is put back to the ECU's contents before each test.
class CaricamentoSuEcu : public ::testing::Test {
protected:
    BancoLink b;
    Registro reg;
    QString par;

    void SetUp() override
    {
        ImpostaDefaultConfigScale();
        ObjComm = &b.comm;
        b.comm.FirmwareEcu = QStringLiteral("013301012008 ZB316 CLI COD");
        ASSERT_TRUE(b.connetti());
        AzzeraRichiesteScrittura();
        // The reread flags and the initial-read flag start false, so a test can see which rereads
        // a load asks for.
        for (bool* f : {&RichiestaLetturaBlk2, &RichiestaLetturaBlk3, &RichiestaLetturaBlk5, &RichiestaLetturaTabCorr})
            *f = false;
        LetturaIniziale = false;
        // A configuration that differs from what the ECU holds.
        ASSERT_TRUE(InviaRichiestaLettura(b.comm, 2));
        ASSERT_TRUE(InviaRichiestaLettura(b.comm, 3));
        ASSERT_TRUE(InviaRichiestaLettura(b.comm, 5));
        // The fuel and mode fields are taken from the ECU, so the saved file does not differ from
        // it in fields a load never takes.
        const BloccoParametri2 b2 = Blk2;
        RiempiModello();
        Blk2.RichiestaAlim = b2.RichiestaAlim;
        Blk2.StatoAlim = b2.StatoAlim;
        Blk2.StatoEcu = b2.StatoEcu;
        Blk3.Bobine = 4;
        Blk3.Cilindri = 4;
        K_gm = FattoreGiri();
        // The table comes from a factory line with slope 1.2 and offset 0.208. In the ECU these
        // show as 1200 at entry 185 and 208 at entry 184, as AttesoNellEcu checks.
        CalcolaCorrezione(TabCorrezione, LineaFabbrica(1.2f, 0.208f));
        par = b.radice.path(QStringLiteral("auto.par"));
        ASSERT_TRUE(SalvaFileConfigurazione(par));
        // Back to what the ECU holds.
        ASSERT_TRUE(InviaRichiestaLettura(b.comm, 2));
        ASSERT_TRUE(InviaRichiestaLettura(b.comm, 3));
        ASSERT_TRUE(InviaRichiestaLettura(b.comm, 5));
        // Counters are zeroed so the tests count only the requests of the load itself.
        b.ecu.azzeraConteggi();
    }
    void TearDown() override
    {
        ObjComm = nullptr;
        // Clears the global queue so a queued path does not reach the next test.
        FileConfigInAttesa.clear();
    }

    void AttesoNellEcu()
    {
        // Decodes the ECU's own block 3 bytes and checks the values RiempiModello put in the file.
        const BloccoParametri3 ecu3 = Blocco3DellEcu(b.ecu.blocco3);
        EXPECT_EQ(ecu3.SwtchTemp, 40);
        EXPECT_EQ(ecu3.SoglieLivello, (std::array<int16_t, 7>{10, 20, 30, 40, 50, 60, 1}));
        // The file's modes {3,4,0,1,2,3,0,0}, folded to 0 or 1.
        EXPECT_EQ(ecu3.ModoInj, (std::array<uint8_t, 8>{1, 1, 0, 1, 1, 1, 0, 0}));
        EXPECT_EQ(uint8_t(b.ecu.blocco5[13]), 3);  // switch-over sequence
        EXPECT_EQ(uint8_t(b.ecu.blocco2[11]), 1);  // rpm compensation
        EXPECT_EQ(b.ecu.tabellaCorrezione[185], 1200);
        EXPECT_EQ(b.ecu.tabellaCorrezione[184], 208);
    }
};

TEST_F(CaricamentoSuEcu, QueuedFileEndsInTheEcuAndInFlash)
{
    FileConfigInAttesa = par;
    EXPECT_TRUE(ApriConfigurazione(FileConfigInAttesa, reg.azioni()));
    AttesoNellEcu();
    EXPECT_EQ(b.ecu.salvataggiFlash(), 1);
    // Timer 2 is switched off for the load and back on after it.
    EXPECT_EQ(reg.timer2, (std::vector<bool>{false, true}));
    EXPECT_EQ(reg.modello, 1);
    EXPECT_EQ(reg.titolo, 1);
    // The cylinder action runs only for an offline load.
    EXPECT_EQ(reg.cilindri, 0); // only offline
    EXPECT_TRUE(LetturaIniziale);
    // A successful load does not clear the queue itself.
    EXPECT_EQ(FileConfigInAttesa, par); // the scheduler clears it on success
    EXPECT_EQ(TabCorrezioneEcu[185], 1.2);
    EXPECT_TRUE(b.caselle.boxes.empty());
}

TEST_F(CaricamentoSuEcu, EngineOnGasIsSwitchedToPetrolForTheLoadAndBack)
{
    // The engine runs on gas. It is read back first so that memory knows the fuel before the load.
    b.ecu.blocco2[0] = 3;
    b.ecu.blocco2[1] = 3;
    ASSERT_TRUE(InviaRichiestaLettura(b.comm, 2));
    b.ecu.ritardoCommutazioneUs = 1'500'000;
    EXPECT_TRUE(ApriConfigurazione(par, reg.azioni()));
    AttesoNellEcu();
    EXPECT_EQ(uint8_t(b.ecu.blocco2[0]), 3);
    EXPECT_EQ(uint8_t(b.ecu.blocco2[1]), 3);
    EXPECT_EQ(b.ecu.modo(), ModoEcu::Run);
    // One SLAVE request switches the ECU for the load and a second brings it back, which leaves it
    // in Run on gas.
    EXPECT_EQ(b.ecu.richieste(CMD_SET_ECU_SLAVE), 2);
}

TEST_F(CaricamentoSuEcu, WriteStoppedHalfWayRestoresAndRereads)
{
    const BloccoParametri3 primaBlk3 = Blk3;
    // The block 3 write is lost, so the load stops partway through.
    Guasto g;
    g.tipo = TipoGuasto::Perso;
    g.comando = CMD_WRT_MEM3;
    b.ecu.aggiungiGuasto(g);
    FileConfigInAttesa = par;
    EXPECT_FALSE(ApriConfigurazione(FileConfigInAttesa, reg.azioni()));
    EXPECT_EQ(FileConfigInAttesa, par); // kept for the next try
    // Blk3 goes back to what it held, every block and the table are marked for reading again, and
    // nothing is saved to flash.
    EXPECT_EQ(Blk3, primaBlk3);
    EXPECT_TRUE(RichiestaLetturaBlk2 && RichiestaLetturaBlk3 && RichiestaLetturaBlk5 && RichiestaLetturaTabCorr);
    EXPECT_EQ(b.ecu.salvataggiFlash(), 0);
    EXPECT_EQ(reg.timer2, (std::vector<bool>{false, true}));
}

// The load itself says nothing: the queue's owner tells the installer once
// what the try got into the ECU (mainwindow), from what it records.
TEST_F(CaricamentoSuEcu, FailedTableWriteKeepsTheFilesTableForTheNextTryAndRecordsWhatWasWritten)
{
    const TabellaCorrezione delFile = TabCorrezione;
    TabCorrezione.fill(0);
    Guasto g;
    g.tipo = TipoGuasto::Perso;
    g.comando = CMD_WRT_TBL_COR;
    b.ecu.aggiungiGuasto(g);
    FileConfigInAttesa = par;
    // Two tries with the fault still present. Each must leave the queue, the file's table and the
    // pending reread as they were.
    for (int prova = 0; prova < 2; ++prova) {
        EXPECT_FALSE(ApriConfigurazione(FileConfigInAttesa, reg.azioni()));
        EXPECT_EQ(FileConfigInAttesa, par); // the load stays queued
        for (int n = 0; n < NumVociTabCorr; ++n) // and the file's table with it
            ASSERT_NEAR(TabCorrezione[n], delFile[n], 0.0005) << n;
        EXPECT_TRUE(RichiestaLetturaTabCorr);
        EXPECT_EQ(b.ecu.salvataggiFlash(), 0);
        const ScrittureConfigurazione& s = UltimeScrittureConfigurazione;
        // Never written: not sent, or sent without its answer (perhaps).
        EXPECT_TRUE((s.nonScritte | s.forse) & ScritturaPendente::Tabella);
        EXPECT_FALSE(s.scritte & ScritturaPendente::Tabella);
        EXPECT_FALSE(s.rifiutata); // no answer
        // Only the first try is checked field by field: blocks 2, 3 and 5 written, and the table's
        // first part sent with its reply lost.
        if (prova == 0) { // (the second try meets the link reopening after the silence)
            EXPECT_EQ(s.scritte,
                      unsigned(ScritturaPendente::Blocco2 | ScritturaPendente::Blocco3 | ScritturaPendente::Blocco5));
            // Its first part went out and its reply was lost: perhaps taken.
            EXPECT_EQ(s.forse, unsigned(ScritturaPendente::Tabella));
            EXPECT_EQ(s.partiTabella, 0);
            EXPECT_EQ(s.nonScritte, 0u);
        }
    }
    EXPECT_TRUE(b.caselle.boxes.empty());

    // The next try after the fault has gone writes it.
    b.ecu.azzeraGuasti();
    EXPECT_TRUE(ApriConfigurazione(FileConfigInAttesa, reg.azioni()));
    AttesoNellEcu();
    EXPECT_EQ(b.ecu.salvataggiFlash(), 1);
    EXPECT_EQ(UltimeScrittureConfigurazione.nonScritte, 0u);
    EXPECT_TRUE(b.caselle.boxes.empty());
}

TEST_F(CaricamentoSuEcu, OfflineLoadSendsNothingAndShowsTheFile)
{
    // With the link stopped and the pump off, the load only shows the file: nothing is stored in
    // the ECU.
    b.comm.ComState = ComFermo;
    b.pompa = false;
    EXPECT_FALSE(ApriConfigurazione(par, reg.azioni()));
    EXPECT_TRUE(b.ecu.storico().isEmpty());
    EXPECT_EQ(Blk3.SwtchTemp, 40);
    EXPECT_EQ(reg.cilindri, 1);
    EXPECT_EQ(reg.modello, 1);
    // The modelling line is derived again from the loaded table, so the file's slope of 1.2 shows.
    EXPECT_FLOAT_EQ(LineaMod.Alfa, 1.2f);
}

TEST_F(CaricamentoSuEcu, DamagedFileIsDroppedFromTheQueueAfterOneBox)
{
    QStringList r = Righe(b.radice.read(QStringLiteral("auto.par")));
    // Cutting 4 hex digits makes block 3 two bytes short.
    r[5].chop(4);
    b.radice.write(QStringLiteral("auto.par"), Unisci(r));
    FileConfigInAttesa = par;
    EXPECT_FALSE(ApriConfigurazione(QString(par), reg.azioni()));
    // A damaged file leaves the queue after its one box, and no block 3 write goes out.
    EXPECT_TRUE(FileConfigInAttesa.isEmpty());
    EXPECT_EQ(b.caselle.boxes.size(), 1u);
    EXPECT_EQ(b.ecu.richieste(CMD_WRT_MEM3), 0);
}

// A line shaped with the editor's buttons: every field a whole number of
// steps, summed in single precision as the buttons sum them.
TipoLineaMod LineaAPassi(int passiAlfa, int passiOffset, const std::array<int, 6>& passiX,
                         const std::array<int, 6>& passiY)
{
    // Adds |n| steps one at a time and rounds to float after each addition, as repeated button
    // presses do. For n = -3 the step is subtracted three times. The result can differ from
    // n*passo in its last bits.
    auto somma = [](int n, float passo) {
        float v = 0;
        for (int k = 0; k < std::abs(n); ++k)
            v = float(double(v) + (n < 0 ? -double(passo) : double(passo)));
        return v;
    };
    TipoLineaMod l = LineaFabbrica();
    // The slope counts its steps from 1.
    l.Alfa = float(1.0 + double(somma(passiAlfa, PassoAlfa)));
    l.Offset = somma(passiOffset, PassoTempoGas);
    for (int i = 0; i < 6; ++i) {
        l.DeltaX[size_t(i)] = somma(passiX[size_t(i)], PassoTempoBnz);
        l.DeltaY[size_t(i)] = somma(passiY[size_t(i)], PassoTempoGas);
    }
    // Works out the points from the deltas, as the editor does.
    CalcolaLineaMod(l);
    return l;
}

TEST_F(CaricamentoSuEcu, SavedLineReopensAsItWasFromTheFileAndFromTheEcu)
{
    struct Caso {
        const char* nome;
        TipoLineaMod linea;
    };
    const Caso casi[] = {
        // Slope 1.00, the calibration's offset 0,6, P1 at 5,7, P2 shifted to
        // 2,7 and P3 at 0,0.
        {"calibrated car",
         [] {
             TipoLineaMod l = LineaAPassi(0, 0, {0, 15, 0, 0, 0, 0}, {0, 0, 26, 0, 0, 0});
             // An offset that is not a whole number of steps, as a calibration can leave it. The
             // points are worked out again for it.
             l.Offset = 0.603f;
             CalcolaLineaMod(l);
             return l;
         }()},
        {"slope 1.20", LineaAPassi(20, 2, {0, 0, 3, -2, 0, 0}, {0, 3, 26, 0, -4, 1})},
        {"slope 0.93", LineaAPassi(-7, 0, {0, -5, 0, 4, 1, 0}, {0, -1, 0, 7, 0, 13})},
        {"slope 1.07", LineaAPassi(7, 3, {0, 2, 4, -3, 0, 0}, {0, 2, 0, -3, 0, 1})},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // The edit reaches the ECU as the scheduler writes it, and is saved.
        LineaMod = c.linea;
        CalcolaCorrezione(TabCorrezione, LineaMod);
        // The table is sent as the scheduler sends it, so the ECU holds exactly what the file is
        // saved from.
        ASSERT_TRUE(AggiornaTabellaCorrezione(b.comm));
        ASSERT_TRUE(SalvaFileConfigurazione(par));
        // Opened again: first from the file, then from what the ECU holds
        // once the blocks are read again.
        LineaMod = LineaFabbrica();
        ASSERT_TRUE(ApriConfigurazione(par, reg.azioni()));
        for (int volta = 0; volta < 2; ++volta) {
            SCOPED_TRACE(volta == 0 ? "file" : "ECU");
            // The second pass takes the table as the ECU holds it and normalises it, as a reread
            // of the blocks does.
            if (volta == 1) {
                TabCorrezione = TabCorrezioneEcu;
                NormalizzaTabellaCorrezione();
            }
            // The boxes of the Modeling page read as before, and the values
            // are the saved ones to well below a step.
            EXPECT_EQ(FormattaSingolo(LineaMod.Alfa, 2, 1), FormattaSingolo(c.linea.Alfa, 2, 1));
            EXPECT_EQ(FormattaSingolo(LineaMod.Offset, 1, 1), FormattaSingolo(c.linea.Offset, 1, 1));
            EXPECT_NEAR(LineaMod.Offset, c.linea.Offset, 1e-5);
            for (int i = 1; i < 6; ++i) {
                EXPECT_EQ(FormattaSingolo(LineaMod.X[size_t(i)], 1, 1), FormattaSingolo(c.linea.X[size_t(i)], 1, 1))
                    << "P" << i;
                EXPECT_EQ(FormattaSingolo(LineaMod.DeltaY[size_t(i)], 1, 1),
                          FormattaSingolo(c.linea.DeltaY[size_t(i)], 1, 1))
                    << "P" << i;
                EXPECT_NEAR(LineaMod.X[size_t(i)], c.linea.X[size_t(i)], 1e-5) << "P" << i;
                EXPECT_NEAR(LineaMod.DeltaY[size_t(i)], c.linea.DeltaY[size_t(i)], 1e-5) << "P" << i;
            }
        }
    }
}

// A file holding a value the ECU cannot hold reaches nothing of the ECU, not
// even the switch to petrol that a load on gas makes first.
TEST_F(CaricamentoSuEcu, OutOfRangeFileSendsNothingAndLeavesTheEcuAsItWas)
{
    // The engine runs on gas, so any load that went ahead would first switch to petrol. The checks
    // below show that not even that happens.
    b.ecu.blocco2[0] = 3;
    b.ecu.blocco2[1] = 3;
    ASSERT_TRUE(InviaRichiestaLettura(b.comm, 2));
    const QStringList originale = Righe(b.radice.read(QStringLiteral("auto.par")));
    // riga is a line index. With quanti < 0 the whole line is replaced; otherwise quanti
    // characters from da are.
    struct Caso { const char* nome; int riga; const char* valore; int da, quanti; bool fabbrica = false; };
    const Caso casi[] = {
        {"1E+300", 9 + 4, "1E+300", 0, -1},
        {"99999", 9 + 4, "99999", 0, -1},
        {"-999", 9 + 4, "-999", 0, -1},
        {"NaN", 9 + 4, "NaN", 0, -1},
        {"cylinders 0", 5, "00", 4, 2},
        // 4 coils, 8 cylinders, switch-over word 9C40 (188 rpm): the factory
        // file given to an ECU of 4 cylinders would send it as FFFF.
        {"switch-over speed the adapted factory file cannot carry", 5, "04082800409C", 2, 12, true},
    };
    SL_6Cil = QStringLiteral("6");
    SL_8Cil = QStringLiteral("8");
    b.comm.MemoDataCollaudo = QByteArray(20, '\0'); // an ECU of 4 cylinders
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        QStringList r = originale;
        if (c.quanti < 0)
            r[c.riga] = QString::fromLatin1(c.valore);
        else
            r[c.riga].replace(c.da, c.quanti, QString::fromLatin1(c.valore));
        // The factory case edits the factory file itself, because the adaptation applies only to
        // that path.
        b.radice.write(c.fabbrica ? QStringLiteral("LNG/Default.Xar") : QStringLiteral("auto.par"), Unisci(r));
        const QByteArray b2 = b.ecu.blocco2, b3 = b.ecu.blocco3, b5 = b.ecu.blocco5;
        const auto tabella = b.ecu.tabellaCorrezione;
        // The log length is taken now so that only lines added by this load are checked.
        const qsizetype logPrima = b.log().size();
        b.ecu.azzeraConteggi();
        b.caselle.boxes.clear();
        FileConfigInAttesa = c.fabbrica ? PercorsoDefaultXar() : par;

        EXPECT_FALSE(ApriConfigurazione(FileConfigInAttesa, reg.azioni()));
        EXPECT_TRUE(FileConfigInAttesa.isEmpty());
        EXPECT_TRUE(b.ecu.richiesteRicevute().empty());
        EXPECT_FALSE(b.log().mid(logPrima).contains(QStringLiteral(" T "))) << b.log().mid(logPrima).toStdString();
        EXPECT_EQ(b.ecu.blocco2, b2);
        EXPECT_EQ(b.ecu.blocco3, b3);
        EXPECT_EQ(b.ecu.blocco5, b5);
        EXPECT_EQ(b.ecu.tabellaCorrezione, tabella);
        ASSERT_EQ(b.caselle.boxes.size(), 1u);
        // The box counts lines from 1, so it names index riga as riga + 1.
        EXPECT_TRUE(b.caselle.boxes[0].text.contains(QStringLiteral("Line %1:").arg(c.riga + 1)))
            << b.caselle.boxes[0].text.toStdString();
        EXPECT_TRUE(b.caselle.boxes[0].text.contains(QStringLiteral("Nothing has been changed.")));
    }
}

TEST_F(CaricamentoSuEcu, OpenCommandQueuesOnlyAnExistingFileAndOnlyOne)
{
    FileConfigInAttesa.clear();
    AzioniConfigurazione a = reg.azioni();
    int dialoghi = 0;
    a.dialogoApri = [&] { ++dialoghi; return b.radice.path(QStringLiteral("manca.par")); };
    // A missing file raises a box and is not queued.
    ComandoCaricaConfigurazione(a);
    EXPECT_TRUE(FileConfigInAttesa.isEmpty());
    EXPECT_EQ(b.caselle.boxes.size(), 1u); // said (below), not queued
    b.caselle.boxes.clear();
    a.dialogoApri = [&] { ++dialoghi; return par; };
    ComandoCaricaConfigurazione(a);
    EXPECT_EQ(FileConfigInAttesa, par);
    // While a file is queued, the load command opens no dialog and the default command asks no
    // question, so the dialog count stays at 2.
    ComandoCaricaConfigurazione(a); // queued: no dialog
    ComandoConfigurazioneDefault(a); // nor a question
    EXPECT_EQ(dialoghi, 2);
    EXPECT_TRUE(b.caselle.boxes.empty());
    EXPECT_EQ(FileConfigInAttesa, par);
    FileConfigInAttesa.clear();
    // The first answer agrees to replace the configuration and the second declines to save first.
    // The factory path is then queued.
    b.caselle.answers = {MsgResult::Yes, MsgResult::No}; // replace, without saving first
    ComandoConfigurazioneDefault(a);
    EXPECT_EQ(FileConfigInAttesa, PercorsoDefaultXar());
    FileConfigInAttesa.clear();
}

// A file chosen in Load configuration that cannot be read is said at once,
// naming it and why, in English and Italian; nothing is queued. One queued
// that cannot be read any more when its turn comes is said the same way and
// leaves the queue, with nothing sent.
TEST_F(CaricamentoSuEcu, FileThatCannotBeReadIsSaidWithWhyAndNothingIsSent)
{
    guiApp();
    b.radice.write(QStringLiteral("chiusi/chiuso.par"), b.radice.read(QStringLiteral("auto.par")));
    const QString chiuso = b.radice.path(QStringLiteral("chiusi/chiuso.par"));
    // The file is left with no permissions at all.
    ASSERT_TRUE(QFile::setPermissions(chiuso, {}));
    // A folder named like a configuration file, for the "a folder" case.
    QDir(b.radice.root()).mkpath(QStringLiteral("cartella.par"));
    struct Caso {
        const char* nome;
        QString file;
        const char* perche;    // in English
        const char* italiano;  // the same in Italian
    };
    const Caso casi[] = {
        {"unreadable", chiuso, "The program is not allowed to read it (see the file's permissions).",
         "Il programma non ha il permesso di leggerlo (vedere i permessi del file)."},
        {"a folder", b.radice.path(QStringLiteral("cartella.par")), "It is a folder, not a file.",
         "\u00c8 una cartella, non un file."},
        {"missing", b.radice.path(QStringLiteral("manca.par")), "The file does not exist.", "Il file non esiste."},
    };
    // Root reads whatever a file's mode says: the test does without that.
    CartellaSolaLettura senzaPrivilegi(b.radice.path(QStringLiteral("chiusi")));
    AzioniConfigurazione a = reg.azioni();
    for (const Caso& c : casi) {
        for (const char* lingua : {"English", "Italiano"}) {
            SCOPED_TRACE(std::string(c.nome) + ", " + lingua);
            const bool it = lingua == std::string("Italiano");
            ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
            FileConfigInAttesa.clear();
            b.caselle.boxes.clear();
            a.dialogoApri = [&] { return c.file; };
            ComandoCaricaConfigurazione(a);
            // English is restored before the checks, for the same reason as in the offline tests.
            ImpostaLinguaTestiPropri(QStringLiteral("English"));
            EXPECT_TRUE(FileConfigInAttesa.isEmpty());
            ASSERT_EQ(b.caselle.boxes.size(), 1u);
            const QString& testo = b.caselle.boxes[0].text;
            // The box names the path with the platform's separators.
            EXPECT_TRUE(testo.contains(QDir::toNativeSeparators(c.file))) << testo.toStdString();
            EXPECT_TRUE(testo.contains(it ? QString::fromUtf8(c.italiano) : QString::fromLatin1(c.perche)))
                << testo.toStdString();
            EXPECT_TRUE(testo.startsWith(it ? QStringLiteral("Il file di configurazione non pu\u00f2 essere caricato")
                                            : QStringLiteral("The configuration file cannot be loaded")))
                << testo.toStdString();
        }
    }
    EXPECT_TRUE(b.ecu.richiesteRicevute().empty());

    // Queued while it could be read; unreadable when its turn comes.
    b.ecu.blocco2[0] = 3; // on gas: a file that cannot be loaded leaves the fuel alone
    b.ecu.blocco2[1] = 3;
    ASSERT_TRUE(InviaRichiestaLettura(b.comm, 2));
    b.ecu.azzeraConteggi();
    b.caselle.boxes.clear();
    FileConfigInAttesa = chiuso;
    // A file queued while it could be read but unreadable at its turn leaves the queue with one
    // box. Nothing is sent, not even the switch from gas.
    EXPECT_FALSE(ApriConfigurazione(FileConfigInAttesa, reg.azioni()));
    EXPECT_TRUE(FileConfigInAttesa.isEmpty());
    EXPECT_TRUE(b.ecu.richiesteRicevute().empty());
    ASSERT_EQ(b.caselle.boxes.size(), 1u);
    EXPECT_TRUE(b.caselle.boxes[0].text.contains(QDir::toNativeSeparators(chiuso)));
    EXPECT_TRUE(b.caselle.boxes[0].text.contains(QStringLiteral("not allowed to read it")))
        << b.caselle.boxes[0].text.toStdString();
}

TEST_F(CaricamentoSuEcu, SaveCommandSavesOnlyWhenAPathCameBack)
{
    AzioniConfigurazione a = reg.azioni();
    // An empty path from the dialog saves nothing, so the title is not updated.
    a.dialogoSalva = [] { return QString(); };
    ComandoSalvaConfigurazione(a);
    EXPECT_EQ(reg.titolo, 0);
    const QString p = b.radice.path(QStringLiteral("nuovo.par"));
    a.dialogoSalva = [&] { return p; };
    // A path from the dialog saves the file and updates the title once.
    ComandoSalvaConfigurazione(a);
    EXPECT_EQ(reg.titolo, 1);
    EXPECT_TRUE(QFile::exists(p));
}

} // namespace
