// Map files with numbers at the edge of what the ECU's samples hold (and of
// what a double holds): a point beyond them is refused with a box naming its
// line; whatever a map file loads, the program can save and load again.

#include "core/MappedPoints.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(MapFileLimits, WhatLoadsSavesAndLoadsAgain)
{
    TempRoot root(false);
    RecordingMessages boxes;
    struct Caso { const char* contenuto; bool carica; };
    const Caso casi[] = {
        {"1000\r\n99999\r\n", false}, // would leave the map chart without a scale
        {"1000\r\n50,2\r\n", false},  // beyond the 50 ms the ECU's samples hold
        {"1000\r\n50,1\r\n", true},   // 50 ms on its 0.2 ms steps
        {"6020\r\n1\r\n", false},     // beyond a vacuum of 6000
        {"6010\r\n1\r\n", true},      // 6000 on its steps of 20
        {"1000\r\n1E308\r\n", false},
        {"1,7976931348623157E308\r\n1\r\n", false},
        {"1E308\r\n1\r\n", false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.contenuto);
        for (auto* a : {&X_VacmGas, &Y_TinjGas, &X_VacmBnz, &Y_TinjBnz})
            a->fill(7.0);
        boxes.boxes.clear();
        // The rest of the 240 lines a map file holds.
        QByteArray file = c.contenuto;
        for (qsizetype n = file.count("\r\n"); n < NumRigheFileMappa; ++n)
            file += "0\r\n";
        root.write("SAMPLES/limite.cal", file);
        EXPECT_EQ(CaricaFilePunti(root.path("SAMPLES/limite.cal")), c.carica);
        if (!c.carica) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            const int riga = QByteArray(c.contenuto).startsWith("1000") ? 2 : 1;
            EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("Line %1:").arg(riga)))
                << boxes.boxes[0].text.toStdString();
            EXPECT_DOUBLE_EQ(Y_TinjBnz[0], 7.0);
            continue;
        }
        ASSERT_TRUE(SalvaFilePunti(root.path("SAMPLES/copia.cal")));
        EXPECT_TRUE(CaricaFilePunti(root.path("SAMPLES/copia.cal")));
        EXPECT_TRUE(boxes.boxes.empty());
    }
}
