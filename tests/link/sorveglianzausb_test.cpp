// The USB cables are enumerated again only when the device nodes moved: a
// folder laid out as /dev/bus/usb stands in for the system's, and an
// enumeration that counts its calls for the USB library.

#include "link/SorveglianzaUsb.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Cavi : ::testing::Test {
    VirtualTime vt;
    QTemporaryDir nodi;
    int enumerazioni = 0;
    int32_t collegati = 1;
    bool fallisce = false;
    ConteggioCavi conteggio;

    void SetUp() override
    {
        ASSERT_TRUE(nodi.isValid());
        ASSERT_TRUE(QDir(nodi.path()).mkpath(QStringLiteral("001")));
        crea(QStringLiteral("001/001"));
    }
    void crea(const QString& rel)
    {
        QFile f(nodi.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    int32_t conta(SorveglianzaUsb& s)
    {
        int32_t n = -1;
        const bool ok = conteggio.Conta(n, s.ForseCambiato(), [this](int32_t& k) {
            ++enumerazioni;
            k = fallisce ? 0 : collegati;
            return !fallisce;
        });
        return ok ? n : -1;
    }
    // A count after the settling time of the last change.
    int32_t contaPiuTardi(SorveglianzaUsb& s)
    {
        vt.clock.advance(SorveglianzaUsb::Assestamento_us + 1000);
        return conta(s);
    }
};

TEST_F(Cavi, CountedAgainOnlyWhenADeviceComesOrGoes)
{
    SorveglianzaUsb s(nodi.path());
    ASSERT_TRUE(s.Attiva());
    EXPECT_EQ(conta(s), 1);
    EXPECT_EQ(enumerazioni, 1);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(contaPiuTardi(s), 1);
    EXPECT_EQ(enumerazioni, 1);

    // A cable plugged in: counted again, and again while the library may
    // still be learning of it; then no more.
    collegati = 2;
    crea(QStringLiteral("001/002"));
    EXPECT_EQ(conta(s), 2);
    EXPECT_EQ(enumerazioni, 2);
    vt.clock.advance(SorveglianzaUsb::Assestamento_us / 2);
    EXPECT_EQ(conta(s), 2);
    EXPECT_EQ(enumerazioni, 3);
    EXPECT_EQ(contaPiuTardi(s), 2);
    EXPECT_EQ(contaPiuTardi(s), 2);
    EXPECT_EQ(enumerazioni, 3);

    // Pulled out.
    collegati = 1;
    ASSERT_TRUE(QFile::remove(nodi.filePath(QStringLiteral("001/002"))));
    EXPECT_EQ(contaPiuTardi(s), 1);
    EXPECT_EQ(enumerazioni, 4);

    // A device on a bus that came after the watch began.
    ASSERT_TRUE(QDir(nodi.path()).mkpath(QStringLiteral("002")));
    EXPECT_EQ(contaPiuTardi(s), 1);
    EXPECT_EQ(enumerazioni, 5);
    collegati = 2;
    crea(QStringLiteral("002/001"));
    EXPECT_EQ(contaPiuTardi(s), 2);
    EXPECT_EQ(enumerazioni, 6);
    EXPECT_EQ(contaPiuTardi(s), 2);
    EXPECT_EQ(enumerazioni, 6);
}

TEST_F(Cavi, AFailedCountIsTakenAgainAndAnUnwatchedSystemCountsEveryTime)
{
    SorveglianzaUsb s(nodi.path());
    fallisce = true;
    EXPECT_EQ(conta(s), -1);
    EXPECT_EQ(contaPiuTardi(s), -1);
    EXPECT_EQ(enumerazioni, 2);
    fallisce = false;
    EXPECT_EQ(contaPiuTardi(s), 1);
    EXPECT_EQ(contaPiuTardi(s), 1);
    EXPECT_EQ(enumerazioni, 3);

    SorveglianzaUsb cieca(nodi.filePath(QStringLiteral("nessuna")));
    EXPECT_FALSE(cieca.Attiva());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(contaPiuTardi(cieca), 1);
    EXPECT_EQ(enumerazioni, 6);

    // The folder itself goes: counted every time from then on.
    ASSERT_TRUE(QDir(nodi.path()).removeRecursively());
    EXPECT_EQ(contaPiuTardi(s), 1);
    EXPECT_FALSE(s.Attiva());
    EXPECT_EQ(contaPiuTardi(s), 1);
    EXPECT_EQ(enumerazioni, 8);
}

} // namespace
