#pragma once
// The general settings of LNG/ConfigScale.ini: scale factors that turn the
// ECU's raw counts into engineering units, the Expert page passwords, the
// map acquisition bands and a few switches. Read once at start-up by
// LeggiConfigScale; the defaults below hold until then and whenever the file
// lacks a key.

#include <QList>
#include <QString>

#include <cstdint>

struct RigheConfigurazione;

// Scale factors (the file holds them x 1000).
extern double K_Time_Inj;      // ms per count of an injection time (0.008)
extern double K_Time_Pwm;      // ms per count of the injector-type timings (1.0)
extern double K_Lambda;        // V per count of the lambda signal (0.001); set by the lambda type
extern double K_Timer_Gen;     // ms per count of the timer fields of blocks 3 and 5 (0.025)
extern double K_VLevel_Sens;   // mV per count of the level sensor (4.883)
extern double K_Supply;        // V per count of the supply voltage (3360 / 100 / 1024)
extern double K_gm;            // engine-speed factor, 1.0 until block 3 gives FattoreGiri

// Expert page passwords: the value lines exactly as in the file. Never write
// them to a log or show them.
extern QString PassWord00;
extern QString PassWord01;

extern double SommaTempoInj;            // ms added to petrol injection times (0.6)
extern std::uint8_t AbilSommaTempoInj;  // 1: the addition is on; the main scheduler sets it from the firmware date
extern QString Control_petrol_firmware; // 12-digit firmware reference code
extern QString SL_4Cil;                 // ECU variant words by cylinder count
extern QString SL_6Cil;
extern QString SL_8Cil;

// rpm bands of the map acquisition, element k = band k (one band 2200..2700
// by default) and the selected band.
extern QList<std::int32_t> SoglieMappingMin;
extern QList<std::int32_t> SoglieMappingMax;
extern std::int32_t IndiceSogliaMapping;

extern bool CkbeV_02_VISIBILE;        // the main window shows the "EV 2" lamp
extern std::int32_t StepBadBit_us;    // µs per step of the injector sensitivity (96)

// Sets every setting above to its default, then reads the keys of
// LNG/ConfigScale.ini (plain or scrambled). A missing file keeps the defaults
// silently; a factor that is not a number keeps its default silently. A
// factor of 0 or below, a value that is not a whole number where one is
// needed, a bad mapping band or a key with no value line after it keeps the
// default (or the earlier value) and is reported in one error box at the end.
void LeggiConfigScale();
// The same on the file's lines (LeggiRigheConfigurazione or
// RigheConfigurazioneDaTesto).
void LeggiConfigScale(const RigheConfigurazione& file);

// Only the defaults (no file).
void ImpostaDefaultConfigScale();

// LNG/ConfigScale.ini, as every reader of it takes it: its lines when it is a
// regular file of at most MassimoFileConfigScale bytes (the scrambled form
// writes four digits a character) that holds at least one key line. A file
// that cannot be read, is empty or holds no key line at all is taken as a
// missing one (esiste false), its errore saying why.
inline constexpr qint64 MassimoFileConfigScale = 4 * 1024 * 1024;
QString PercorsoConfigScale();
RigheConfigurazione LeggiFileConfigScale();
// A reader's box for a ConfigScale.ini it could not take (file.esiste false):
// its label and text, with the file, why and what the program uses instead.
// The same failure is said once, whichever reader meets it first; a missing
// file is said only with seManca (the readers whose missing file is an
// error). True when the box was shown.
bool SegnalaConfigScale(const QString& etichetta, const QString& testo, const RigheConfigurazione& file,
                        bool seManca);
// The text of a reader's box about a value of ConfigScale.ini: the file named
// before the reader's own text.
QString TestoInConfigScale(const QString& testo);
