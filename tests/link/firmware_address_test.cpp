// The descriptor address a firmware file is checked against when the file
// names none: only a hex number that fits the address arithmetic is taken.

#include "link/Firmware.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(FirmwareAddress, OnlyAHexNumberThatFitsIsTaken)
{
    TempRoot radice;
    QList<RangeFlash> ranges;
    ASSERT_TRUE(LeggiRangeFlash(radice.path(QStringLiteral("BIN/Flash.ini")), ranges));
    // The shipped file without its address line.
    QByteArray dati = radice.read(QStringLiteral("BIN/6W4410_C.frh"));
    const qsizetype marcatore = dati.indexOf("[AdrFrmwarEcu]");
    ASSERT_GT(marcatore, 0);
    radice.write(QStringLiteral("BIN/senza.frh"), dati.left(marcatore));
    const QString percorso = radice.path(QStringLiteral("BIN/senza.frh"));

    struct Caso { const char* indirizzo; EsitoFirmware atteso; };
    const Caso casi[] = {
        {"00FFE000", EsitoFirmware::Valido},
        {"FFE000", EsitoFirmware::Valido},
        // Beyond 64 bits: it must not wrap round to the good address.
        {"10000000000FFE000", EsitoFirmware::Danneggiato},
        {"FFFFFFFFFFFFFFFFFFFFFFFF", EsitoFirmware::Danneggiato},
        {"00FFE00G", EsitoFirmware::Danneggiato},
        {"", EsitoFirmware::Danneggiato},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.indirizzo);
        FileFirmware f;
        EXPECT_EQ(AnalizzaFileFirmware(percorso, ranges, QString::fromLatin1(c.indirizzo), f), c.atteso);
    }
}
