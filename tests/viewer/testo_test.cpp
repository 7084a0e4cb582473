// A long text sample file is read by several threads, each its own piece of
// lines: it gives what the same text read a few thousand bytes at a time
// (one piece per block) gives, wherever reading stops and whatever the time
// steps do to the running time.

#include "util/NumeroSistema.h"
#include "viewer/RegistrazioniView.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// About `byte` bytes of lines of every kind: samples of plain and other
// numbers, time steps (small, fractional, negative and huge ones that pin the
// running time to its 32-bit limits), blank lines, other text, short ">"
// lines and LFs without CR inside lines.
QByteArray testoLungo(qsizetype byte, uint32_t seme)
{
    std::mt19937 caso(seme);
    QByteArray t = "Inj1 | Bnz | Inj3 | GasAgg | Rpm | PressVap | Vacuum | Lambda | Sens | TempVap | TempGas | Supply\r\n";
    const char* const passi[] = {"> 20", ">7 ", "> 2,5", "> -13", ">  1e1", "> 3000000000", "> -3000000000", "> 0,9"};
    const char* const strani[] = {"", "note", ">1", "x\ny", "1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12 | x\ny"};
    while (t.size() < byte) {
        const uint32_t k = caso() % 100;
        if (k < 30) {
            t += passi[caso() % std::size(passi)];
        } else if (k < 36) {
            t += strani[caso() % std::size(strani)];
        } else {
            for (int c = 0; c < 12; ++c) {
                if (c > 0)
                    t += " | ";
                const uint32_t v = caso();
                if (v % 17 == 0)
                    t += "1,5E2";
                else if (v % 13 == 0)
                    t += "-0," + QByteArray::number(v % 1000);
                else
                    t += QByteArray::number(v % 100000);
            }
        }
        t += "\r\n";
    }
    return t + "last line";
}

RisultatoTesto aBlocchi(const QByteArray& testo)
{
    QBuffer in;
    in.setData(testo);
    in.open(QIODevice::ReadOnly);
    RisultatoTesto r;
    EXPECT_TRUE(CaricaLogTesto(in, &r, {}, 4099));
    return r;
}

} // namespace

TEST(TestoLungo, ThreadsReadWhatOnePieceAtATimeReads)
{
    const QByteArray intero = testoLungo(3 << 20, 7);
    // Where reading stops: nowhere, at a field or a time step that does not
    // convert, at about a tenth, a third, a half and near the end.
    struct Caso { double dove; QByteArray riga; };
    const Caso casi[] = {{0, {}}, {0.1, "1 | 2 | x"}, {0.34, "> 1,2,3"}, {0.5, "1 | 2 | 3 | 4 | 5"}, {0.98, "> ??"}};
    for (const Caso& c : casi) {
        QByteArray testo = intero;
        if (!c.riga.isEmpty()) {
            const qsizetype dove = testo.indexOf("\r\n", qsizetype(double(testo.size()) * c.dove)) + 2;
            testo.insert(dove, c.riga + "\r\n");
        }
        const RisultatoTesto atteso = aBlocchi(testo);
        const RisultatoTesto r = LeggiLogTesto(testo);
        ASSERT_GT(atteso.campioni.size(), 1000u) << c.dove;
        EXPECT_EQ(r.campioni.size(), atteso.campioni.size()) << c.dove;
        EXPECT_TRUE(r.campioni == atteso.campioni) << c.dove;
        EXPECT_EQ(r.rigaInterrotta, atteso.rigaInterrotta) << c.dove;
        EXPECT_EQ(r.rigaInterrotta > 0, !c.riga.isEmpty()) << c.dove;
        EXPECT_EQ(r.TempoPrimoCampione, atteso.TempoPrimoCampione) << c.dove;
        EXPECT_EQ(r.TempoUltimoCampione, atteso.TempoUltimoCampione) << c.dove;
    }
}

// A file read block by block (the next block read while the lines of one
// are taken) gives what its bytes give in memory.
TEST(TestoLungo, FileReadAheadGivesWhatTheBytesGive)
{
    QTemporaryDir cartella;
    const QString percorso = cartella.filePath(QStringLiteral("campioni.txt"));
    const QByteArray testo = testoLungo(3 << 20, 11);
    QFile f(percorso);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(testo), testo.size());
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    RisultatoTesto r;
    ASSERT_TRUE(CaricaLogTesto(f, &r, {}, 65536));
    const RisultatoTesto atteso = LeggiLogTesto(testo);
    EXPECT_TRUE(r.campioni == atteso.campioni);
    EXPECT_EQ(r.rigaInterrotta, atteso.rigaInterrotta);
    EXPECT_EQ(r.TempoUltimoCampione, atteso.TempoUltimoCampione);
}

// A buffer that held a longer recording is reused: what it held beyond the
// new samples goes, and none of it shows through.
TEST(TestoLungo, ReusedBufferHoldsOnlyTheNewSamples)
{
    QBuffer lungo, corto;
    lungo.setData(testoLungo(2 << 20, 3));
    corto.setData(testoLungo(1 << 20, 4));
    lungo.open(QIODevice::ReadOnly);
    corto.open(QIODevice::ReadOnly);
    RisultatoTesto r;
    ASSERT_TRUE(CaricaLogTesto(lungo, &r));
    ASSERT_TRUE(CaricaLogTesto(corto, &r));
    EXPECT_TRUE(r.campioni == LeggiLogTesto(corto.data()).campioni);
    // No samples at all: one sample of zeros.
    QBuffer vuoto;
    vuoto.setData("heading\r\n> 10\r\nno samples\r\n");
    vuoto.open(QIODevice::ReadOnly);
    ASSERT_TRUE(CaricaLogTesto(vuoto, &r));
    ASSERT_EQ(r.campioni.size(), 1u);
    EXPECT_TRUE(r.campioni[0] == DatiRealTime{});
}
