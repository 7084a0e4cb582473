#pragma once
// The kinds of gas level sensor, injector and lambda sensor an installer can
// choose, read from the sections of LNG/ConfigScale.ini. A chosen type is
// stored in block 3 by its Id; the lookups find its row.

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

struct RigheConfigurazione;

struct LevelGasType {
    QString Nome;                        // name shown in the sensor list
    std::array<std::int16_t, 6> Soglie{}; // default level thresholds, sensor counts
    QString Misura;                      // unit caption
    std::int16_t Id = 0;                 // id stored in block 3 (TpyGLS)
    double VoltFondoScala = 0.0;         // full-scale voltage
    std::uint8_t Invertito = 0;          // non-zero: the reading runs the other way
};

struct TipoInj {
    QString Nome;
    std::int16_t Id = 0;   // id stored in block 3 (TpyInj)
    double Tempo1 = 0.0;   // ms
    double Tempo2 = 0.0;   // ms
    double Tempo3 = 0.0;   // ms
    double Valore4 = 0.0;
    double Valore5 = 0.0;
    QString Ricetta;       // model recipe, ";"-separated tokens
};

struct TipoLambda {
    QString Nome;
    std::int16_t Id = 0;            // id stored in block 3 (LambdaType)
    double KLambda = 0.001;         // V per count; becomes K_Lambda when chosen
    std::array<float, 11> Valori{}; // voltages from the range's start to its end
};

// Level sensors, indexed by section number ("[GasLevel_NN]").
extern QList<LevelGasType> TabLevelGasType;
// Injectors, in file order.
extern QList<TipoInj> TabTipoInj;
// Lambda sensors, indexed by section number; row 0 is the "no sensor" row.
extern QList<TipoLambda> TabTipoLambda;

// The level table as the main window presets it before reading: one row whose
// thresholds are 0, 204, 409, 618, 823, 1023.
void ImpostaTabLevelGasTypeIniziale();

// Readers. A missing file leaves the tables as they are (the lambda table with
// its "no sensor" row). A damaged section is read as far as it goes, the
// fields that fail keep what they held, and one error box (the first fault)
// is shown at the end of the run.
void IniziaLevelGasType();
void IniziaTipoInj();
// The same three on the file's lines (LeggiRigheConfigurazione or
// RigheConfigurazioneDaTesto); the forms without them read the file.
void IniziaLevelGasType(const RigheConfigurazione& file);
void IniziaTipoInj(const RigheConfigurazione& file);
void IniziaTipoLambda(const RigheConfigurazione& file, const QString& nomeNessunaSonda);
// nomeNessunaSonda: the current language's text for "none" (MsgOpzione0),
// the name of row 0 when the file has a section numbered 00.
void IniziaTipoLambda(const QString& nomeNessunaSonda);

// The lowest row whose Id equals id; -1 when there is none.
int IndiceLevelGasType(int id);
int IndiceTipoLambda(int id);

// The row at an index, or nullptr when the index is outside the table.
const LevelGasType* RigaLevelGasType(int indice);
const TipoInj* RigaTipoInj(int indice);
const TipoLambda* RigaTipoLambda(int indice);
