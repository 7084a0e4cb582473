#pragma once
// Injector-mode requests: an injector is put on gas, moved between the two gas
// modes, or taken off gas one ModoInj step per block-3 write, while watching
// what the ECU reports back. Windows post the request (ModoInjRichiesta,
// InjRichiesto, ModoInjTarget in core/Requests.h); the main scheduler calls
// GestioneModoIniettori while one is pending.

// Advances the pending injector-mode request by one step: writes the next
// code into Blk3DaScrivere.ModoInj and arms the block-3 write, or finishes
// the request. Finally arms the block-3 write whenever the to-write cylinder
// count differs from the current one.
void GestioneModoIniettori();
