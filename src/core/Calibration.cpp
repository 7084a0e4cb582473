/*
 * Loads the 33 calibration parameters from the calibration section of the scale configuration file
 * into ParametriTaratura, converting each value to its working unit. Missing, non-numeric or
 * out-of-range values keep their defaults and are listed in one error. The CalcolaTaratura
 * functions read those parameters by index: the first three give a band-test correction rounded to
 * whole 0.104 steps. CalcolaTaratura4 fits a line through two points, clamps it and stores its
 * slope and offset.
 */
#include "core/Calibration.h"

#include "core/ScaleSettings.h"
#include "util/GlobFunct.h"
#include "util/LineFiles.h"
#include "util/Numeri.h"
#include "util/Paths.h"

#include <QStringList>
#include <QVarLengthArray>

#include <cmath>
#include <limits>

// Indexed 1..33 by parameter number; index 0 is held at 0.
TipoParametriTaratura ParametriTaratura = ParametriTaraturaDefault();
// Only raised here, never zeroed in this file.
quint8 EsitoTaratura = 0;

namespace {

// How a file value becomes its working value.
enum class Unita { Intero, ComeLetto, Centesimi, Millesimi };

struct Definizione {
    Unita unita;
    // Already converted: Centesimi 0.1 stands for a file value of 10.
    double predefinito; // in the working unit
};

// Parameters 1..33 in file order.
constexpr Definizione Definizioni[NumParametriTaratura] = {
    {Unita::Intero, 50},      {Unita::Intero, 40},     {Unita::Intero, 8},      {Unita::Intero, 30},
    {Unita::Intero, 8},       {Unita::Intero, 10},     {Unita::Intero, 10},     {Unita::Intero, 2},
    {Unita::Intero, 6},       {Unita::ComeLetto, 2200}, {Unita::Centesimi, 0.1}, {Unita::Centesimi, 0.2},
    {Unita::Centesimi, 0.75}, {Unita::Millesimi, 4.0}, {Unita::Centesimi, 0.1}, {Unita::Intero, 40},
    {Unita::Intero, 10},      {Unita::Intero, 6},      {Unita::Intero, 2},      {Unita::Centesimi, 0.03},
    {Unita::Centesimi, 0.75}, {Unita::Intero, 8},      {Unita::Millesimi, 2.0}, {Unita::Millesimi, 5.0},
    {Unita::Millesimi, 0.5},  {Unita::Intero, 50},     {Unita::Intero, 8},      {Unita::Intero, 10},
    {Unita::Intero, 6},       {Unita::Centesimi, 0.03}, {Unita::Millesimi, 1.25}, {Unita::Millesimi, 0.75},
    {Unita::Millesimi, 0.0},
};

const QString ChiaveSezione = QStringLiteral("[PARAMETRI DI TARATURA]");

// Whole steps of 0.104 ms and 0.01, as the ECU's single-precision constants.
const double Passo104 = double(0.104f);
const double Passo01 = double(0.01f);

// Rounds to thousandths, so that 0.41600000001 becomes 0.416.
double A3(double v)
{
    return ArrotondaPari(v * 1000.0) / 1000.0;
}

// Band test, correction with gain g capped at M, rounded to whole steps.
double Correzione(double p, double q, double t, double g, double M, bool altroFuoriBanda)
{
    // Example: q = 10 and t = 0.1 give the band 9..11. With p = 8, g = 0.2 and M = 1, c = 0.4,
    // which is 3.85 steps, rounded to 4 steps = 0.416. The result is -0.416 because p is under the
    // band.
    const bool sotto = p < (1.0 - t) * q;
    const bool sopra = p > (1.0 + t) * q;
    if (!sotto && !sopra && !altroFuoriBanda)
        return 0.0;
    double c = std::fabs((p - q) * g);
    if (c > M)
        c = M;
    c = A3(ArrotondaPari(c / Passo104) * Passo104);
    return sotto ? -c : c;
}

} // namespace

TipoParametriTaratura ParametriTaraturaDefault()
{
    TipoParametriTaratura p;
    p.Valore[0] = 0;
    for (int n = 1; n <= NumParametriTaratura; ++n)
        p.Valore[n] = Definizioni[n - 1].predefinito;
    return p;
}

void LeggiParametriTaratura() { LeggiParametriTaratura(LeggiFileConfigScale()); }

void LeggiParametriTaratura(const RigheConfigurazione& file)
{
    // Defaults go in first, so every early return leaves a full default set.
    ParametriTaratura = ParametriTaraturaDefault();
    if (!file.esiste) {
        SegnalaConfigScale(QStringLiteral("LeggiParametriTaratura_Err"),
                           QStringLiteral("Calibration parameters error"), file, false);
        return;
    }
    const QList<QStringView>& righe = file.righe;

    const int h = righe.indexOf(ChiaveSezione);
    if (h < 0) {
        VisualizzaErrore(QStringLiteral("LeggiParametriTaratura_Err"),
                         TestoInConfigScale(QStringLiteral("Calibration parameters error")),
                         ErroreEsecuzione{ErrIndiceFuori, ChiaveSezione + QStringLiteral(" not found, defaults kept")});
        return;
    }
    static_assert(NumParametriTaratura < 100, "the message writes two digits at most");
    QVarLengthArray<int, NumParametriTaratura> mancanti; // the values that keep their default
    for (int n = 1; n <= NumParametriTaratura; ++n) {
        // Values sit on every second line after the header: parameter 1 is at h+2 and parameter 33
        // at h+66.
        const int riga = h + 2 * n;
        if (riga >= righe.size()) {
            mancanti.append(n);
            continue;
        }
        // A value that is not a number (letters, a point for the decimal
        // comma) keeps its default: read as 0 it would zero a gain.
        if (!IsStringaNumero(righe[riga])) {
            mancanti.append(n);
            continue;
        }
        const double letto = StringaToDouble(righe[riga]);
        const Definizione& d = Definizioni[n - 1];
        switch (d.unita) {
        case Unita::Intero: {
            const double v = ArrotondaPari(letto);
            // The range check runs after rounding, so 32767.4 passes and 32767.6 does not.
            if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
                mancanti.append(n);
            else
                ParametriTaratura.Valore[n] = v;
            break;
        }
        case Unita::ComeLetto: ParametriTaratura.Valore[n] = letto; break;
        case Unita::Centesimi: ParametriTaratura.Valore[n] = letto / 100.0; break;
        case Unita::Millesimi: ParametriTaratura.Valore[n] = letto / 1000.0; break;
        }
    }

    if (!mancanti.isEmpty()) {
        // The numbers (two digits at most) written straight into the text.
        QString descrizione = QStringLiteral("Defaults kept for values ");
        // Three characters per number at most: two digits and a comma. Example: {3, 12} gives
        // "Defaults kept for values 3,12".
        descrizione.reserve(descrizione.size() + 3 * mancanti.size());
        for (qsizetype i = 0; i < mancanti.size(); ++i) {
            if (i > 0)
                descrizione += QLatin1Char(',');
            if (mancanti[i] >= 10)
                descrizione += QChar(u'0' + mancanti[i] / 10);
            descrizione += QChar(u'0' + mancanti[i] % 10);
        }
        VisualizzaErrore(QStringLiteral("LeggiParametriTaratura_Err"),
                         TestoInConfigScale(QStringLiteral("Calibration parameters error")),
                         ErroreEsecuzione{ErrIndiceFuori, descrizione});
    }
}

double CalcolaTaratura1(double p, double q, double r, double s)
{
    const auto& v = ParametriTaratura.Valore;
    const double t = v[12];
    // r outside its own band around s forces a correction even when p is inside its band.
    const bool rFuori = r < (1.0 - t) * s || r > (1.0 + t) * s;
    return Correzione(p, q, t, v[13], v[14], rFuori);
}

// The last two arguments are unused.
double CalcolaTaratura2(double p, double q, double, double)
{
    const auto& v = ParametriTaratura.Valore;
    return Correzione(p, q, v[20], v[21], v[23], false);
}

double CalcolaTaratura3(double p, double q)
{
    const auto& v = ParametriTaratura.Valore;
    // Same gain and cap as CalcolaTaratura2; only the band width differs.
    return Correzione(p, q, v[30], v[21], v[23], false);
}

quint8 CalcolaTaratura4(double x1, double y1, double x2, double y2, TipoLineaMod& linea)
{
    const auto& v = ParametriTaratura.Valore;
    double alfa = 1.0;
    double offset = 0.0;
    if (x1 != x2) {
        // Slope and intercept at x = 0 of the line through both points: (1,2) and (3,6) give alfa
        // 2 and offset 0. Equal x values keep 1 and 0.
        alfa = (y1 - y2) / (x1 - x2);
        offset = (x1 * y2 - y1 * x2) / (x1 - x2);
    }
    if (offset < v[33]) {
        offset = v[33];
        EsitoTaratura = 1;
    }
    // The upper clamp runs second, so if v[33] exceeds v[24] the offset ends at v[24] with result
    // 2.
    if (offset > v[24]) {
        offset = v[24];
        EsitoTaratura = 2;
    }
    if (alfa < v[32]) {
        alfa = v[32];
        EsitoTaratura = 3;
    }
    // Slope equal to v[31] also counts as clamped.
    if (alfa >= v[31]) {
        alfa = v[31];
        EsitoTaratura = 4;
    }
    linea.Alfa = static_cast<float>(ArrotondaPari(alfa / Passo01) * Passo01);
    // Example: an offset of 0.5 is 4.81 steps, rounded to 5 steps = 0.52.
    linea.Offset = static_cast<float>(ArrotondaPari(offset / Passo104) * Passo104);
    // The result is 1 whenever EsitoTaratura is nonzero, including from an earlier clamp not
    // cleared since.
    return EsitoTaratura != 0 ? 1 : 0;
}
