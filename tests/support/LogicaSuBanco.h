#pragma once
// The main window's timer logic against the simulated ECU on the link bench
// (tests/link/BancoLink.h), on the virtual clock.
//
// Header only: it needs the main window's logic, which the test programs link
// and the support library does not.

#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Firmware.h"
#include "mainwindow/LogicaPrincipale.h"

// Points the program at the bench's link and firmware file, and clears the
// checks, requests, countdowns and pending load, as at a fresh start.
inline void PreparaLogicaSuBanco(BancoLink& banco)
{
    ObjComm = &banco.comm;
    PathFirmwareDefault = banco.radice.path("BIN/6W4410_C.frh");
    FirmwareVerificato = RichiestaUscita = RichiestaOffline = ModoOffline = AggiornamentoForzato = false;
    for (bool* f : {&RichiestaScritturaBlk2, &RichiestaScritturaBlk3, &RichiestaScritturaBlk5,
                    &RichiestaCambioStatoEcu, &RichiestaCancPuntiBnz, &RichiestaCancPuntiGas, &RichiestaPuntiBnz,
                    &RichiestaPuntiGas})
        *f = false;
    RitardoScritturaBlk2 = RitardoScritturaBlk3 = RitardoScritturaBlk5 = 0;
    RitardoScritturaTabCorr = RitardoLetturaPunti = 0;
    RichiestaCommutazione = StatoProceduraBlocco2 = 0;
    ModoInjRichiesta = 0;
    FileConfigInAttesa.clear();
}

// The window's two timers on the bench: Timer1 (which steps the link pump)
// at every virtual millisecond, Timer2 at every 14th.
inline void AvviaTimerSuBanco(BancoLink& banco, LogicaPrincipale& logica)
{
    banco.pompa = false;
    banco.aOgniPasso = [&logica, passi = 0]() mutable {
        logica.TickTimer1();
        if (++passi % 14 == 0)
            logica.TickTimer2();
    };
}
