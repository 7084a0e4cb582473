// Configuration files with table values at the edge of what a double holds
// (in the second table, which never goes to the ECU): whatever a
// configuration file loads, the program can save and load again.

#include "core/ConfigFiles.h"
#include "core/ScaleSettings.h"
#include "link/ClsComm.h"
#include "requests/ConfigFilesEcu.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(ConfigFileLimits, WhatLoadsSavesAndLoadsAgain)
{
    VirtualTime tempo;
    TempRoot root;
    RecordingMessages boxes;
    ClsComm comm;
    ImpostaDefaultConfigScale();
    ObjComm = &comm;
    comm.ComState = ComFermo;
    const QByteArray fabbrica = root.read("LNG/Default.Xar");
    const qsizetype adt = fabbrica.indexOf("[ADT]\r\n");
    ASSERT_GT(adt, 0);
    const qsizetype primo = adt + 7;
    const qsizetype fine = fabbrica.indexOf("\r\n", primo);

    struct Caso { const char* valore; EsitoCaricamento esito; };
    const Caso casi[] = {
        {"1,7976931348623157E308", EsitoCaricamento::FileDanneggiato}, // 15 digits would overflow
        {"1,79769313486231E308", EsitoCaricamento::Offline},
        {"-1E300", EsitoCaricamento::Offline},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.valore);
        QByteArray file = fabbrica;
        file.replace(primo, fine - primo, c.valore);
        root.write("SAMPLES/limite.par", file);
        boxes.boxes.clear();
        EXPECT_EQ(CaricaConfigurazione(root.path("SAMPLES/limite.par"), comm), c.esito);
        if (c.esito != EsitoCaricamento::Offline)
            continue;
        ASSERT_TRUE(SalvaFileConfigurazione(root.path("SAMPLES/copia.par")));
        EXPECT_EQ(CaricaConfigurazione(root.path("SAMPLES/copia.par"), comm), EsitoCaricamento::Offline);
        EXPECT_TRUE(boxes.boxes.empty());
    }
    ObjComm = nullptr;
}
