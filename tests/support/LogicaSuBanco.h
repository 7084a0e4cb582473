#pragma once
// The main window's timer logic against the simulated ECU on the link bench
// (tests/link/BancoLink.h), on the virtual clock.
//
// Header only: it needs the main window's logic, which the test programs link
// and the support library does not.

#include "core/InjectorModes.h"
#include "core/Requests.h"
#include "core/StatoProgramma.h"
#include "link/BancoLink.h"
#include "link/Firmware.h"
#include "mainwindow/CaricamentoMain.h"
#include "mainwindow/LogicaPrincipale.h"
#include "mapmodel/EditorModello.h"
#include "requests/Scheduler.h"

#include <functional>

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

// A program just started on the bench: its checks, requests and records as
// at a fresh start, the factory model line, the scheduler's start state and
// both timers running.
inline void AvviaLogicaSuBanco(BancoLink& banco, LogicaPrincipale& logica)
{
    PreparaLogicaSuBanco(banco);
    AzzeraRichiesteScrittura();
    ImpostaDefaultRecord();
    DisponiMatriceModDefault(LineaMod);
    logica.StatoIniziale();
    AvviaTimerSuBanco(banco, logica);
}

// The main scheduler's share of the work behind the service windows, one
// 14 ms tick at a time on the bench: requests every 2 ticks, the block-3
// countdown every 5, a pending injector-mode request every 24; until the
// condition holds. True when it held within the ticks given.
inline bool ServiSchedulerSuBanco(BancoLink& banco, const std::function<bool()>& fine, int tickMassimi = 4000)
{
    for (int t = 0; t < tickMassimi; ++t) {
        if (fine())
            return true;
        if (t % 2 == 0)
            GestioneRichiesteEcu(banco.comm);
        if (t % 5 == 0)
            ContaRitardoBlocco(RitardoScritturaBlk3, RichiestaLetturaBlk3, RichiestaScritturaBlk3);
        if (t % 24 == 0 && ModoInjRichiesta != 0)
            GestioneModoIniettori();
        banco.corri(14'000);
    }
    return fine();
}
