#pragma once
// The real main window in this process, in a private copy of the
// installation tree, against the simulated ECU on a pseudo-terminal: the test
// starts the ECU on "BIN/COM1" and the window (Main), or has avvia() do both;
// every other port, COM2 to COM9, is a dangling link, which counts as
// missing. The end of each test stops the window's timers, deletes it, closes
// the traffic log and stops the ECU.
//
// Header only: it needs the simulated ECU and the main window, which the test
// programs link and the support library does not.

#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "ecusim/EcuSimPty.h"
#include "link/TrafficLog.h"
#include "mainwindow/FrmZB316.h"
#include "requests/Startup.h"
#include "support/GuiApp.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

class FinestraEcuPty : public ::testing::Test {
protected:
    TempRoot radice;
    RecordingMessages caselle;
    EcuSimPty ecu;

    void SetUp() override
    {
        guiApp();
        for (int n = 2; n <= 9; ++n)
            QFile::link(radice.path("nessuna/porta"), radice.path(QStringLiteral("BIN/COM%1").arg(n)));
        RichiestaUscita = RichiestaOffline = ModoOffline = false;
    }
    // Starts the simulated ECU (configured by prepara, under its lock) and
    // the main window, and waits until the ECU was accepted and polled.
    void avvia(const std::function<void(EcuSim&)>& prepara = {})
    {
        ASSERT_NO_FATAL_FAILURE(avviaEcu(prepara));
        ASSERT_NO_FATAL_FAILURE(avviaFinestra());
        ASSERT_TRUE(AttendiEventi([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30000))
            << QString::fromLatin1(radice.read("BIN/RxTx.TXT").right(3000)).toStdString();
    }
    // The two halves of avvia, for a test that does something in between:
    // the simulated ECU behind COM1, then the main window, which starts
    // connecting.
    void avviaEcu(const std::function<void(EcuSim&)>& prepara = {})
    {
        ecu.conSim([&](EcuSim& sim) {
            sim.baud = 38400;
            sim.caricaFirmware(radice.path("BIN/6W4410_C.frh"));
            if (prepara)
                prepara(sim);
            return 0;
        });
        ASSERT_TRUE(ecu.avvia(radice.path("BIN/COM1")));
    }
    void avviaFinestra()
    {
        InstallaAvvioFinestraPrincipale();
        Main(radice.path("BIN"));
        ASSERT_NE(FinestraPrincipale, nullptr);
    }
    // The link settings that fix the port to COM1 (no search).
    void fissaCom1()
    {
        radice.write("BIN/SetCom.ini", "[SetPort]\r\n38400,N,8,1\r\n[ComPort]\r\n1\r\n[UsbCom]\r\n0\r\n");
    }
    void TearDown() override
    {
        if (FinestraPrincipale) {
            FinestraPrincipale->Timer1->stop();
            FinestraPrincipale->Timer2->stop();
            delete FinestraPrincipale;
        }
        ChiudiLogRxTx();
        ecu.ferma();
    }
};
