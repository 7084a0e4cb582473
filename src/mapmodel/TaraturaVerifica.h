#pragma once
// The end of an automatic calibration: the final check of the model line
// against its slope and offset limits and two limit curves of the correction
// table, and the calibration log "TaraCorr.txt".

#include "core/CorrectionTable.h"
#include "core/ModelLine.h"

#include <QString>
#include <QtGlobal>

// Limits of the final check, ms where a time.
struct LimitiTaratura {
    double AlfaMax = 1.25;
    double AlfaMin = 0.75;
    double OffsetMax = 5.0;
    double OffsetMin = 0.0;  // 0 switches the smallest-offset test off
    double Valore4 = 0.0;    // largest correction of the injector type
    double Valore5 = 0.0;    // smallest gas time of the injector type
    double TInjRifMin = 0.0; // the table is compared only above this petrol time
};

// Result codes of the check; only the first finding is reported.
enum EsitoVerifica : quint8 {
    EsitoEntroLimiti = 0,
    EsitoOffsetAlzato = 1,   // offset raised to its smallest value
    EsitoOffsetAbbassato = 2, // offset lowered to its largest value
    EsitoAlfaAlzato = 3,     // slope raised to its smallest value
    EsitoAlfaAbbassato = 4,  // slope lowered to its largest value
    EsitoSottoCurva = 5,     // a correction below the lower limit curve
    EsitoSopraCurva = 6,     // a correction above the upper limit curve
};

// The final check. Forces the line's offset or slope into its limits (codes
// 1 to 4, in that order of precedence; the comparisons in single precision),
// recomputes the line's points so they follow a clamped slope or offset,
// rebuilds the work table (a copy of tab) from the line and compares entries
// 0..183 above TInjRifMin with the limit curves, clamping the work table only
// (codes 5 and 6). *lineaCambiata tells whether the slope or the offset was
// changed, so that the caller arms the table write.
quint8 VerificaLimitiMod(const TabellaCorrezione& tab, TabellaCorrezione& lavoro, TipoLineaMod& linea,
                         const LimitiTaratura& limiti, bool* lineaCambiata = nullptr);

// The limit curves at table entry i (petrol time i x 0.128 ms).
double CurvaInferiore(int i, const LimitiTaratura& limiti);
double CurvaSuperiore(int i, const LimitiTaratura& limiti);

// One cycle record of the log, without its quotes: the label, then
// " TInjRef ", " TInjMed ", " TCorr ", " Offset ", " TempVap ", " PressVap "
// each followed by its value rounded to 4 decimals in the system number
// format ("0,104", "0", "-1,248").
QString RigaDatiTaratura(const QString& etichetta, double tInjRef, double tInjMed, double tCorr,
                         double offset, double tempVap, double pressVap);

// Appends one cycle record to "TaraCorr.txt" beside the program, quoted and
// ended by CR LF. A log that cannot be written is skipped with one line in
// the traffic log; false then.
bool ScriviDatiTaratura(const QString& etichetta, double tInjRef, double tInjMed, double tCorr,
                        double offset, double tempVap, double pressVap);
// The same on a given file.
bool ScriviDatiTaratura(const QString& percorso, const QString& riga);
