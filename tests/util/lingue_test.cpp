#include "core/ErroriEcu.h"
#include "util/LineFiles.h"
#include "util/Lingue.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Dizionario : ::testing::Test {
    QTemporaryDir dir;
    ClsLingue d;
    QString diz() const { return dir.filePath("V5.diz"); }
    QString con() const { return dir.filePath("V5.con"); }
    void scrivi(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray leggi(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void carica(const QByteArray& dizionario, const QByteArray& corrente = "0\r\n")
    {
        scrivi(diz(), dizionario);
        if (!corrente.isNull())
            scrivi(con(), corrente);
        d.setPathDizionario(diz());
        d.setPathAttualeLingua(con());
        d.LoadDizionario();
    }
};

TEST_F(Dizionario, LanguagesEntriesAndNames)
{
    // Blank lines do not count; a lone CR also ends a line; a last "###" is ignored.
    carica("###\r\n#English\r\nzero\r\n\r\none\rtwo\r\n###\r\nItaliano\r\nuno\r\ndue\r\ntre\r\nquattro\r\n###\r\n");
    EXPECT_EQ(d.UboundLingue(), 1);
    EXPECT_EQ(d.UboundVociLingua(0), 2);
    EXPECT_EQ(d.UboundVociLingua(1), 3);
    EXPECT_EQ(d.UboundVociLingua(2), -1);
    EXPECT_EQ(d.UboundVoci(), 2);
    EXPECT_EQ(d.VoceDizionario(0, 1), "one");
    EXPECT_EQ(d.VoceDizionario(0, 2), "two");
    EXPECT_EQ(d.VoceDizionario(1, 3), "quattro");
    EXPECT_EQ(d.NomeLingua(0), "English");
    EXPECT_EQ(d.NomeLingua(1), ""); // no leading '#'
    EXPECT_EQ(d.NomeLingua(2), "");
    EXPECT_EQ(d.NomeLingua(-1), "");
    for (auto [l, v] : {std::pair{-1, 0}, {0, -1}, {0, 3}, {2, 0}})
        EXPECT_EQ(d.VoceDizionario(l, v), "") << l << "," << v;
    ObjLingue = d;
    EXPECT_EQ(VerificaDizionario(), 1);
}

TEST_F(Dizionario, NameLineIsTakenWhateverItHoldsAndHashAloneHasNoName)
{
    carica("###\r\n#\r\na\r\n###\r\n\r\nb\r\n");
    EXPECT_EQ(d.UboundLingue(), 1);
    EXPECT_EQ(d.NomeLingua(0), "");
    EXPECT_EQ(d.Lingue[1].Nome, "");
    EXPECT_EQ(d.VoceDizionario(1, 0), "b");
}

TEST_F(Dizionario, EntriesBeforeTheFirstLanguageArePassedOver)
{
    carica("stray\r\n###\r\n#English\r\na\r\n");
    EXPECT_EQ(d.UboundLingue(), 0);
    EXPECT_EQ(d.VoceDizionario(0, 0), "a");
    EXPECT_EQ(d.UboundVoci(), 0);
}

TEST_F(Dizionario, CurrentLanguageFileIsSettled)
{
    struct Caso { QByteArray con; int atteso; QByteArray dopo; };
    const Caso casi[] = {
        {"5\r\n", 0, "0\r\n"},             // beyond the last language: reset to 0
        {"x\r\n2\r\n", 2, "x\r\n2\r\n"},   // first line that reads as a number
        {"abc\r\n", -1, "abc\r\n"},        // no number: -1, not repaired
        {QByteArray(), 0, "0\r\n"},        // missing: created holding 0
    };
    for (const Caso& c : casi) {
        QFile::remove(con());
        carica("###\r\n#A\r\na\r\n###\r\n#B\r\nb\r\n###\r\n#C\r\nc\r\n", c.con);
        EXPECT_EQ(d.IdLingua(), c.atteso) << c.con.constData();
        EXPECT_EQ(leggi(con()), c.dopo) << c.con.constData();
        EXPECT_EQ(d.VoceDizionario(d.IdLingua(), 0), c.atteso >= 0 ? QString(QChar('a' + c.atteso)) : QString());
    }
}

TEST_F(Dizionario, MissingCurrentLanguageFileIsNamedAfterTheDictionary)
{
    scrivi(diz(), "###\r\n#A\r\na\r\n");
    d.setPathDizionario(diz());
    d.setPathAttualeLingua(dir.filePath("other.txt"));
    d.LoadDizionario();
    EXPECT_EQ(d.PathAttualeLingua(), con());
    EXPECT_EQ(leggi(con()), "0\r\n");
    d.setIdLingua(0);
    EXPECT_EQ(d.IdLingua(), 0);
}

TEST_F(Dizionario, MissingDictionaryLeavesTheObjectAsItWas)
{
    d.setPathDizionario(dir.filePath("none.diz"));
    d.setPathAttualeLingua(dir.filePath("none.con"));
    d.LoadDizionario();
    EXPECT_EQ(d.UboundLingue(), 0);
    EXPECT_EQ(d.VoceDizionario(0, 0), "");
    EXPECT_EQ(d.IdLingua(), 0);
}

TEST_F(Dizionario, SettingTheLanguageRewritesOnlyAnExistingFile)
{
    carica("###\r\n#A\r\na\r\n###\r\n#B\r\nb\r\n");
    d.setIdLingua(1);
    EXPECT_EQ(d.IdLingua(), 1);
    EXPECT_EQ(d.VoceDizionario(d.IdLingua(), 0), "b");
    QFile::remove(con());
    d.setIdLingua(1);
    EXPECT_FALSE(QFile::exists(con()));
    EXPECT_EQ(d.IdLingua(), -1);
}

TEST_F(Dizionario, SaveWritesBlankEntriesThatReadBackAsTheMarker)
{
    carica("###\r\n#A\r\na\r\n");
    d.setVoceDizionario(0, 2, "c"); // grows the list: entry 1 is empty
    d.setVoceDizionario(3, 0, "ignored");
    ASSERT_TRUE(d.SaveDizionario());
    EXPECT_EQ(leggi(diz()), "###\r\n#A\r\na\r\n_BLANK_\r\nc\r\n");
    ClsLingue e;
    e.setPathDizionario(diz());
    e.setPathAttualeLingua(con());
    e.LoadDizionario();
    EXPECT_EQ(e.VoceDizionario(0, 1), "_BLANK_");
    EXPECT_EQ(e.VoceDizionario(0, 2), "c");
}

TEST_F(Dizionario, EditingMembers)
{
    carica("###\r\n#A\r\na\r\nb\r\nc\r\n###\r\n#B\r\nx\r\n");
    d.NuovaVoce("unused", 2); // at the last index of A, beyond the end of B
    EXPECT_EQ(d.Lingue[0].Voci, (QStringList{"a", "b", "", "c"}));
    EXPECT_EQ(d.Lingue[1].Voci, (QStringList{"x", "", ""}));
    d.EliminaVoce(0);
    EXPECT_EQ(d.Lingue[0].Voci, (QStringList{"b", "", "c", ""}));
    EXPECT_EQ(d.Lingue[1].Voci, (QStringList{"", "", ""}));
    d.NuovaLingua("#A"); // exists: nothing
    EXPECT_EQ(d.Lingue.size(), 2u);
    d.NuovaLingua("#C");
    ASSERT_EQ(d.Lingue.size(), 3u);
    EXPECT_EQ(d.Lingue[2].Id, 2);
    EXPECT_EQ(d.UboundLingue(), 1); // not counted
    d.EliminaLingua(0);
    ASSERT_EQ(d.Lingue.size(), 2u);
    EXPECT_EQ(d.Lingue[0].Nome, "#B");
    EXPECT_EQ(d.Lingue[1].Id, 1);
    d.EliminaLingua(7);
    EXPECT_EQ(d.Lingue.size(), 2u);
}

TEST_F(Dizionario, SectionMarkerIsLookedUpInTheFirstLanguage)
{
    carica("###\r\n#A\r\nt\r\n[FrmInit]\r\nread\r\n###\r\n#B\r\nt\r\nx\r\nlettura\r\n", "1\r\n");
    const int k = d.CercaSezione("[FrmInit]");
    EXPECT_EQ(k, 1);
    EXPECT_EQ(d.VoceDizionario(d.IdLingua(), k + 1), "lettura");
    EXPECT_EQ(d.CercaSezione("[None]"), 3);
}

// The dictionary in its plain form: every language a list of its decoded
// lines, read the way the file's layout reads, and edited as lists are.
using FormaSemplice = std::vector<QStringList>;

FormaSemplice LeggiSemplice(const QByteArray& bytes)
{
    FormaSemplice lingue;
    const QStringList righe = RigheTesto(bytes, false);
    for (qsizetype i = 0; i < righe.size(); ++i) {
        if (righe[i].isEmpty())
            continue;
        if (righe[i] == "###") {
            if (++i == righe.size())
                break;
            lingue.emplace_back();
        } else if (!lingue.empty()) {
            lingue.back() << righe[i];
        }
    }
    for (QStringList& l : lingue)
        if (l.isEmpty())
            l << QString();
    return lingue;
}

// Every entry, and the indices just outside, read alike from both forms.
void ConfrontaVoci(const ClsLingue& d, const FormaSemplice& atteso, const char* quando)
{
    ASSERT_EQ(d.Lingue.size(), atteso.size()) << quando;
    for (int l = -1; l <= int(atteso.size()); ++l) {
        const QStringList voci = l >= 0 && l < int(atteso.size()) ? atteso[size_t(l)] : QStringList();
        EXPECT_EQ(d.UboundVociLingua(l), l < int(atteso.size()) ? voci.size() - 1 : -1) << quando << l;
        if (l >= 0 && l < int(atteso.size())) {
            EXPECT_TRUE(d.Lingue[size_t(l)].Voci == voci) << quando << l;
        }
        for (int v = -1; v <= voci.size() + 1; ++v) {
            const QString a = v >= 0 && v < voci.size() ? voci[v] : QString();
            EXPECT_EQ(d.VoceDizionario(l, v), a) << quando << " " << l << "," << v;
            EXPECT_EQ(d.VistaVoce(l, v), a) << quando << " " << l << "," << v;
        }
    }
}

TEST(DizionarioSemplice, LookupsAndEditsMatchThePlainForm)
{
    QFile f(QStringLiteral(VT_DATA_DIR "/LNG/V5.diz"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray spedito = f.readAll();
    const QByteArray casi[] = {
        spedito,
        // Characters of the code page's upper half, one of its unassigned
        // bytes, a language with no entry, one with a single entry, blank
        // lines and a last "###" without a name.
        "###\r\n#A\r\n\x80 \x9d\xe9\r\n\r\nplain\r\n###\r\n#Empty\r\n###\r\n#B\r\nonly\r\n\r\n###",
        "", "no language\r\n",
        // Lines ended by LF alone, by CR alone and mixed; "###" inside an
        // entry and as a name: a language's room is guessed from the text up
        // to the next "###", so these make the guess too small.
        "###\n#A\na\nb###c\n###\n###\nx\n",
        "###\r#A\ra\r\r###\r#B\r###x\ry",
        "###\r\n#A\na\rb\r\n\n\rc###\n###\r\n#B",
    };
    for (const QByteArray& bytes : casi) {
        ClsLingue d;
        d.LeggiDizionario(bytes);
        FormaSemplice atteso = LeggiSemplice(bytes);
        EXPECT_EQ(d.UboundLingue(), int(atteso.size()) - 1);
        if (atteso.empty())
            atteso.push_back({QString()}); // the object keeps one record
        ConfrontaVoci(d, atteso, "read");

        // The same edits on both forms: a longer and a shorter text, a
        // language grown beyond its end, an entry inserted and one removed.
        auto poni = [&](int l, int v, const QString& t) {
            d.setVoceDizionario(l, v, t);
            QStringList& voci = atteso[size_t(l)];
            while (voci.size() <= v)
                voci << QString();
            voci[v] = t;
        };
        const int ultima = int(atteso.size()) - 1;
        poni(0, 0, QStringLiteral("\u20ac longer than before \u00e9"));
        poni(ultima, 0, QString());
        poni(ultima, atteso[size_t(ultima)].size() + 2, QStringLiteral("far"));
        d.NuovaVoce(QString(), 1);
        for (QStringList& voci : atteso) {
            if (1 < voci.size())
                voci.insert(1, QString());
            else
                while (voci.size() <= 1)
                    voci << QString();
        }
        d.EliminaVoce(0);
        for (QStringList& voci : atteso) {
            voci.removeAt(0);
            voci << QString();
        }
        ConfrontaVoci(d, atteso, "edited");

        // Two languages' entries are equal when all their texts are; the
        // first entry was edited above.
        ClsLingue di_nuovo;
        di_nuovo.LeggiDizionario(bytes);
        ClsLingue ancora;
        ancora.LeggiDizionario(bytes);
        for (size_t l = 0; l < di_nuovo.Lingue.size(); ++l)
            EXPECT_TRUE(di_nuovo.Lingue[l].Voci == ancora.Lingue[l].Voci) << l;
        EXPECT_FALSE(d.Lingue[0].Voci == di_nuovo.Lingue[0].Voci);
    }
}

TEST(ErroriEcu, NamesAndStateTexts)
{
    TestiErroriEcu = {"Gas temperature ? OK|Short|Open", "Lambda", "A?x|y?z", "E?|b|"};
    EXPECT_EQ(TestoErroreEcu(0), "Gas temperature");
    EXPECT_EQ(TestoErroreEcu(1), "Lambda");
    EXPECT_EQ(TestoErroreEcu(2), "A");
    struct Caso { int n; quint8 v; const char* atteso; };
    const Caso casi[] = {
        {0, 0, " OK"}, {0, 2, "Open"}, {0, 3, ""}, {0, 255, ""},
        {1, 0, ""}, {2, 0, "x"}, {2, 1, "y"}, {2, 2, ""},
        {3, 0, ""}, {3, 1, "b"}, {3, 2, ""}, {3, 3, ""}, {4, 0, ""}, {-1, 0, ""},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(DettaglioErroreEcu(c.n, c.v), c.atteso) << c.n << "," << int(c.v);
    EXPECT_EQ(TestoErroreEcu(4), "");
    EXPECT_EQ(TestoErroreEcu(-1), "");
}

} // namespace
