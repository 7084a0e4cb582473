#pragma once
// The configuration page's rules, apart from its widgets: the items of its
// lists (from LNG/ConfigScale.ini, the type tables and a few built-in lists),
// the switch-over delay list for a temperature, the rpm bands of the Map page
// and which item of each list shows the current block 3 and block 5. The page
// only puts these into its boxes.
//
// Numbers in item texts are written and read in the system number format
// (NumeroSistema.h).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct BloccoParametri3;
struct BloccoParametri5;
struct RigheConfigurazione;

// Texts from which the switch-over delay list is built: the temperature
// threshold, the list up to it and the list above it ("|"-separated).
extern QString SogliaRitardoTempComm;
extern QString ListaRitardoTempComm;
extern QString ListaRitardoTempComm2;

// The items of the page's lists, one member per box.
struct ListeConfigurazione {
    QStringList SwtchRpm;
    QStringList SwtchTemp;
    QStringList SwtchBar;
    QStringList SwtchDelayPress;
    QStringList EmptyGas;
    QStringList SwtchCilindri;
    QStringList SwtchBobine;
    QStringList SwtchForce;
    QStringList SwtchLambdaType;
    QStringList TpyInj;
    QStringList TpyGLS;
    QStringList SwtchSeq;
};

// Reads the lists from the file's lines and the type tables, and the texts of
// the switch-over delay list (SogliaRitardoTempComm, ListaRitardoTempComm,
// ListaRitardoTempComm2). A key missing from the file gives the built-in list
// or text; a missing file leaves the file's lists empty and the texts as they
// were; a missing file or a bad item (the list ends before it) is reported in
// one error box.
ListeConfigurazione LeggiListeConfigurazione(const RigheConfigurazione& file);

// The cylinder (and coil) counts offered.
QStringList VociCilindri();

// An item read back as a number.
std::optional<double> NumeroVoce(const QString& testo);

// Index of the first item whose value is at least x (allowing for the
// last-digit error of a value that went through a scale factor); -1 when
// none.
int PrimaVoceAlmeno(const QStringList& voci, double x);

// A list and its chosen item (-1: none).
struct VociScelte {
    QStringList voci;
    int scelta = -1;
};

// The switch-over delay list for the chosen temperature item (up to the
// threshold the first list, above it the second) and the item of the delay:
// the first that is not a number or not below it, else the last.
VociScelte VociRitardo(const QString& temperatura, double ritardo);

// The rpm bands of the map acquisition ("min - max") and the band of the
// acquisition's lower limit (the last whose minimum it reaches; -1: none).
VociScelte BandeRpm(std::int32_t giriMin);
// Its band alone (no item texts made).
int IndiceBandaRpm(std::int32_t giriMin);
// The band the list shows for the ECU's block 5 (b5) and its to-write copy:
// a band picked and still on its way to the ECU, else the ECU's band as
// BandeRpm finds it (-1: none).
int BandaMostrata(const BloccoParametri5& b5, const BloccoParametri5& daScrivere);

// The item of each list that shows the current blocks. nullopt: the list
// keeps its choice; -1: no item.
struct ScelteConfigurazione {
    std::optional<int> SwtchTemp;
    std::optional<int> SwtchRpm;
    int SwtchCilindri = -1;
    int SwtchBobine = -1;
    int TpyInj = -1;
    std::optional<int> TpyGLS;
    std::optional<int> SwtchLambdaType;
    std::optional<double> KLambda; // the chosen lambda type's factor
    std::optional<int> SwtchBar;
    std::optional<int> SwtchDelayPress;
    std::optional<int> SwtchForce;
    int EmptyGas = 0;
    int SwtchSeq = -1;
};
ScelteConfigurazione ScelteDaBlocchi(const ListeConfigurazione& liste, const BloccoParametri3& b3,
                                     const BloccoParametri5& b5);
