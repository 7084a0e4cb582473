/*
 * Holds the final limit check of an automatic calibration and the log "TaraCorr.txt".
 * VerificaLimitiMod clamps the line's offset or slope, recomputes the line's points and rebuilds
 * the work table from them, then clamps that table between CurvaInferiore and CurvaSuperiore.
 * RigaDatiTaratura formats one cycle record, and ScriviDatiTaratura appends it to the log.
 */
#include "mapmodel/TaraturaVerifica.h"

#include "link/TrafficLog.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"

#include <QFile>

#include <cmath>

namespace {

// Rounded to 4 decimals, halves to the even digit; never "-0".
QString Valore4Decimali(double v)
{
    double r = std::nearbyint(v * 10000.0) / 10000.0;
    // Also true for -0.0, which this turns into +0.0: for example -0.00004 gives nearbyint(-0.4) =
    // -0.0, and dividing keeps the sign.
    if (r == 0.0)
        r = 0.0;
    return NumeroSistemaToString(r);
}

} // namespace

double CurvaInferiore(int i, const LimitiTaratura& l)
{
    const double x = i * double(PassoTempoBnz);
    const double c = x * (l.AlfaMin - 1.0) + l.OffsetMin;
    // The larger of two bounds. With the default limits (AlfaMin 0.75, OffsetMin 0, Valore5 0) and
    // i = 10, x = 1.28 ms, the slope bound is -0.32 and the time bound is -1.28, so the result is
    // -0.32.
    return l.Valore5 - x > c ? l.Valore5 - x : c;
}

double CurvaSuperiore(int i, const LimitiTaratura& l)
{
    const double x = i * double(PassoTempoBnz);
    const double c = x * l.AlfaMax + l.OffsetMax;
    // The smaller of the slope line and Valore4. With the defaults (AlfaMax 1.25, OffsetMax 5) and
    // i = 10 the line is 6.6, which is then capped at Valore4.
    return c > l.Valore4 ? l.Valore4 : c;
}

quint8 VerificaLimitiMod(const TabellaCorrezione& tab, TabellaCorrezione& lavoro, TipoLineaMod& linea,
                         const LimitiTaratura& l, bool* lineaCambiata)
{
    quint8 esito = EsitoEntroLimiti;
    lavoro = tab;

    const float o = linea.Offset;
    const float a = linea.Alfa;
    const float offsetMin = static_cast<float>(l.OffsetMin);
    const float offsetMax = static_cast<float>(l.OffsetMax);
    const float alfaMin = static_cast<float>(l.AlfaMin);
    const float alfaMax = static_cast<float>(l.AlfaMax);
    // The negated comparisons also catch a NaN offset or slope, which is then clamped. Being an
    // else-if chain, each call clamps one value at most, so a too-small offset and a too-large
    // slope leave the slope as it was.
    if (offsetMin != 0.0f && !(o > offsetMin)) {
        linea.Offset = offsetMin;
        esito = EsitoOffsetAlzato;
    } else if (!(offsetMax > o)) {
        linea.Offset = offsetMax;
        esito = EsitoOffsetAbbassato;
    } else if (!(alfaMin < a)) {
        linea.Alfa = alfaMin;
        esito = EsitoAlfaAlzato;
    } else if (!(alfaMax > a)) {
        linea.Alfa = alfaMax;
        esito = EsitoAlfaAbbassato;
    }
    // Compared in float, so a value already equal to its limit counts as unchanged.
    const bool cambiata = linea.Offset != o || linea.Alfa != a;
    if (lineaCambiata)
        *lineaCambiata = cambiata;
    // The points follow the line's slope and offset; without this a clamped
    // value would reach entries 184 and 185 only, not the corrections.
    CalcolaLineaMod(linea);
    CalcolaCorrezione(lavoro, linea);

    const int ultima = NumVociTabCorr - 1 - 8; // 183
    for (int i = 0; i <= ultima; ++i) {
        // Entries at or below TInjRifMin are left unclamped. For example, with TInjRifMin 1.0,
        // entry 7 (0.896 ms) is skipped and entry 8 (1.024 ms) is compared.
        if (!(i * double(PassoTempoBnz) > l.TInjRifMin))
            continue;
        const double basso = CurvaInferiore(i, l);
        const double alto = CurvaSuperiore(i, l);
        // Every entry beyond a curve is clamped, but the result code changes only while no earlier
        // finding has been set.
        if (lavoro[i] < basso) {
            lavoro[i] = basso;
            if (esito == EsitoEntroLimiti)
                esito = EsitoSottoCurva;
        } else if (lavoro[i] > alto) {
            lavoro[i] = alto;
            if (esito == EsitoEntroLimiti)
                esito = EsitoSopraCurva;
        }
    }
    return esito;
}

QString RigaDatiTaratura(const QString& etichetta, double tInjRef, double tInjMed, double tCorr,
                         double offset, double tempVap, double pressVap)
{
    return etichetta + QStringLiteral(" TInjRef ") + Valore4Decimali(tInjRef) + QStringLiteral(" TInjMed ")
           + Valore4Decimali(tInjMed) + QStringLiteral(" TCorr ") + Valore4Decimali(tCorr)
           + QStringLiteral(" Offset ") + Valore4Decimali(offset) + QStringLiteral(" TempVap ")
           + Valore4Decimali(tempVap) + QStringLiteral(" PressVap ") + Valore4Decimali(pressVap);
}

bool ScriviDatiTaratura(const QString& percorso, const QString& riga)
{
    QFile f(percorso);
    // The line is sent as Latin-1, so characters outside that set do not survive.
    const QByteArray record = '"' + riga.toLatin1() + "\"\r\n";
    // A short write or a failed flush counts as a failure just like a failed open; on that path
    // the QFile destructor closes the file.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(record) == record.size() && f.flush()) {
        f.close();
        return true;
    }
    ScriviLogRxTx(QStringLiteral("TaraCorr.txt "), QStringLiteral("record not written: ") + f.errorString());
    return false;
}

bool ScriviDatiTaratura(const QString& etichetta, double tInjRef, double tInjMed, double tCorr,
                        double offset, double tempVap, double pressVap)
{
    return ScriviDatiTaratura(PercorsoProgramma(QStringLiteral("TaraCorr.txt")),
                              RigaDatiTaratura(etichetta, tInjRef, tInjMed, tCorr, offset, tempVap, pressVap));
}
