// The one way the readers open a file: only a regular file, without waiting,
// and no further than the file can hold.

#include "support/AlPostoDelFile.h"
#include "support/SolaLettura.h"
#include "support/TestSupport.h"
#include "util/LetturaFile.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using T = ErroreFile::Tipo;

// One kind of thing to place at a path. metti places it and may return the guard MettiAlPosto
// gives, which is asked afterwards whether it was unblocked.
struct Caso {
    const char* nome;
    std::function<std::unique_ptr<GuardiaFifo>(const QString&)> metti;
    T apertura;  // what ApriFileLettura says (Nessuno: it opens)
    T lettura;   // what LeggiFileLimitato says with a bound of 16 bytes
};

// ASSERT_TRUE here leaves only this helper, so the case goes on with whatever the path then holds.
void scrivi(const QString& p, const QByteArray& b)
{
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// Makes p a symbolic link to a, whose target need not exist; no guard is involved.
std::unique_ptr<GuardiaFifo> collegamento(const QString& p, const char* a)
{
    QFile::link(QString::fromLatin1(a), p);
    return nullptr;
}

TEST(LetturaFile, OnlyARegularFileIsReadAndNoFurtherThanItsBound)
{
    TempRoot root(false);
    const Caso casi[] = {
        {"a regular file", [](const QString& p) { scrivi(p, "0123456789"); return nullptr; }, T::Nessuno, T::Nessuno},
        {"an empty file", [](const QString& p) { scrivi(p, ""); return nullptr; }, T::Nessuno, T::Nessuno},
        {"as long as the bound", [](const QString& p) { scrivi(p, QByteArray(16, 'x')); return nullptr; },
         T::Nessuno, T::Nessuno},
        {"one byte more", [](const QString& p) { scrivi(p, QByteArray(17, 'x')); return nullptr; }, T::Nessuno,
         T::TroppoGrande},
        {"60 MB without a line end",
         [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.resize(60 * 1024 * 1024);
             return nullptr;
         },
         T::Nessuno, T::TroppoGrande},
        // A file of the system's that says it is empty and is not: the bound
        // holds all the same.
        {"a file whose size says nothing", [](const QString& p) { return collegamento(p, "/proc/self/maps"); },
         T::Nessuno, T::TroppoGrande},
        {"no such file", [](const QString&) { return nullptr; }, T::Mancante, T::Mancante},
        {"a link to nothing", [](const QString& p) { return collegamento(p, "/nonexistent/x"); }, T::Mancante,
         T::Mancante},
        {"a folder", [](const QString& p) { return MettiAlPosto(p, AlPostoDelFile::Cartella); }, T::Cartella,
         T::Cartella},
        {"a FIFO", [](const QString& p) { return MettiAlPosto(p, AlPostoDelFile::Fifo); }, T::Fifo, T::Fifo},
        {"a device that never ends", [](const QString& p) { return collegamento(p, "/dev/zero"); }, T::Dispositivo,
         T::Dispositivo},
        {"a file whose reads fail", [](const QString& p) { return MettiAlPosto(p, AlPostoDelFile::Illeggibile); },
         T::Lettura, T::Lettura},
    };
    // Each case gets its own file, LNG/f0, f1 and so on, so nothing one case leaves is in
    // another's way.
    int n = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        const QString p = root.path(QStringLiteral("LNG/f%1").arg(n++));
        const std::unique_ptr<GuardiaFifo> guardia = c.metti(p);
        ErroreFile e;
        QFile f;
        // Opening succeeds exactly when the case expects no error, and only then is the file left
        // open.
        EXPECT_EQ(ApriFileLettura(f, p, &e), c.apertura == T::Nessuno);
        EXPECT_EQ(e.tipo, c.apertura);
        EXPECT_EQ(f.isOpen(), c.apertura == T::Nessuno);
        f.close();

        // dati starts with old bytes so that a failed read can be seen to empty it.
        QByteArray dati("old");
        e = {};
        // With a bound of 16, a file of exactly 16 bytes is read whole and one of 17 is refused.
        EXPECT_EQ(LeggiFileLimitato(p, 16, &dati, &e), c.lettura == T::Nessuno);
        EXPECT_EQ(e.tipo, c.lettura);
        if (c.lettura == T::Nessuno) {
            QFile g(p);
            ASSERT_TRUE(g.open(QIODevice::ReadOnly));
            EXPECT_EQ(dati, g.readAll());
        } else {
            EXPECT_TRUE(dati.isEmpty());
            EXPECT_FALSE(e.Motivo().isEmpty());
        }
        // A size refusal carries the bound it was held to.
        if (c.lettura == T::TroppoGrande) {
            EXPECT_EQ(e.limite, 16);
        }
        // Only FIFO cases return a guard: the FIFO must have been refused without being opened for
        // reading.
        if (guardia) {
            EXPECT_FALSE(guardia->sbloccata()) << "a reader waited on the FIFO";
        }
    }
}

// MettiAlPosto makes a file this user may not read. The refusal must be Permesso both when opening
// and when reading with a bound.
TEST(LetturaFile, AFileWithoutReadPermissionIsRefusedWithWhy)
{
    TempRoot root(false);
    // Root reads a file whatever its mode says: here it does without that.
    PermessiRispettati permessi;
    if (PermessiIgnorati())
        GTEST_SKIP() << "this user reads a file whatever its mode says, and cannot do without that (the reads that "
                        "fail are tested with a file whose reads fail)";
    const QString p = root.path(QStringLiteral("LNG/chiuso"));
    MettiAlPosto(p, AlPostoDelFile::SenzaPermesso);
    ErroreFile e;
    QFile f;
    EXPECT_FALSE(ApriFileLettura(f, p, &e));
    EXPECT_EQ(e.tipo, T::Permesso);
    QByteArray dati;
    EXPECT_FALSE(LeggiFileLimitato(p, 100, &dati, &e));
    EXPECT_EQ(e.tipo, T::Permesso);
}

// Each kind of failure must give a reason of its own. The text for a file not used must hold the
// path, that reason and the fallback sentence.
TEST(LetturaFile, EveryReasonIsSaidAndNamesTheFileAndWhatIsUsed)
{
    // The read failure is built in full with EIO as its system error; the others come from Di,
    // Riga and DiContenuto.
    const ErroreFile motivi[] = {
        ErroreFile::Di(T::Mancante),    ErroreFile::Di(T::Cartella),       ErroreFile::Di(T::Fifo),
        ErroreFile::Di(T::Dispositivo), ErroreFile::Di(T::NonRegolare),    ErroreFile::Di(T::Permesso),
        ErroreFile{T::Lettura, EIO, 0, 0, nullptr, {}},                     ErroreFile::Di(T::TroppoGrande, 4096),
        ErroreFile::Di(T::Vuoto),       ErroreFile::Riga(3, 80),          ErroreFile::DiContenuto("it holds %1.", {"x"}),
    };
    QStringList detti;
    for (const ErroreFile& e : motivi) {
        const QString m = e.Motivo();
        EXPECT_FALSE(m.isEmpty());
        EXPECT_FALSE(detti.contains(m)) << m.toStdString();
        detti << m;
        const QString t = TestoFileNonUsato(QStringLiteral("/r/LNG/x.ini"), e, QStringLiteral("Defaults."));
        EXPECT_TRUE(t.contains(QStringLiteral("/r/LNG/x.ini")));
        EXPECT_TRUE(t.contains(m));
        EXPECT_TRUE(t.contains(QStringLiteral("Defaults.")));
    }
    EXPECT_TRUE(ErroreFile::Di(T::TroppoGrande, 4096).Motivo().contains(QStringLiteral("4096")));
    EXPECT_TRUE(ErroreFile::Riga(3, 80).Motivo().contains(QStringLiteral("3")));
    EXPECT_EQ(ErroreFile::DiContenuto("it holds %1.", {"x"}).Motivo(), QStringLiteral("it holds x."));
}

// DaSegnalare answers true only the first time a path meets a given failure. A different failure,
// or FileLettoBene, makes it answer true again. The record is global, so it is cleared at both
// ends.
TEST(LetturaFile, AFailureMetByManyReadersIsSaidOnceUntilTheFileIsReadWell)
{
    DimenticaFileSegnalati();
    const QString p = QStringLiteral("/r/a");
    EXPECT_TRUE(DaSegnalare(p, ErroreFile::Di(T::Fifo)));
    EXPECT_FALSE(DaSegnalare(p, ErroreFile::Di(T::Fifo)));
    EXPECT_TRUE(DaSegnalare(QStringLiteral("/r/b"), ErroreFile::Di(T::Fifo)));
    EXPECT_TRUE(DaSegnalare(p, ErroreFile::Di(T::Cartella))); // another failure
    EXPECT_FALSE(DaSegnalare(p, ErroreFile::Di(T::Cartella)));
    FileLettoBene(p);
    EXPECT_TRUE(DaSegnalare(p, ErroreFile::Di(T::Cartella)));
    DimenticaFileSegnalati();
}

// Avvisa runs a report at once unless TrattieniAvvisi is in force. RilasciaAvvisi then runs the
// held reports in the order they came, and later reports run at once again.
TEST(LetturaFile, ReportsHeldAtStartUpComeInOrderWhenReleased)
{
    QStringList fatti;
    Avvisa([&] { fatti << "subito"; });
    EXPECT_EQ(fatti, QStringList{"subito"});
    TrattieniAvvisi();
    Avvisa([&] { fatti << "uno"; });
    Avvisa([&] { fatti << "due"; });
    EXPECT_EQ(fatti.size(), 1);
    RilasciaAvvisi();
    EXPECT_EQ(fatti, (QStringList{"subito", "uno", "due"}));
    Avvisa([&] { fatti << "dopo"; });
    EXPECT_EQ(fatti.last(), "dopo");
}

} // namespace
