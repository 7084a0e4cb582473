// The viewer's channels: panel layout, the rules that keep one channel
// usable, the settings file and its damaged forms, the opening's channel
// state.

#include "link/ClsComm.h"
#include "link/TrafficLog.h"
#include "service/TestiPropri.h"
#include "support/GuiApp.h"
#include "support/SolaLettura.h"
#include "support/TestSupport.h"
#include "util/Cp1252.h"
#include "util/LineFiles.h"
#include "viewer/CanaliView.h"
#include "viewer/FrmView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Row height shrinks as enabled channels grow; for example, 2 channels give 3045 and 1 gives 6195.
TEST(CanaliView, RowHeightFollowsTheEnabledChannels)
{
    struct Caso { int n; int h; };
    for (const Caso c : {Caso{8, 690}, Caso{1, 6195}, Caso{2, 3045}, Caso{7, 795}})
        EXPECT_EQ(AltezzaRigaPannello(c.n), c.h) << c.n;

    CanaliView v;
    // Channels 0 and 3 are disabled, leaving 6 enabled, and the selection sits on disabled channel
    // 0.
    v.canali[0].abilitato = false;
    v.canali[3].abilitato = false;
    v.CanaleSelezionato = 0;
    const LayoutPannello l = ResizeVisiblePicture(v);
    EXPECT_EQ(l.altezzaRiga, AltezzaRigaPannello(6));
    // A disabled channel's top is -1. Channel 1 is first at 585, each later enabled channel adds a
    // row plus 90, and channel 4 is only two rows down because 3 is skipped.
    EXPECT_EQ(l.alto[0], -1);
    EXPECT_EQ(l.alto[1], 585);
    EXPECT_EQ(l.alto[2], 585 + l.altezzaRiga + 90);
    EXPECT_EQ(l.alto[4], 585 + 2 * (l.altezzaRiga + 90));
    // The show box sits 15 above the row's bottom, less its own height.
    EXPECT_EQ(l.altoMostra[1], 585 + l.altezzaRiga - AltezzaPctMostra - 15);
    EXPECT_EQ(l.altoCilindri, -1) << "the cylinder list stays where it was";
    EXPECT_EQ(v.CanaleSelezionato, 1) << "the selection moves to the first enabled channel";
}

TEST(CanaliView, NoCheckRules)
{
    CanaliView v;
    for (Canale& c : v.canali)
        c.abilitato = false;
    // True means a channel had to be re-enabled: with none enabled, channel 0 is turned on. The
    // second call finds one enabled and returns false.
    EXPECT_TRUE(v.RegolaAbilitazione());
    EXPECT_TRUE(v.canali[0].abilitato);
    EXPECT_FALSE(v.RegolaAbilitazione());

    // Only channels 2 and 5 are enabled; hiding both leaves the last shown.
    for (int k = 0; k < NumCanaliView; ++k)
        v.canali[size_t(k)].abilitato = k == 2 || k == 5;
    v.CanaleSelezionato = 2;
    // Hiding 2 returns false and moves the selection to 5.
    EXPECT_FALSE(v.CommutaMostra(2));
    EXPECT_EQ(v.CanaleSelezionato, 5) << "hiding the selected channel moves to the first shown";
    // True comes back only when hiding 5 would leave no channel shown, and 5 stays shown.
    EXPECT_TRUE(v.CommutaMostra(5));
    EXPECT_TRUE(v.canali[5].mostrato);
    EXPECT_FALSE(v.CommutaMostra(2));
    EXPECT_EQ(v.CanaleSelezionato, 2) << "showing a channel selects it";
}

TEST(CanaliView, SettingsFileHasFortyLines)
{
    const CanaliView v;
    // The file has 40 lines with [Rpm] at index 25. Its values follow in order: enabled flag,
    // colour 16744576, offset 5745 and gain with a comma decimal, each padded with spaces.
    const QStringList righe = RigheTesto(v.TestoOsciConfig(), false);
    ASSERT_EQ(righe.size(), 40);
    const qsizetype rpm = righe.indexOf(QStringLiteral("[Rpm]"));
    ASSERT_EQ(rpm, 25);
    EXPECT_EQ(righe[rpm + 1], "1");
    EXPECT_EQ(righe[rpm + 2], " 16744576 ");
    EXPECT_EQ(righe[rpm + 3], " 5745 ");
    EXPECT_EQ(righe[rpm + 4], " 0,25 ");
    EXPECT_TRUE(v.TestoOsciConfig().endsWith("\r\n"));
    // The shipped file holds the defaults.
    QFile f(QStringLiteral(VT_DATA_DIR "/LNG/OsciConfig.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), v.TestoOsciConfig());
}

// A file with changed values, written by the program, then the same content
// in the other forms the reader takes.
TEST(CanaliView, OtherOrderBlankLinesAndOldKeysReadTheSame)
{
    TempRoot radice(false);
    CanaliView scritto;
    scritto.canali[1].mostrato = false;
    scritto.canali[2].colore = 0x123456;
    scritto.canali[5].offset = -105;
    scritto.canali[7].guadagno = 0.125;
    // The Cp1252 bytes are decoded to split into sections and are encoded back before writing.
    const QString testo = DaCp1252(scritto.TestoOsciConfig());
    QStringList blocchi;
    // Splitting on '[' drops the bracket, so it is added back. Each block is then one header with
    // its lines.
    for (const QString& b : testo.split(QLatin1Char('['), Qt::SkipEmptyParts))
        blocchi << QLatin1Char('[') + b;
    QStringList rovescio = blocchi;
    std::reverse(rovescio.begin(), rovescio.end());

    // The variants are: as written; sections reversed; blank lines between sections; unknown
    // sections before and an empty [ChannelSel] and a bare [Rpm] after; an extra [RPM] with four
    // values before. Each must read back to the written values.
    const QString varianti[] = {
        testo,
        rovescio.join(QString()),
        blocchi.join(QStringLiteral("\r\n\r\n")),
        QStringLiteral("[SecDiv]\r\n 5 \r\n[LastPath]\r\nC:\\x\r\n") + testo + QStringLiteral("[ChannelSel]\r\n[Rpm]\r\n"),
        QStringLiteral("[RPM]\r\n1\r\n2\r\n3\r\n4\r\n") + testo,
    };
    for (const QString& v : varianti) {
        radice.write(QStringLiteral("o.ini"), ACp1252(v));
        CanaliView letto;
        QString errore;
        EXPECT_TRUE(letto.LeggiOsciConfig(radice.path(QStringLiteral("o.ini")), &errore)) << errore.toStdString();
        // Comparing the regenerated text checks every channel and field in one go.
        EXPECT_EQ(letto.TestoOsciConfig(), scritto.TestoOsciConfig()) << v.toStdString();
    }
}

TEST(CanaliView, DamagedValuesKeepTheirDefaults)
{
    TempRoot radice(false);
    // Each case is one [Rpm] block with a damaged value. The read returns false with an error
    // text, the damaged field keeps its default, and the valid fields are still taken. For
    // example, in the cut-short case colour 255 and offset 700 are taken while the missing gain
    // stays default.
    struct Caso { const char* blocco; double offset, guadagno; uint32_t colore; };
    const CanaliView d;
    const Canale& rpm = d.canali[5];
    const Caso casi[] = {
        {"[Rpm]\r\n1\r\n 255 \r\n 700 \r\n", 700, rpm.guadagno, 255},           // cut short
        {"[Rpm]\r\n1\r\n 255 \r\n abc \r\n 2 \r\n", rpm.offset, 2, 255},        // not a number
        {"[Rpm]\r\n1\r\n 255 \r\n 700 \r\n 0 \r\n", 700, rpm.guadagno, 255},    // gain 0
        {"[Rpm]\r\n1\r\n 255 \r\n 700 \r\n-2 \r\n", 700, rpm.guadagno, 255},    // gain below 0
        {"[Rpm]\r\n1\r\n-1 \r\n 700 \r\n 2 \r\n", 700, 2, rpm.colore},          // colour below 0
        {"[Rpm]\r\n1\r\n 16777216 \r\n 700 \r\n 2 \r\n", 700, 2, rpm.colore},   // colour above 0xFFFFFF
        {"[Rpm]\r\n1\r\n 255 \r\n 99999 \r\n 2 \r\n", rpm.offset, 2, 255},      // offset beyond the picture
        {"[Rpm]\r\n1\r\n 255 \r\n 700 \r\n 1E+400 \r\n", 700, rpm.guadagno, 255}, // gain not finite
    };
    for (const Caso& c : casi) {
        radice.write(QStringLiteral("o.ini"), c.blocco);
        CanaliView v;
        QString errore;
        EXPECT_FALSE(v.LeggiOsciConfig(radice.path(QStringLiteral("o.ini")), &errore)) << c.blocco;
        EXPECT_FALSE(errore.isEmpty());
        EXPECT_EQ(v.canali[5].offset, c.offset) << c.blocco;
        EXPECT_EQ(v.canali[5].guadagno, c.guadagno) << c.blocco;
        EXPECT_EQ(v.canali[5].colore, c.colore) << c.blocco;
    }
}

// The window's opening: channel state, a missing file, a damaged file.
struct CanaliFinestra : ::testing::Test {
    TempRoot radice;
    RecordingMessages caselle;
    ClsComm comm;
    void SetUp() override
    {
        guiApp();
        comm.ComState = ComFermo;
        ObjComm = &comm;
    }
    void TearDown() override
    {
        ObjComm = nullptr;
        ChiudiLogRxTx();
    }
};

TEST_F(CanaliFinestra, OpeningSelectsTheFirstCylinderAndEnablesAll)
{
    // Naming N0..N7 makes the mapping visible: channel k gets the name at atteso[k], so channel 0
    // shows N3 and channel 5 shows N0.
    for (int k = 0; k < 8; ++k)
        NomiCanaliView[size_t(k)] = QStringLiteral("N%1").arg(k);
    FrmView w(nullptr);
    EXPECT_EQ(w.canali.CilindroSelezionato, 0);
    // The combo lists cylinders from 1, so index 0 reads "1".
    EXPECT_EQ(w.CmbChnInj->currentText(), "1");
    EXPECT_EQ(w.canali.CanaleSelezionato, 0);
    const int atteso[8] = {3, 2, 6, 1, 7, 0, 5, 4};
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(w.ChkSignal[size_t(k)]->isChecked());
        EXPECT_EQ(w.canali.canali[size_t(k)].nome, NomiCanaliView[size_t(atteso[k])]);
    }
    EXPECT_TRUE(caselle.boxes.empty());
}

TEST_F(CanaliFinestra, UncheckingTheLastChannelSaysNoCheck)
{
    FrmView w(nullptr);
    // Clicking every box unchecks all eight. The rule gives one critical box and re-enables
    // channel 0, not channel 7, which was clicked last.
    for (int k = 0; k < 8; ++k)
        w.ChkSignal[size_t(k)]->click();
    ASSERT_EQ(caselle.boxes.size(), 1u);
    EXPECT_EQ(caselle.boxes[0].text, "NO CHECK!");
    EXPECT_EQ(caselle.boxes[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(w.ChkSignal[0]->isChecked());
    EXPECT_TRUE(w.canali.canali[0].abilitato);
}

TEST_F(CanaliFinestra, MissingFileIsCreatedWithoutABox)
{
    // A missing file is written with the defaults and raises no box.
    radice.remove(QStringLiteral("LNG/OsciConfig.ini"));
    { FrmView w(nullptr); }
    EXPECT_TRUE(caselle.boxes.empty());
    EXPECT_EQ(radice.read(QStringLiteral("LNG/OsciConfig.ini")), CanaliView().TestoOsciConfig());
}

TEST_F(CanaliFinestra, DamagedFileGivesOneBoxAndIsWrittenWhole)
{
    // [Rpm] is hidden with a bad colour and zero gain, [Press] is cut short after a bad colour,
    // and [Lambda] has colour 255. The valid values are kept: channel 5 is hidden with offset 700
    // and channel 4 gets colour 255. One box reports the whole file, and it is then rewritten
    // complete.
    radice.write(QStringLiteral("LNG/OsciConfig.ini"),
                 "[Rpm]\r\n0\r\n x \r\n 700 \r\n 0 \r\n[Press]\r\n1\r\n y \r\n[Lambda]\r\n1\r\n 255 \r\n");
    { FrmView w(nullptr); }
    ASSERT_EQ(caselle.boxes.size(), 1u);
    EXPECT_TRUE(caselle.boxes[0].text.startsWith("Form_Load_Err: "));
    CanaliView atteso;
    atteso.canali[5].mostrato = false;
    atteso.canali[5].offset = 700;
    atteso.canali[4].colore = 255;
    EXPECT_EQ(radice.read(QStringLiteral("LNG/OsciConfig.ini")), atteso.TestoOsciConfig());
}

// LNG read-only (for root too): a change that is saved says that the
// settings cannot be written, naming the file and why, once for that reason;
// the file keeps what it held. Once LNG can be written again the next
// change is saved, and a later failure is said again.
TEST_F(CanaliFinestra, SettingsThatCannotBeSavedAreSaidAndTheFileStays)
{
    // The guard restores English even if an ASSERT leaves the loop early.
    const auto inglese = qScopeGuard([] { ImpostaLinguaTestiPropri(QStringLiteral("English")); });
    struct Caso { const char* lingua; const char* testo; };
    for (const Caso c : {Caso{"English", "The viewer's settings cannot be saved to %1: %2\r\n"
                                         "The file keeps the settings it held; the changes hold until the viewer "
                                         "is closed."},
                         Caso{"Italiano", "Impossibile salvare le impostazioni del visualizzatore in %1: %2\r\n"
                                          "Il file conserva le impostazioni che aveva; le modifiche valgono fino "
                                          "alla chiusura del visualizzatore."}}) {
        SCOPED_TRACE(c.lingua);
        ImpostaLinguaTestiPropri(QString::fromLatin1(c.lingua));
        caselle.boxes.clear();
        const QString file = radice.path(QStringLiteral("LNG/OsciConfig.ini"));
        // The expected box is the language's template filled with the file path and the EACCES
        // error text.
        const QString atteso = QString::fromUtf8(c.testo).arg(file, qt_error_string(EACCES));
        FrmView w(nullptr);
        const QByteArray prima = radice.read(QStringLiteral("LNG/OsciConfig.ini"));
        // The file list is taken before the failed saves, to show no temporary file is left in
        // LNG.
        const QStringList presenti = QDir(radice.path(QStringLiteral("LNG"))).entryList(QDir::Files);
        {
            // The folder is read-only only inside this scope. The first zoom click saves and
            // fails, giving one box, and later failures for the same reason stay silent.
            CartellaSolaLettura lng(radice.path(QStringLiteral("LNG")));
            QTest::mouseClick(w.CmdZoomIn, Qt::LeftButton);
            ASSERT_EQ(caselle.boxes.size(), 1u) << "said at the first save";
            EXPECT_EQ(caselle.boxes[0].text, atteso);
            EXPECT_EQ(caselle.boxes[0].title, "View");
            QTest::mouseClick(w.CmdZoomIn, Qt::LeftButton);
            QTest::mouseClick(w.CmdUp, Qt::LeftButton);
            EXPECT_EQ(caselle.boxes.size(), 1u) << "once for that reason";
            EXPECT_EQ(radice.read(QStringLiteral("LNG/OsciConfig.ini")), prima);
        }
        EXPECT_EQ(QDir(radice.path(QStringLiteral("LNG"))).entryList(QDir::Files), presenti) << "nothing left behind";
        // With LNG writable, the zoom-out change is saved without a box and the file holds the new
        // settings.
        QTest::mouseClick(w.CmdZoomOut, Qt::LeftButton);
        EXPECT_EQ(caselle.boxes.size(), 1u);
        EXPECT_EQ(radice.read(QStringLiteral("LNG/OsciConfig.ini")), w.canali.TestoOsciConfig());
        EXPECT_NE(w.canali.TestoOsciConfig(), prima);
        {
            CartellaSolaLettura lng(radice.path(QStringLiteral("LNG")));
            // After a save has gone through, a new failure is reported again.
            QTest::mouseClick(w.CmdReset, Qt::LeftButton);
            ASSERT_EQ(caselle.boxes.size(), 2u) << "said again after a save went through";
            EXPECT_EQ(caselle.boxes[1].text, atteso);
        }
    }
}

} // namespace
