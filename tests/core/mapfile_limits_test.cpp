// Map files with numbers at the edge of what a double holds: whatever a map
// file loads, the program can save and load again.

#include "core/MappedPoints.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(MapFileLimits, WhatLoadsSavesAndLoadsAgain)
{
    TempRoot root(false);
    RecordingMessages boxes;
    struct Caso { const char* contenuto; bool carica; };
    const Caso casi[] = {
        {"1000\r\n1E308\r\n", false},  // a time that overflows its 0.2 ms steps
        {"1000\r\n4E307\r\n", false},
        {"1,7976931348623157E308\r\n1\r\n", false}, // saved with 15 digits it would overflow
        {"1E308\r\n1\r\n", true},      // a vacuum of 1E308 still fits its steps
        {"1000\r\n3E307\r\n", true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.contenuto);
        for (auto* a : {&X_VacmGas, &Y_TinjGas, &X_VacmBnz, &Y_TinjBnz})
            a->fill(7.0);
        boxes.boxes.clear();
        root.write("SAMPLES/limite.cal", c.contenuto);
        EXPECT_EQ(CaricaFilePunti(root.path("SAMPLES/limite.cal")), c.carica);
        if (!c.carica) {
            EXPECT_EQ(boxes.boxes.size(), 1u);
            EXPECT_DOUBLE_EQ(Y_TinjBnz[0], 7.0);
            continue;
        }
        ASSERT_TRUE(SalvaFilePunti(root.path("SAMPLES/copia.cal")));
        EXPECT_TRUE(CaricaFilePunti(root.path("SAMPLES/copia.cal")));
        EXPECT_TRUE(boxes.boxes.empty());
    }
}
