/*
 * Checks the translated texts against the global dictionary state. It checks that the shipped
 * dictionary fills every message target, error list and window section in both languages. It
 * checks that the program's own texts exist in each language with matching placeholders, and that
 * reports from configuration loading and firmware analysis follow the language chosen with
 * ImpostaLinguaTestiPropri. It also checks how ApplicaMessaggiLingua bounds the ECU error list in
 * hand-built dictionaries. The language and message globals outlive each test, so tests that
 * switch language switch back to English before ending.
 */
#include "link/Firmware.h"
#include "core/ConfigFiles.h"
#include "core/ErroriEcu.h"
#include "core/StatoProgramma.h"
#include "mainwindow/TestiLingua.h"
#include "service/TestiPropri.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"
#include "util/GlobFunct.h"
#include "util/Lingue.h"

#include <gtest/gtest.h>

namespace {

TEST(TestiLingua, ShippedDictionaryFillsEveryTargetInBothLanguages)
{
    TempRoot root;
    root.caricaDizionario();
    // UboundLingue is an upper index, so 1 means the two languages 0 and 1 named just below.
    ASSERT_EQ(ObjLingue.UboundLingue(), 1);
    EXPECT_EQ(ObjLingue.NomeLingua(0), "English");
    EXPECT_EQ(ObjLingue.NomeLingua(1), "Italiano");
    EXPECT_EQ(VerificaDizionario(), -1);
    EXPECT_EQ(ObjLingue.IdLingua(), 0);

    for (int L : {0, 1}) {
        SCOPED_TRACE(L);
        // E is the index where the error list ends, so the error texts number E - PrimoErrore; the
        // shipped file holds 32 of them.
        const int E = ApplicaMessaggiLingua(L);
        EXPECT_GT(E, VociMain::PrimoErrore);
        EXPECT_EQ(TestiErroriEcu.size(), E - VociMain::PrimoErrore);
        EXPECT_EQ(TestiErroriEcu.size(), 32);
        for (int i = 0; i < TestiErroriEcu.size(); ++i)
            EXPECT_FALSE(TestoErroreEcu(i).isEmpty()) << i;
        EXPECT_FALSE(DettaglioErroreEcu(0, 1).isEmpty());
        for (const QString* m : {&TitoloApplicazione, &MsgFirmwareMancante, &MsgFirmwareFileVecchio,
                                 &MsgProgettoDiverso, &MsgResetLinea, &MsgTara01, &MsgTara26, &MsgErrori,
                                 &MsgTara27, &MsgTara31, &MsgEmptyGas1, &MsgTara32})
            EXPECT_FALSE(m->isEmpty());
        // Every entry the walk reads is present, so no target is left empty.
        EXPECT_GE(ObjLingue.UboundVociLingua(L), E + 64);
    }
    // Window sections: marker in language 0 followed by its entries.
    const std::pair<const char*, int> sezioni[] = {
        {"[FrmInit]", 2}, {"[FrmErrEcu]", 5}, {"[FrmInj]", 8}, {"[FrmLevel]", 3},
        {"[FrmSetExpert]", 23}, {"[Frm_About]", 4},
    };
    // The section marker is looked up among the language-0 entries, but its n following entries
    // are read in language 1. This only works while both languages keep the same entry positions.
    for (auto [marca, n] : sezioni) {
        const int k = ObjLingue.CercaSezione(QString::fromLatin1(marca));
        ASSERT_LE(k + n, ObjLingue.UboundVoci()) << marca;
        for (int i = 1; i <= n; ++i)
            EXPECT_FALSE(ObjLingue.VoceDizionario(1, k + i).isEmpty()) << marca << i;
    }
}

// The program's own texts (those the dictionary has no entry for) exist in
// each language it knows, in that language, with their placeholders.
TEST(TestiLingua, OwnTextsInEveryLanguage)
{
    // Filled during the English pass, which must run first, and then used as the reference for the
    // Italian pass.
    QStringList inglese;
    for (const char* lingua : {"English", "Italiano"}) {
        SCOPED_TRACE(lingua);
        ImpostaLinguaTestiPropri(QString::fromLatin1(lingua));
        for (int t = 0; t <= int(TestoProprio::ChiusuraTabella); ++t) {
            const QString testo = TestoPropri(TestoProprio(t));
            EXPECT_FALSE(testo.isEmpty()) << t;
            // On the first language the list is still shorter than t, so the text is stored rather
            // than compared.
            if (inglese.size() <= t) {
                inglese << testo;
                continue;
            }
            // Each Italian text must differ from the English one and carry exactly the same %1, %2
            // and %3 placeholders.
            EXPECT_NE(testo, inglese[t]) << t; // translated
            for (const char* segnaposto : {"%1", "%2", "%3"})
                EXPECT_EQ(testo.contains(QLatin1String(segnaposto)), inglese[t].contains(QLatin1String(segnaposto)))
                    << t << segnaposto;
        }
    }
    // The own-text language is global, so it goes back to English for the tests that follow.
    ImpostaLinguaTestiPropri(QStringLiteral("English"));
    EXPECT_EQ(TestoPropri(TestoProprio::Sensibilita), "Sensitivity");
}

// The own texts of the layers below the windows follow the language too: a
// configuration file that cannot be loaded is reported in Italian.
TEST(TestiLingua, OwnTextsBelowTheWindowsFollowTheLanguage)
{
    guiApp(); // the translator needs the application
    TempRoot root;
    RecordingMessages caselle;
    // senzab2.xar opens a [COR] table with no rows; riga.xar has a B2 line with a single value.
    root.write("senzab2.xar", "[COR]\r\n");
    root.write("riga.xar", "B2 12\r\n");
    struct Caso {
        const char* file;
        const char* motivo;
    };
    const Caso casi[] = {
        {"manca.xar", "Il file non esiste."},
        {"senzab2.xar", "Riga 1: la tabella [COR] finisce dopo 0 dei suoi"},
        {"riga.xar", "Riga 1: il blocco B2 deve contenere"},
    };
    // Italian is set before the loads, so each failure message is composed in Italian.
    ImpostaLinguaTestiPropri(QStringLiteral("Italiano"));
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.file);
        caselle.boxes.clear();
        // Each failed load must return false and raise exactly one message box, which
        // RecordingMessages captures.
        EXPECT_FALSE(CaricaConfigurazioneSenzaInvio(root.path(QString::fromLatin1(c.file))));
        ASSERT_EQ(caselle.boxes.size(), 1u);
        const QString testo = caselle.boxes[0].text;
        EXPECT_TRUE(testo.startsWith(QStringLiteral("Il file di configurazione non pu\u00f2 essere caricato:")))
            << testo.toStdString();
        EXPECT_TRUE(testo.contains(QString::fromUtf8(c.motivo))) << testo.toStdString();
    }
    // A damaged firmware file, and the settings files of an update.
    QList<RangeFlash> ranges;
    // The flash ranges from the temporary root are needed to analyse the firmware file.
    ASSERT_TRUE(LeggiRangeFlash(root.path(QStringLiteral("BIN/Flash.ini")), ranges));
    FileFirmware firmware;
    const QString guasto = fixturePath(QStringLiteral("firmware/checksum.frh"));
    // The checksum.frh fixture must be classified as damaged with these ranges and this start
    // address.
    ASSERT_EQ(AnalizzaFileFirmware(guasto, ranges, QStringLiteral("00FFE000"), firmware), EsitoFirmware::Danneggiato);
    const QString danneggiato = TestoFirmwareDanneggiato(guasto, firmware);
    EXPECT_TRUE(danneggiato.startsWith(QStringLiteral("FILE DEL FIRMWARE DANNEGGIATO"))) << danneggiato.toStdString();
    EXPECT_TRUE(danneggiato.contains(QStringLiteral("riga "))) << danneggiato.toStdString();
    EXPECT_TRUE(danneggiato.contains(QStringLiteral("checksum del record S2 errato"))) << danneggiato.toStdString();
    ImpostaLinguaTestiPropri(QStringLiteral("English"));
    // The same file is analysed again after switching to English, so its report now uses the
    // English wording.
    AnalizzaFileFirmware(guasto, ranges, QStringLiteral("00FFE000"), firmware);
    EXPECT_TRUE(TestoFirmwareDanneggiato(guasto, firmware).contains(QStringLiteral("line ")));
    EXPECT_TRUE(TestoFirmwareDanneggiato(guasto, firmware).contains(QStringLiteral("S2 checksum wrong")));
    caselle.boxes.clear();
    EXPECT_FALSE(CaricaConfigurazioneSenzaInvio(root.path(QStringLiteral("manca.xar"))));
    ASSERT_EQ(caselle.boxes.size(), 1u);
    EXPECT_TRUE(caselle.boxes[0].text.contains(QStringLiteral("The file does not exist.")));
}

TEST(TestiLingua, ErrorListLimits)
{
    TempRoot root;
    // testi is the number of error lines written, marca whether the end marker follows them,
    // dimensione the expected list size, E the expected return value and ultimo the expected last
    // text.
    struct Caso { int testi; bool marca; int dimensione; int E; const char* ultimo; };
    const Caso casi[] = {
        {3, true, 3, 75, "err2"},    // three errors, marker at 75
        {0, true, 1, 72, ""},        // empty list keeps one empty element
        {300, false, 257, 71, ""},   // no marker: 256 texts and one empty element
    };
    for (const Caso& c : casi) {
        // Layout: two header lines, then PrimoErrore message lines m0, m1, and so on, then the
        // error lines "errN?a|b", then an optional marker followed by "Errors". The error text is
        // the part before '?'.
        QByteArray diz = "###\r\n#T\r\n";
        for (int i = 0; i < VociMain::PrimoErrore; ++i)
            diz += "m" + QByteArray::number(i) + "\r\n";
        for (int i = 0; i < c.testi; ++i)
            diz += "err" + QByteArray::number(i) + "?a|b\r\n";
        if (c.marca)
            diz += "[END_ERROR_ECU]\r\nErrors\r\n";
        root.write("LNG/V5.diz", diz);
        root.caricaDizionario();
        EXPECT_EQ(ApplicaMessaggiLingua(0), c.E) << c.testi;
        EXPECT_EQ(TestiErroriEcu.size(), c.dimensione) << c.testi;
        EXPECT_EQ(TestoErroreEcu(0), c.testi ? "err0" : "") << c.testi;
        EXPECT_EQ(TestoErroreEcu(c.dimensione - 1), c.ultimo) << c.testi;
        // With a marker, MsgErrori takes the entry after it. Without one, it gets the raw first
        // error line; with no lines at all it stays empty.
        EXPECT_EQ(MsgErrori, c.marca ? "Errors" : (c.testi ? "err0?a|b" : "")) << c.testi;
        // m28 sits before the error list, so this message is the same whatever the list's length.
        EXPECT_EQ(MsgFirmwareMancante, "m28");
    }
}

} // namespace
