/*
 * Defines the live-data record, the three copies of each parameter block and the block-3 change
 * flag, along with helpers that reset to-write copies. A reset puts each field to the "no change"
 * marker of its type, so a fresh to-write copy asks for nothing. OreLavoro turns a work counter in
 * minutes into whole hours.
 */
#include "core/Records.h"

#include <cmath>

DatiRealTime DatiRT;
BloccoParametri2 Blk2, Blk2DaScrivere, Blk2Salvato;
BloccoParametri3 Blk3, Blk3DaScrivere, Blk3Salvato;
BloccoParametri5 Blk5, Blk5DaScrivere, Blk5Salvato;
bool Blocco3Cambiato = false;

void AzzeraDaScrivere(BloccoParametri2& r)
{
    // The block-2 counters use 0.0 as their marker, the same as a default-constructed record, so
    // only the byte fields differ from a fresh BloccoParametri2.
    r.StatoAlim = NessunaModificaByte;
    r.RichiestaAlim = NessunaModificaByte;
    r.StatoEcu = NessunaModificaByte;
    r.MinutiLavoro1 = NessunaModificaContatore;
    r.MinutiLavoro2 = NessunaModificaContatore;
    r.AbilAcqVacum = NessunaModificaByte;
    r.AbilCompRpm = NessunaModificaByte;
    r.CutOff = NessunaModificaByte;
}

void AzzeraDaScrivere(BloccoParametri3& r)
{
    r.Bobine = NessunaModificaInteger;
    r.Cilindri = NessunaModificaInteger;
    r.SwtchTemp = NessunaModificaDouble;
    r.SwtchRpm = NessunaModificaDouble;
    r.TpyInj = NessunaModificaByte;
    r.TypFuel = NessunaModificaByte;
    r.InjTempo1 = NessunaModificaDouble;
    r.InjTempo2 = NessunaModificaDouble;
    r.InjTempo3 = NessunaModificaDouble;
    // The per-injector arrays are filled over every slot: offsets take 99999999, modes take 255,
    // and all seven thresholds take -1.
    r.OffsetGasInj.fill(NessunaModificaSegnato);
    r.ModoInj.fill(NessunaModificaByte);
    r.TpyGLS = NessunaModificaByte;
    r.ByteRiservato = NessunaModificaByte;
    r.SoglieLivello.fill(NessunaModificaInteger);
    r.PressVolRef = NessunaModificaDouble;
    r.SwtchDelay = NessunaModificaDouble;
    r.TempVolRef = NessunaModificaDouble;
    r.SwtchForce = NessunaModificaDouble;
    r.LambdaType = NessunaModificaInteger;
    r.SwtchBar = NessunaModificaDouble;
    r.SwtchDelayPress = NessunaModificaDouble;
    r.SafetyCar = NessunaModificaInteger;
    r.EmptyGas = NessunaModificaInteger;
    r.MaxPower = NessunaModificaByte;
    r.MaxPowerSoh = NessunaModificaDouble;
    r.TypSensTemp = NessunaModificaByte;
    r.TypSensMap = NessunaModificaByte;
    r.BadBit = NessunaModificaByte;
}

void AzzeraDaScrivere(BloccoParametri5& r)
{
    r.notOsservaRpm = NessunaModificaByte;
    r.versoComm = NessunaModificaByte;
    r.SingleChComm = NessunaModificaByte;
    r.soh_Tfra_Comm = NessunaModificaDouble;
    r.Soh_Ton_Comm = NessunaModificaDouble;
    r.DefTimeSovra = NessunaModificaDouble;
    r.ValuePreInj = NessunaModificaDouble;
    r.TemperUnderPreInj = NessunaModificaSegnato;
    r.SwtchSeq = NessunaModificaByte;
    r.GiriMappaturaMax = NessunaModificaLong;
    r.GiriMappaturaMin = NessunaModificaLong;
    r.MinRpmAbil = NessunaModificaByte;
    r.RpmHight = NessunaModificaLong;
    r.RpmLow = NessunaModificaLong;
}

BloccoParametri2 DaScrivereVuoto2()
{
    // Default construction gives zeros, and the reset then puts the markers. The result therefore
    // equals a to-write copy after AzzeraDaScrivere.
    BloccoParametri2 r;
    AzzeraDaScrivere(r);
    return r;
}

BloccoParametri3 DaScrivereVuoto3()
{
    BloccoParametri3 r;
    AzzeraDaScrivere(r);
    return r;
}

BloccoParametri5 DaScrivereVuoto5()
{
    BloccoParametri5 r;
    AzzeraDaScrivere(r);
    return r;
}

void AzzeraRichiesteScrittura()
{
    AzzeraDaScrivere(Blk2DaScrivere);
    AzzeraDaScrivere(Blk3DaScrivere);
    AzzeraDaScrivere(Blk5DaScrivere);
}

bool ConfrontaBlocco3(const BloccoParametri3& a, const BloccoParametri3& b)
{
    // Uses the defaulted member-wise ==, so doubles are compared exactly: 0.1 and 0.1000000001
    // count as different.
    return !(a == b);
}

// A NaN also fails the first range test, because every comparison with it is false, so it counts
// no hours.
long OreLavoro(double minuti)
{
    // The counters come from 32-bit words; anything else counts no hours.
    if (!(std::fabs(minuti) < 4294967296.0))
        return 0;
    // An erased counter reads all ones (the -1 the erase writes) and counts
    // on from there; a word with its top bit set is no count of minutes.
    if (minuti < 0 || minuti >= 2147483648.0)
        return 0;
    // In the default rounding mode, halves go to even: 150.5 minutes becomes 150, and 150 / 60
    // gives 2 hours. A value of 179 also gives 2.
    return long(std::nearbyint(minuti)) / 60;
}
