#pragma once
// Request flags and countdowns: the way windows ask for ECU traffic.
//
// Windows never talk to the ECU for ordinary edits. They raise a request flag,
// or arm a countdown that raises flags when it expires, and the request
// scheduler (GestioneRichiesteEcu, requests/Scheduler.h) turns the flags into
// ECU requests, one per run, in a fixed priority. A flag is cleared only by a
// successful send.
//
// Flags are plain bools (raised = true). Countdowns are doubles, 0 = idle.

#include <QString>

// ---- Request flags, in the scheduler's priority order ----------------------
extern bool RichiestaScritturaBlk3;       // write block 3 (CMD_WRT_MEM3)
extern bool RichiestaScritturaBlk5;       // write block 5 (CMD_WRT_MEM5)
extern bool RichiestaScritturaBlk2;       // write block 2 (CMD_WRT_MEM2)
extern bool RichiestaCambioStatoEcu;      // switch the ECU between RUN and SLAVE
extern bool RichiestaLetturaTabCorr;      // read the correction table
extern bool RichiestaLetturaBlk3;         // read block 3 (CMD_READ_MEM3)
extern bool RichiestaLetturaDatiCollaudo; // read the test data (CMD_READ_DCOL_FL)
extern bool RichiestaLetturaBlk5;         // read block 5 (CMD_READ_MEM5)
extern bool RichiestaLetturaBlk2;         // read block 2 (CMD_READ_MEM2)
extern bool RichiestaLetturaBlk1;         // read the live data (CMD_READ_MEM1)
extern bool RichiestaPuntiBnz;            // read the petrol sampled points
extern bool RichiestaPuntiGas;            // read the gas sampled points
extern bool RichiestaCancPuntiBnz;        // clear the petrol sampled points
extern bool RichiestaCancPuntiGas;        // clear the gas sampled points

// ---- Countdowns of pending work (0 = idle) ---------------------------------
extern double RitardoScritturaBlk2;    // armed with 1.0; expiry raises block-2 read and write
extern double RitardoScritturaBlk3;    // armed with 1.0 (4.0 after a scroll bar)
extern double RitardoScritturaBlk5;    // armed with 1.0; counted only for firmware > 132
extern double RitardoScritturaTabCorr; // armed with 2.0; 10.0 to retry a failed table write
extern double RitardoLetturaPunti;     // armed with 1.0; 4.0 to repeat

// ---- Other scheduler state --------------------------------------------------
// 1 = the user asked to swap the requested fuel; ScriviELeggiBlocco2 takes it back to 0.
extern quint8 RichiestaCommutazione;
// State of ProceduraBlocco2: 0 idle, 2 the procedure put the ECU in SLAVE itself,
// 3 the ECU was already in SLAVE.
extern quint8 StatoProceduraBlocco2;

// The six countdown slots of the main scheduler timer.
extern double ContatoreTimer2[6];

// Set after each (re)connection: the scheduler reads all blocks again, then
// completes the connection once (and clears both).
extern bool LetturaIniziale;
extern bool ConnessioneInCorso;

// Path of a configuration file queued for loading; empty when none is queued.
extern QString FileConfigInAttesa;

// ---- Injector-mode request (served by GestioneModoIniettori) ---------------
// 0 no request; 1 one injector (InjRichiesto = its index 0..7);
// 2 the injectors 0 .. InjRichiesto - 1 (InjRichiesto = a count 1..8).
extern quint8 ModoInjRichiesta;
extern quint8 InjRichiesto;
// Target mode 0, 3 or 4; -1 when no request is pending.
extern int ModoInjTarget;

