#pragma once
// Pictures of the program as a user sees it: the real main window, in this
// process, in a private copy of the installation tree, connected to the
// simulated ECU on a pseudo-terminal (COM1). scripts/screens.sh runs every
// test program named e2e_schermate_* with VT_SCREENS_DIR set; each test
// brings the window it shows into the state wanted and saves it with
// salva("name"), which writes VT_SCREENS_DIR/name.png. ctest does not list
// them; run without VT_SCREENS_DIR, they skip themselves.
//
// Header only: it needs the simulated ECU and the main window, which the test
// programs link and the support library does not.

#include "core/StatoProgramma.h"
#include "requests/Startup.h"
#include "support/FinestraEcuPty.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

// Runs the event loop until the condition holds or maxMs has passed.
inline bool AttendiSchermata(const std::function<bool()>& cond, int maxMs) { return AttendiEventi(cond, maxMs); }

inline QString CartellaSchermate() { return qEnvironmentVariable("VT_SCREENS_DIR"); }

class Schermate : public FinestraEcuPty {
protected:
    void SetUp() override
    {
        if (CartellaSchermate().isEmpty())
            GTEST_SKIP() << "pictures only with VT_SCREENS_DIR (scripts/screens.sh)";
        FinestraEcuPty::SetUp();
        QDir().mkpath(CartellaSchermate());
    }

    // Starts the simulated ECU (configured by prepara, under its lock) and
    // the main window, and waits until the ECU was accepted and polled.
    void avvia(const std::function<void(EcuSim&)>& prepara = {})
    {
        ecu.conSim([&](EcuSim& sim) {
            sim.baud = 38400;
            sim.caricaFirmware(radice.path("BIN/6W4410_C.frh"));
            if (prepara)
                prepara(sim);
            return 0;
        });
        ASSERT_TRUE(ecu.avvia(radice.path("BIN/COM1")));
        InstallaAvvioFinestraPrincipale();
        Main(radice.path("BIN"));
        ASSERT_NE(FinestraPrincipale, nullptr);
        ASSERT_TRUE(AttendiSchermata([] { return FirmwareVerificato && !ConnessioneInCorso; }, 30000))
            << QString::fromLatin1(radice.read("BIN/RxTx.TXT").right(3000)).toStdString();
        FinestraPrincipale->resize(1024, 740);
        LasciaGirare(1500);
    }

    // Saves the window as VT_SCREENS_DIR/nome.png.
    static void salva(QWidget* finestra, const QString& nome)
    {
        ASSERT_NE(finestra, nullptr);
        QApplication::processEvents();
        const QString file = QDir(CartellaSchermate()).filePath(nome + QStringLiteral(".png"));
        ASSERT_TRUE(finestra->grab().save(file)) << file.toStdString();
    }
};
