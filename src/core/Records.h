#pragma once
// The ECU's live data and its parameter blocks 2, 3 and 5.
//
// Every parameter block exists three times: the current copy (what the ECU
// reported last, or what a configuration file loaded), the to-write copy
// (one value per field a window wants to change, every other field holding
// its "no change" marker) and the saved copy (a snapshot of the current one).
// Arrays of eight are per cylinder / injector, element 0 = cylinder 1.

#include <array>
#include <cstdint>

// Live values, filled by DecodificaDatiRealTime.
struct DatiRealTime {
    std::array<double, 8> TempiInj1{};      // first group, ms (signed)
    std::array<double, 8> TempiInjBnz{};    // petrol injection time, ms
    std::array<double, 8> TempiInj3{};      // third group; the live decoder leaves it alone
    std::array<double, 8> TempiInjGasAgg{}; // gas time added, ms (signed)
    int32_t Giri = 0;                       // engine speed, rpm
    double PressVap = 0.0;                  // vaporiser pressure, raw counts
    double Vacuum = 0.0;                    // manifold vacuum, raw counts
    double Lambda = 0.0;                    // lambda probe voltage, V
    uint8_t Key = 0;
    uint8_t EV1 = 0;
    uint8_t EV2 = 0;
    double LivelloSens = 0.0;               // level sensor reading, counts
    int16_t TempVap = 0;                    // deg C
    int16_t TempGas = 0;                    // deg C
    double Supply = 0.0;                    // V
    double LivelloGas = 0.0;                // gas level status word
    double TimeMs = 0.0;                    // time of the decode, ms

    bool operator==(const DatiRealTime&) const = default;
};

// Block 2: fuel, ECU mode, work counters, flags.
struct BloccoParametri2 {
    uint8_t RichiestaAlim = 0;   // requested fuel: 0 petrol, 3 gas
    uint8_t StatoAlim = 0;       // fuel in use: 0 petrol, 3 gas
    uint8_t StatoEcu = 0;        // 0 RUN, 1 SLV
    double MinutiLavoro1 = 0.0;  // work-time counter 1, minutes
    double MinutiLavoro2 = 0.0;  // work-time counter 2, minutes
    uint8_t AbilCompRpm = 0;     // rpm compensation on (1) / off (0)
    uint8_t AbilAcqVacum = 0;    // automatic map acquisition on (1) / off (0)
    uint8_t CutOff = 0;          // 1 = gas cut-off active

    bool operator==(const BloccoParametri2&) const = default;
};

// Whole hours of a work-time counter in minutes: rounded to whole minutes
// (halves to even), then divided by 60 with the remainder dropped. An erased
// counter (all ones, or the -1 on its way to the ECU) counts no hours.
long OreLavoro(double minuti);

// Block 3: installation settings.
struct BloccoParametri3 {
    int16_t Bobine = 0;          // ignition coils, 1..8
    int16_t Cilindri = 0;        // cylinders, 1..8
    double SwtchTemp = 0.0;      // switch-over temperature, deg C
    double SwtchRpm = 0.0;       // switch-over engine speed, rpm (0 = none)
    uint8_t TpyInj = 0;          // injector type id
    uint8_t TypFuel = 0;         // 0 LPG, 1 CNG
    double InjTempo1 = 0.0;
    double InjTempo2 = 0.0;
    double InjTempo3 = 0.0;
    std::array<uint8_t, 8> ModoInj{};     // ModoIniettore per injector
    std::array<double, 8> OffsetGasInj{}; // gas time offset per injector, ms (signed)
    uint8_t TpyGLS = 0;          // level sensor type id
    uint8_t ByteRiservato = 0;   // no known use; written back unchanged
    std::array<int16_t, 7> SoglieLivello{}; // 0..5 level thresholds; 6 volumetric compensation on/off
    double PressVolRef = 0.0;    // mbar
    double SwtchDelay = 0.0;     // scaled by K_Timer_Gen
    double TempVolRef = 0.0;     // deg C
    double SwtchForce = 0.0;     // scaled by K_Timer_Gen
    int16_t LambdaType = 0;      // lambda probe type id
    double SwtchBar = 0.0;       // end-of-gas pressure
    double SwtchDelayPress = 0.0; // scaled by K_Timer_Gen
    int16_t SafetyCar = 0;
    int16_t EmptyGas = 0;
    uint8_t MaxPower = 0;
    double MaxPowerSoh = 0.0;    // rpm
    uint8_t TypSensTemp = 0;     // 0 "10 Kohm", 1 "4.7 Kohm"
    uint8_t TypSensMap = 0;      // 0 "5 bar", 1 "1 bar", 2 "Abs 4 bar"
    uint8_t BadBit = 0;          // injector sensitivity code

    bool operator==(const BloccoParametri3&) const = default;
};

// Block 5: expert options, switch-over sequence, map acquisition window,
// minimum power.
struct BloccoParametri5 {
    uint8_t notOsservaRpm = 0;
    uint8_t versoComm = 0;
    uint8_t SingleChComm = 0;
    double soh_Tfra_Comm = 0.0;      // ms
    double Soh_Ton_Comm = 0.0;       // ms
    double DefTimeSovra = 0.0;       // scaled by K_Timer_Gen (signed)
    double ValuePreInj = 0.0;        // ms
    double TemperUnderPreInj = 0.0;  // deg C (signed)
    uint8_t SwtchSeq = 0;            // units of 25 ms
    int32_t GiriMappaturaMax = 0;    // rpm
    int32_t GiriMappaturaMin = 0;    // rpm
    uint8_t MinRpmAbil = 0;
    int32_t RpmHight = 0;            // rpm
    int32_t RpmLow = 0;              // rpm

    bool operator==(const BloccoParametri5&) const = default;
};

// Values of ModoInj(i).
enum ModoIniettore : uint8_t {
    ModoInjBenzina = 0,    // injector not on gas
    ModoInjTransizione1 = 1,
    ModoInjTransizione2 = 2,
    ModoInjGas = 3,        // the normal gas mode
    ModoInjGasAlt = 4,     // offered only while running on gas
};

// "No change" markers of the to-write copies.
inline constexpr uint8_t NessunaModificaByte = 255;          // Byte fields
inline constexpr int16_t NessunaModificaInteger = -1;        // Integer fields
inline constexpr int32_t NessunaModificaLong = -1;           // Long fields
inline constexpr double NessunaModificaDouble = -1.0;        // unsigned Double fields
inline constexpr double NessunaModificaSegnato = 99999999.0; // signed Double fields
inline constexpr double NessunaModificaContatore = 0.0;      // block-2 work counters

// Globals, alive for the whole run.
extern DatiRealTime DatiRT;
extern BloccoParametri2 Blk2, Blk2DaScrivere, Blk2Salvato;
extern BloccoParametri3 Blk3, Blk3DaScrivere, Blk3Salvato;
extern BloccoParametri5 Blk5, Blk5DaScrivere, Blk5Salvato;
// True when the last block-3 decode changed a field of Blk3.
extern bool Blocco3Cambiato;

// Puts every field of a to-write record to its marker.
void AzzeraDaScrivere(BloccoParametri2& r);
void AzzeraDaScrivere(BloccoParametri3& r);
void AzzeraDaScrivere(BloccoParametri5& r);
// A record with every field at its marker.
BloccoParametri2 DaScrivereVuoto2();
BloccoParametri3 DaScrivereVuoto3();
BloccoParametri5 DaScrivereVuoto5();

// Puts Blk2DaScrivere, Blk3DaScrivere and Blk5DaScrivere to their markers.
void AzzeraRichiesteScrittura();

// True when any field of a differs from the same field of b (exact values).
bool ConfrontaBlocco3(const BloccoParametri3& a, const BloccoParametri3& b);
