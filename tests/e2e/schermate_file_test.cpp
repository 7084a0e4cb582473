// Pictures, in English and Italian, of what the settings files say when they
// cannot be used: a configuration file holding a correction the ECU cannot
// hold or a word it would be sent as another, a configuration that cannot be
// saved (and why), map files that are not whole, Expert layout files that
// would hide the password box or move the page off the screen, files that
// cannot be taken at all (a FIFO, a folder, junk, a 60 MB line) and the menus
// a dictionary that holds nothing leaves; and the About box with its system
// line
// (see support/Schermate.h; scripts/screens.sh runs it).

#include "support/Schermate.h"

#include "core/ConfigFiles.h"
#include "core/MappedPoints.h"
#include "core/ScaleSettings.h"
#include "link/ClsComm.h"
#include "link/Firmware.h"
#include "mapmodel/LogicaMappa.h"
#include "requests/ConfigFilesEcu.h"
#include "service/FrmSetExpert.h"
#include "service/DialoghiFile.h"
#include "service/FrmStartUp.h"
#include "support/AlPostoDelFile.h"
#include "support/SolaLettura.h"
#include "util/LetturaFile.h"
#include "util/Lingue.h"

#include <QFile>
#include <QMenu>

TEST_F(Schermate, SettingsFilesRefusedAndAboutBox)
{
    avvia();
    QByteArray par = radice.read("LNG/Default.Xar");
    const qsizetype cor = par.indexOf("[COR]\r\n");
    ASSERT_GT(cor, 0);
    qsizetype riga = cor + 7;
    for (int k = 0; k < 4; ++k)
        riga = par.indexOf("\r\n", riga) + 2;
    par.replace(riga, par.indexOf("\r\n", riga) - riga, "99999");
    radice.write("SAMPLES/fuori.par", par);

    for (const int lingua : {0, 1}) {
        const QString suffisso = lingua == 0 ? QString() : QStringLiteral("-it");
        FinestraPrincipale->MnuLngT[lingua]->trigger();
        LasciaGirare(300);
        {
            FotoMessaggio foto(QStringLiteral("config-out-of-range") + suffisso);
            EXPECT_EQ(CaricaConfigurazione(radice.path("SAMPLES/fuori.par"), *ObjComm),
                      EsitoCaricamento::FileDanneggiato);
            EXPECT_TRUE(foto.Vista());
        }
        {
            FotoMessaggio foto(QStringLiteral("config-not-saved") + suffisso);
            EXPECT_FALSE(SalvaFileConfigurazione(radice.path("nessuna/cartella/auto.par")));
            EXPECT_TRUE(foto.Vista());
        }
        radice.write("LNG/exp.cfg", "[Sessione pagina Expert]\r\n[Name]\r\nTxtPw\r\n[Index]\r\n0\r\n[Left]\r\n"
                                    "99999\r\n[EndName]\r\n[Fine pagina Expert]\r\n");
        {
            FotoMessaggio foto(QStringLiteral("expert-layout-refused") + suffisso);
            FinestraPrincipale->CmdExpert_Click();
            EXPECT_TRUE(foto.Vista());
        }
        QFile::remove(radice.path("LNG/exp.cfg"));
        if (auto* expert = FinestraPrincipale->findChild<FrmSetExpert*>()) {
            LasciaGirare(300);
            salva(expert, QStringLiteral("expert-layout-refused-page") + suffisso);
            expert->close();
        }
        FinestraPrincipale->MnuInfoAbout_Click();
        auto* about = FinestraPrincipale->findChild<FrmStartUp*>();
        ASSERT_NE(about, nullptr);
        LasciaGirare(600);
        salva(about, QStringLiteral("about-system") + suffisso);
        about->close();
        LasciaGirare(300);
    }
    FinestraPrincipale->MnuLngT[0]->trigger();
}

// The boxes of files refused for what they hold: a configuration whose
// switch-over speed word is no engine speed, one whose speed the word cannot
// carry back, one with a section twice, one written with the other decimal
// mark and one the program may not read, map files of binary junk and of a 2 MB line, and an Expert
// layout that would move the first level's window off the screen.
TEST_F(Schermate, FilesRefusedSayWhyInTheInstallersWords)
{
    avvia();
    const QByteArray fabbrica = radice.read("LNG/Default.Xar");
    QByteArray senzaGiri = fabbrica;
    const qsizetype b3 = senzaGiri.indexOf("B3");
    ASSERT_GT(b3, 0);
    senzaGiri.replace(b3 + 2 + 8, 4, "0000"); // the switch-over speed word
    radice.write("SAMPLES/senza-giri.par", senzaGiri);
    // 2 coils, 4 cylinders, switch-over word FFFE: 114 rpm, which would go
    // out as FFFF (none).
    QByteArray lenta = fabbrica;
    lenta.replace(b3 + 2, 4, "0204");
    lenta.replace(b3 + 2 + 8, 4, "FEFF");
    radice.write("SAMPLES/troppo-lenta.par", lenta);
    // A second [BLK3] (2 coils, 6 cylinders) after the first.
    QByteArray doppia = fabbrica;
    const qsizetype fineB3 = doppia.indexOf("\r\n", b3) + 2;
    QByteArray secondo = doppia.mid(b3, fineB3 - b3);
    secondo.replace(2, 4, "0206");
    doppia.insert(fineB3, "[BLK3]\r\n" + secondo);
    radice.write("SAMPLES/due-blk3.par", doppia);
    // A file the program may not read, chosen in Load configuration.
    radice.write("SAMPLES/chiusi/chiuso.par", fabbrica);
    const QString chiuso = radice.path("SAMPLES/chiusi/chiuso.par");
    ASSERT_TRUE(QFile::setPermissions(chiuso, {}));
    QByteArray punto = fabbrica;
    const qsizetype cor = punto.indexOf("[COR]\r\n") + 7;
    punto.replace(cor, punto.indexOf("\r\n", cor) - cor, "2.5");
    radice.write("SAMPLES/punto.par", punto);
    QByteArray mappa = QByteArray("1000\r\n").append("\x01\x02garbage\xFF\x00", 11).append("\r\n");
    QByteArray lunga = QByteArray("1000\r\n") + QByteArray(2 * 1024 * 1024, '4') + "\r\n";
    for (int i = 2; i < NumRigheFileMappa; ++i) {
        mappa += "0\r\n";
        lunga += "0\r\n";
    }
    radice.write("SAMPLES/spazzatura.cal", mappa);
    radice.write("SAMPLES/lunga.cal", lunga);

    for (const int lingua : {0, 1}) {
        const QString suffisso = lingua == 0 ? QString() : QStringLiteral("-it");
        FinestraPrincipale->MnuLngT[lingua]->trigger();
        LasciaGirare(300);
        const std::pair<const char*, const char*> configurazioni[] = {
            {"config-no-engine-speed", "SAMPLES/senza-giri.par"},
            {"config-decimal-mark", "SAMPLES/punto.par"},
            {"config-speed-too-low-for-the-word", "SAMPLES/troppo-lenta.par"},
            {"config-section-twice", "SAMPLES/due-blk3.par"}};
        for (const auto& [nome, file] : configurazioni) {
            FotoMessaggio foto(QLatin1String(nome) + suffisso);
            EXPECT_EQ(CaricaConfigurazione(radice.path(QLatin1String(file)), *ObjComm), EsitoCaricamento::FileDanneggiato);
            EXPECT_TRUE(foto.Vista());
        }
        {
            // Root reads whatever a file's mode says: the run does without that.
            CartellaSolaLettura senzaPrivilegi(radice.path("SAMPLES/chiusi"));
            setDialogoFile([&](QWidget*, const RichiestaDialogo&) { return chiuso; });
            FotoMessaggio foto(QStringLiteral("config-cannot-be-read") + suffisso);
            FinestraPrincipale->MnuFileLoadConf_Click();
            EXPECT_TRUE(foto.Vista());
            setDialogoFile({});
            EXPECT_TRUE(FileConfigInAttesa.isEmpty());
        }
        const std::pair<const char*, const char*> mappe[] = {{"map-file-junk", "SAMPLES/spazzatura.cal"},
                                                              {"map-file-long-line", "SAMPLES/lunga.cal"}};
        for (const auto& [nome, file] : mappe) {
            FotoMessaggio foto(QLatin1String(nome) + suffisso);
            EXPECT_FALSE(ComandiMappa::ApriFileMappa(radice.path(QLatin1String(file))));
            EXPECT_TRUE(foto.Vista());
        }
        radice.write("LNG/exp.cfg", "[Sessione pagina Expert]\r\n[Name]\r\nFrmExp\r\n[Index]\r\n0\r\n[Top]\r\n"
                                    "22500\r\n[EndName]\r\n[Fine pagina Expert]\r\n");
        {
            FotoMessaggio foto(QStringLiteral("expert-layout-off-screen") + suffisso);
            FinestraPrincipale->CmdExpert_Click();
            EXPECT_TRUE(foto.Vista());
        }
        QFile::remove(radice.path("LNG/exp.cfg"));
        if (auto* expert = FinestraPrincipale->findChild<FrmSetExpert*>()) {
            LasciaGirare(300);
            expert->close();
        }
        LasciaGirare(300);
    }
    FinestraPrincipale->MnuLngT[0]->trigger();
}

// The boxes of files that cannot be taken at all, and the menus a dictionary
// that cannot be taken leaves: the calibration settings file as a FIFO, the
// link settings as junk, a dictionary of one 60 MB line, the flash ranges as
// a folder, a map file chosen that is a FIFO; the main window's menus with
// the controls' names where the dictionary has no caption.
TEST_F(Schermate, FilesThatCannotBeTakenAreSaidWithWhy)
{
    avvia();
    const QString scala = radice.path("LNG/ConfigScale.ini");
    const QByteArray scalaSpedita = radice.read("LNG/ConfigScale.ini");
    for (const int lingua : {0, 1}) {
        const QString suffisso = lingua == 0 ? QString() : QStringLiteral("-it");
        FinestraPrincipale->MnuLngT[lingua]->trigger();
        LasciaGirare(300);
        DimenticaFileSegnalati();
        {
            const auto guardia = MettiAlPosto(scala, AlPostoDelFile::Fifo);
            FotoMessaggio foto(QStringLiteral("file-configscale-fifo") + suffisso);
            LeggiConfigScale();
            EXPECT_TRUE(foto.Vista());
            EXPECT_FALSE(guardia->sbloccata());
        }
        QFile::remove(scala);
        radice.write("LNG/ConfigScale.ini", scalaSpedita);
        LeggiConfigScale();
        {
            radice.write("BIN/SetCom.altro", "\x7f" "ELF junk, no settings\r\n");
            FotoMessaggio foto(QStringLiteral("file-setcom-junk") + suffisso);
            ClsComm altro;
            altro.ReadSetCom(QStringLiteral("BIN/SetCom.altro"));
            EXPECT_TRUE(foto.Vista());
        }
        {
            radice.write("LNG/V5.altro", "###\r\n");
            QFile f(radice.path("LNG/V5.altro"));
            ASSERT_TRUE(f.resize(60 * 1024 * 1024));
            ClsLingue altro;
            altro.setPathDizionario(radice.path("LNG/V5.altro"));
            altro.setPathAttualeLingua(radice.path("LNG/V5.con"));
            FotoMessaggio foto(QStringLiteral("file-dictionary-60mb") + suffisso);
            altro.LoadDizionario();
            EXPECT_TRUE(foto.Vista());
        }
        {
            const QString cartella = radice.path("BIN/Flash.altro");
            MettiAlPosto(cartella, AlPostoDelFile::Cartella);
            QList<RangeFlash> ranges;
            ErroreFile errore;
            EXPECT_FALSE(LeggiRangeFlash(cartella, ranges, &errore));
            FotoMessaggio foto(QStringLiteral("file-flash-ranges-folder") + suffisso);
            SegnalaFlashIni(cartella, errore);
            EXPECT_TRUE(foto.Vista());
        }
        {
            const auto guardia = MettiAlPosto(radice.path("SAMPLES/tubo.cal"), AlPostoDelFile::Fifo);
            FotoMessaggio foto(QStringLiteral("file-map-fifo") + suffisso);
            EXPECT_FALSE(ComandiMappa::ApriFileMappa(radice.path("SAMPLES/tubo.cal")));
            EXPECT_TRUE(foto.Vista());
            EXPECT_FALSE(guardia->sbloccata());
        }
    }
    FinestraPrincipale->MnuLngT[0]->trigger();
    LasciaGirare(300);

    // The menus with a dictionary that holds nothing: each keeps a caption.
    ClsLingue spedito = ObjLingue;
    ObjLingue = ClsLingue();
    FinestraPrincipale->CaricaTestiLingua(0);
    LasciaGirare(300);
    salva(FinestraPrincipale, QStringLiteral("menus-without-dictionary"));
    FinestraPrincipale->MnuView->popup(FinestraPrincipale->mapToGlobal(QPoint(60, 20)));
    LasciaGirare(400);
    salva(FinestraPrincipale->MnuView, QStringLiteral("menus-without-dictionary-view"));
    FinestraPrincipale->MnuView->hide();
    ObjLingue = spedito;
    FinestraPrincipale->CaricaTestiLingua(0);
    LasciaGirare(300);
}
