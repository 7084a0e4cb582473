// Every file the program reads, at start-up, as a window opens and in each
// Open dialog, with a FIFO, a folder or a file that cannot be read in its
// place, or damaged (junk, empty, cut short, one line of 60 MB): its reader
// takes it or refuses it at once, and says so in a box that names it. No
// reader waits on a FIFO (a reader that would is released by the FIFO's
// guard after a generous bound, and the test fails). A dictionary that cannot
// be taken leaves the menus whole.

#include "core/ConfigFiles.h"
#include "link/ClsComm.h"
#include "link/Firmware.h"
#include "link/SetCom.h"
#include "link/TrafficLog.h"
#include "mainwindow/ContaAttese.h"
#include "mainwindow/FrmZB316.h"
#include "mapmodel/LogicaMappa.h"
#include "requests/ConfigFilesEcu.h"
#include "requests/Startup.h"
#include "service/CopieAggiornamento.h"
#include "service/DialoghiFile.h"
#include "service/FrmSetExpert.h"
#include "service/FrmStartUp.h"
#include "service/TestiPropri.h"
#include "service/WindowUtils.h"
#include "support/AlPostoDelFile.h"
#include "support/GuiApp.h"
#include "support/SolaLettura.h"
#include "support/TestSupport.h"
#include "util/LetturaFile.h"
#include "util/Lingue.h"
#include "util/Paths.h"
#include "viewer/FrmView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// A reader of one file and how the program runs it.
struct Lettore {
    const char* file; // below the installation root
    std::function<void()> leggi;
};

class FileNonPresi : public ::testing::Test {
protected:
    TempRoot root;
    RecordingMessages caselle;
    ClsComm fermo;

    void SetUp() override
    {
        guiApp();
        InstallaContaAttese();
        fermo.ComState = ComFermo;
        ObjComm = &fermo;
        root.caricaDizionario();
    }
    void TearDown() override
    {
        setDialogoFile({});
        if (ObjComm != &fermo)
            delete ObjComm;
        ObjComm = nullptr;
        ChiudiLogRxTx();
    }

    // Start-up as the program runs it, in this tree.
    void avvio()
    {
        if (ObjComm != &fermo)
            delete ObjComm;
        ObjComm = nullptr; // start-up makes its own
        PreparaStatoProgramma(root.path(QStringLiteral("BIN")));
    }
    // The shipped file again (or none, when none is shipped), and the
    // stopped link in place of the one a start made.
    void ripristina(const QString& rel)
    {
        if (ObjComm != &fermo)
            delete ObjComm;
        ObjComm = &fermo;
        const QString p = root.path(rel);
        if (QFileInfo(p).isDir() && !QFileInfo(p).isSymLink())
            QDir(p).removeRecursively();
        else
            QFile::remove(p);
        QFile spedito(QStringLiteral(VT_DATA_DIR "/") + rel);
        if (spedito.open(QIODevice::ReadOnly))
            root.write(rel, spedito.readAll());
    }

    QList<Lettore> lettori()
    {
        auto avvia = [this] { avvio(); };
        return {
            {"LNG/ConfigScale.ini", avvia},
            {"LNG/V5.diz", avvia},
            {"LNG/V5.con", avvia},
            {"BIN/SetCom.ini", avvia},
            {"LNG/ico.ico",
             [] {
                 QWidget w;
                 CaricaIconaFinestra(&w);
             }},
            {"LNG/IMG.IMG", [] { CaricaImmagineAbout(); }},
            {"LNG/img4.img", [] { FrmView v(nullptr); }},
            {"LNG/OsciConfig.ini", [] { FrmView v(nullptr); }},
            {"LNG/exp.cfg", [] { FrmSetExpert e(nullptr); }},
            {"BIN/Flash.ini", [this] { FileFirmwareUtilizzabile(root.path(QStringLiteral("BIN/6W4410_C.frh"))); }},
            {"BIN/Handle.ini", [] { FileHandleVerificaChiusura(); }},
            // The Open dialogs: the Map page's, the viewer's, the
            // configuration's (with the link and without it).
            {"SAMPLES/scelta.cal", [this] { ComandiMappa::ApriFileMappa(root.path(QStringLiteral("SAMPLES/scelta.cal"))); }},
            {"SAMPLES/scelta.vfl",
             [this] {
                 const QString p = root.path(QStringLiteral("SAMPLES/scelta.vfl"));
                 setDialogoFile([p](QWidget*, const RichiestaDialogo&) { return p; });
                 FrmView v(nullptr);
                 v.CmdOpen->click();
             }},
            {"SAMPLES/scelta.par", [this] { CaricaConfigurazione(root.path(QStringLiteral("SAMPLES/scelta.par")), fermo); }},
            {"LNG/Default.Xar", [this] { CaricaConfigurazioneSenzaInvio(root.path(QStringLiteral("LNG/Default.Xar"))); }},
        };
    }

    // The boxes name the file.
    ::testing::AssertionResult detto(const char* file) const
    {
        const QString nome = QFileInfo(QString::fromLatin1(file)).fileName();
        QStringList testi;
        for (const auto& b : caselle.boxes) {
            if (b.text.contains(nome))
                return ::testing::AssertionSuccess();
            testi << b.text;
        }
        return ::testing::AssertionFailure() << "no box names " << nome.toStdString() << "; boxes: ["
                                             << testi.join(QStringLiteral(" | ")).toStdString() << "]";
    }
};

class AlPosto : public FileNonPresi, public ::testing::WithParamInterface<AlPostoDelFile> {};

TEST_P(AlPosto, EachReaderRefusesItAtOnceNamingTheFile)
{
    // Root reads a file whatever its mode says: without the permission the
    // readers run without the capabilities that pass over it.
    std::optional<PermessiRispettati> permessi;
    if (GetParam() == AlPostoDelFile::SenzaPermesso) {
        permessi.emplace();
        if (PermessiIgnorati())
            GTEST_SKIP() << "this user reads a file whatever its mode says, and cannot do without that (the files "
                            "whose reads fail stand for it)";
    }
    for (const Lettore& l : lettori()) {
        SCOPED_TRACE(l.file);
        caselle.boxes.clear();
        DimenticaFileSegnalati();
        const QString p = root.path(QString::fromLatin1(l.file));
        {
            const std::unique_ptr<GuardiaFifo> guardia = MettiAlPosto(p, GetParam());
            l.leggi();
            if (guardia) {
                EXPECT_FALSE(guardia->sbloccata()) << "the reader waited on the FIFO";
            }
        }
        EXPECT_TRUE(detto(l.file));
        ripristina(QString::fromLatin1(l.file));
    }
}

std::string NomeCaso(const ::testing::TestParamInfo<AlPostoDelFile>& i)
{
    static const char* const nomi[] = {"Fifo", "Cartella", "Illeggibile", "SenzaPermesso"};
    return nomi[int(i.param)];
}

INSTANTIATE_TEST_SUITE_P(File, AlPosto,
                         ::testing::Values(AlPostoDelFile::Fifo, AlPostoDelFile::Cartella,
                                           AlPostoDelFile::Illeggibile, AlPostoDelFile::SenzaPermesso),
                         NomeCaso);

// One line of 60 MB (no line end): a sparse file, written at once.
QByteArray RigaDa60MB() { return QByteArrayLiteral("<60 MB>"); }

TEST_F(FileNonPresi, EachDamagedSettingsFileIsNamed)
{
    struct Danno {
        const char* file;
        const char* come;
        QByteArray contenuto; // RigaDa60MB(): one line of 60 MB
    };
    const QByteArray spazzatura("\x7f" "ELF\x02\x01\x01\0\0\0garbage without a line of its own", 42);
    const Danno danni[] = {
        {"LNG/ConfigScale.ini", "junk", spazzatura},
        {"LNG/ConfigScale.ini", "empty", ""},
        {"LNG/ConfigScale.ini", "cut after a key", "[K_Time_Inj_us]\r\n8\r\n[StepBadBit_us]"},
        {"LNG/ConfigScale.ini", "60 MB line", RigaDa60MB()},
        {"LNG/V5.diz", "junk", spazzatura},
        {"LNG/V5.diz", "empty", ""},
        {"LNG/V5.diz", "cut before its first name", "###"},
        {"LNG/V5.diz", "60 MB line", RigaDa60MB()},
        {"LNG/V5.con", "junk", spazzatura},
        {"LNG/V5.con", "empty", ""},
        {"LNG/V5.con", "60 MB line", RigaDa60MB()},
        {"BIN/SetCom.ini", "junk", spazzatura},
        {"BIN/SetCom.ini", "empty", ""},
        {"BIN/SetCom.ini", "cut after a key", "[Comport]\r\n2\r\n[UsbCom]"},
        {"BIN/SetCom.ini", "60 MB line", RigaDa60MB()},
        {"BIN/Flash.ini", "junk", spazzatura},
        {"BIN/Flash.ini", "empty", ""},
        {"BIN/Flash.ini", "cut in a line", "H00FF8000 H00FF8FFF\r\nH00FF9000 H00F"},
        {"BIN/Flash.ini", "60 MB line", RigaDa60MB()},
        {"LNG/OsciConfig.ini", "junk", spazzatura},
        {"LNG/OsciConfig.ini", "empty", ""},
        {"LNG/OsciConfig.ini", "cut in a block", "[T Inj Gas]\r\n1\r\n"},
        {"LNG/OsciConfig.ini", "60 MB line", RigaDa60MB()},
        {"LNG/exp.cfg", "60 MB line", RigaDa60MB()},
    };
    QMap<QString, std::function<void()>> leggi;
    for (const Lettore& l : lettori())
        leggi.insert(QString::fromLatin1(l.file), l.leggi);
    for (const Danno& d : danni) {
        SCOPED_TRACE(std::string(d.file) + ", " + d.come);
        caselle.boxes.clear();
        DimenticaFileSegnalati();
        const QString p = root.path(QString::fromLatin1(d.file));
        if (d.contenuto == RigaDa60MB()) {
            root.write(QString::fromLatin1(d.file), "[K_Time_Inj_us]\r\n");
            QFile f(p);
            ASSERT_TRUE(f.resize(60 * 1024 * 1024));
        } else {
            root.write(QString::fromLatin1(d.file), d.contenuto);
        }
        leggi.value(QString::fromLatin1(d.file))();
        EXPECT_TRUE(detto(d.file));
        ripristina(QString::fromLatin1(d.file));
    }
}

// A dictionary that cannot be taken is said; every menu keeps a caption (the
// control's name where the dictionary has none), the Language menu an item,
// so the port can still be chosen.
TEST_F(FileNonPresi, ADictionaryThatCannotBeTakenLeavesTheMenusWhole)
{
    const QByteArray spazzatura("junk that holds no language\r\n", 30);
    for (const QByteArray& dizionario : {spazzatura, QByteArray(5000, 'x')}) {
        SCOPED_TRACE(dizionario.left(10).constData());
        caselle.boxes.clear();
        root.write(QStringLiteral("LNG/V5.diz"), dizionario);
        avvio();
        EXPECT_TRUE(detto("LNG/V5.diz"));
        FrmZB316 w;
        w.Form_Load();
        for (QMenu* m : {w.MnuFile, w.MnuView, w.MnuPjct, w.MnuDevice, w.MnuLng}) {
            EXPECT_FALSE(m->title().isEmpty()) << m->objectName().toStdString();
            EXPECT_TRUE(m->menuAction()->isVisible());
        }
        EXPECT_EQ(w.MnuView->title(), QStringLiteral("MnuView"));
        EXPECT_EQ(w.MnuPjct->title(), QStringLiteral("MnuPjct"));
        for (QAction* a : w.MnuViewTab)
            EXPECT_FALSE(a->text().isEmpty());
        ASSERT_FALSE(w.MnuLngT.isEmpty());
        EXPECT_FALSE(w.MnuLngT[0]->text().isEmpty());
        ASSERT_GE(w.MnuDevCom.size(), 2);
        EXPECT_FALSE(w.MnuDevCom[1]->text().isEmpty());
        ripristina(QStringLiteral("LNG/V5.diz"));
    }
}

// What a reader says at start-up, before the windows are loaded, is said in
// the language chosen.
TEST_F(FileNonPresi, WhatStartUpSaysIsInTheLanguageChosen)
{
    InstallaAvvioFinestraPrincipale();
    root.write(QStringLiteral("LNG/V5.con"), "1\r\n"); // Italiano
    const std::unique_ptr<GuardiaFifo> guardia =
        MettiAlPosto(root.path(QStringLiteral("LNG/ConfigScale.ini")), AlPostoDelFile::Fifo);
    avvio();
    ScegliLinguaAvvio = nullptr;
    MostraFinestraPrincipale = nullptr;
    const bool sbloccata = guardia->sbloccata();
    ImpostaLinguaTestiPropri(QStringLiteral("English"));
    EXPECT_FALSE(sbloccata);
    ASSERT_TRUE(detto("LNG/ConfigScale.ini"));
    const QString testo = caselle.boxes[0].text;
    EXPECT_TRUE(testo.contains(QString::fromUtf8("non può essere usato: è una FIFO"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("LeggiConfigScale_Err"))) << testo.toStdString();
}

// The settings an update saved, in a file that cannot be read: damaged, never
// waited on.
TEST_F(FileNonPresi, SavedSettingsThatCannotBeReadAreDamaged)
{
    for (AlPostoDelFile cosa : {AlPostoDelFile::Fifo, AlPostoDelFile::Cartella, AlPostoDelFile::Illeggibile}) {
        SCOPED_TRACE(NomeAlPosto(cosa));
        const QString p = root.path(QStringLiteral("BACKUP/copie.txt"));
        const std::unique_ptr<GuardiaFifo> guardia = MettiAlPosto(p, cosa);
        CopieUpdate c;
        EXPECT_EQ(LeggiCopie(p, c), StatoCopie::Danneggiate);
        if (guardia) {
            EXPECT_FALSE(guardia->sbloccata());
        }
        ripristina(QStringLiteral("BACKUP/copie.txt"));
    }
}

} // namespace
