#pragma once
// The real main window on the link bench (tests/link/BancoLink.h): its timer
// logic stepped on the virtual clock (the link pump at every virtual
// millisecond, the main scheduler at every 14th, the window's own events
// after it), the simulated ECU of one car behind COM1, and beside it another
// car's ECU that holds the same blocks and table and tells another serial,
// for the cable to be moved to. The window's own timers stay stopped.
//
// Header only: it needs the main window, which the test programs link and the
// support library does not.

#include "core/BlocchiEcuConosciuti.h"
#include "core/Calibration.h"
#include "core/EcuDelleScritture.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Frames.h"
#include "mainwindow/FrmZB316.h"
#include "support/GuiApp.h"
#include "support/LogicaSuBanco.h"
#include "util/GlobFunct.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

class FinestraSuBanco : public ::testing::Test {
protected:
    BancoLink banco;
    EcuSim& a = banco.ecu; // the car the program starts on
    EcuSim b;              // another car: the same contents, another serial
    std::unique_ptr<FrmZB316> w;
    // The main scheduler's tick held back (an edit made between two of its
    // ticks); the link pump and the window's events go on.
    bool schedulerFermo = false;
    // The program starts with the cable pulled (set before SetUp).
    bool senzaEcuAllAvvio = false;

    void SetUp() override
    {
        guiApp();
        // The program's start, in the bench's tree and on its link.
        SeparatoreDecimale = QStringLiteral(",");
        LeggiConfigScale();
        LeggiParametriTaratura();
        banco.radice.caricaDizionario();
        Blk3.Cilindri = 4;
        PreparaLogicaSuBanco(banco);
        if (senzaEcuAllAvvio)
            banco.suCom.erase(1);
        AzzeraRichiesteScrittura();
        ModificheScartate = 0;
        PrendiCampiScartati();
        PrendiConfigurazioneScartata();
        w = std::make_unique<FrmZB316>();
        w->Form_Load();
        w->Timer1->stop();
        w->Timer2->stop();
        w->show();
        banco.pompa = false;
        banco.aOgniPasso = [this, passi = 0]() mutable {
            w->logica.TickTimer1();
            if (++passi % 14 == 0) {
                if (!schedulerFermo)
                    w->logica.TickTimer2();
                QCoreApplication::processEvents();
            }
        };
        ASSERT_TRUE(senzaEcuAllAvvio || connessa());
        // What the program sets up in a car at its first connection is in
        // it; the other car holds the same.
        banco.corri(2'000'000);
        b.caricaFirmware(QStringLiteral(VT_DATA_DIR "/BIN/6W4410_C.frh"));
        b.blocco2 = a.blocco2;
        b.blocco3 = a.blocco3;
        b.blocco5 = a.blocco5;
        b.tabellaCorrezione = a.tabellaCorrezione;
        b.datiCollaudo = a.datiCollaudo;
        b.impostaMatricola("0000654321");
        ASSERT_NE(b.datiCollaudo, a.datiCollaudo);
    }
    void TearDown() override
    {
        banco.aOgniPasso = nullptr;
        banco.caselle.allaComparsa = nullptr;
        w.reset();
        ObjComm = nullptr;
        FirmwareVerificato = RichiestaUscita = EcuTenutaInSlave = false;
        FileConfigInAttesa.clear();
        AzzeraRichiesteScrittura();
        RitardoScritturaBlk2 = RitardoScritturaBlk3 = RitardoScritturaBlk5 = RitardoScritturaTabCorr = 0;
        RichiestaScritturaBlk2 = RichiestaScritturaBlk3 = RichiestaScritturaBlk5 = RichiestaCambioStatoEcu = false;
        ModoInjRichiesta = 0;
        ModoInjTarget = -1;
        ModificheScartate = 0;
    }

    // The connection's first reads are over and the scheduler runs.
    bool connessa(double us = 30'000'000)
    {
        return banco.finoA(
            [this] { return FirmwareVerificato && !EcuDaDecidere && !LetturaIniziale && !w->logica.Timer2Occupato; },
            us);
    }
    // The cable moved into ecu (nullptr: pulled); the line breaks.
    void sposta(EcuSim* ecu)
    {
        schedulerFermo = false;
        if (ecu)
            banco.suCom[1] = ecu;
        else
            banco.suCom.erase(1);
        banco.comm.ComState = ComChiuso;
        banco.finoA([] { return LetturaIniziale && EcuDaDecidere; }, 1'000'000);
    }
    // The texts of the boxes shown so far, joined.
    QString caselle() const
    {
        QString t;
        for (const auto& box : banco.caselle.boxes)
            t += box.text + QLatin1Char('\n');
        return t;
    }
    // The text of the last box shown so far that holds parte; "" when none.
    QString casellaCon(const QString& parte) const
    {
        QString t;
        for (const auto& box : banco.caselle.boxes)
            if (box.text.contains(parte))
                t = box.text;
        return t;
    }
};

// Everything a write reaches an ECU with.
inline int Scritture(EcuSim& e)
{
    int n = 0;
    for (uint8_t c : {CMD_WRT_MEM2, CMD_WRT_MEM3, CMD_WRT_MEM5, CMD_WRT_TBL_COR, CMD_SET_ECU_SLAVE, CMD_SET_ECU_RUN,
                      CMD_CANC_SMPL_BNZ, CMD_CANC_SMPL_GAS, CMD_SAVE_FLASH})
        n += e.richieste(c);
    return n;
}
