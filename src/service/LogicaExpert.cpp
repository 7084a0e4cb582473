/*
 * Turns the Expert page's rules into plain values, without touching any widget. Passi builds the
 * fixed item lists as evenly stepped numbers written in the system number format. The
 * pre-injection lists come from the key lines of the ConfigScale file, or from built-in defaults
 * when a key is absent. The remaining functions turn typed text or record values into a password
 * level, a work-hour caption, a sensitivity code and a timing value to store.
 */
#include "service/LogicaExpert.h"

#include "core/Records.h"
#include "core/ScaleSettings.h"
#include "util/Numeri.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"

#include <cmath>

namespace {

// Gives n+1 items from da to a, where n is the rounded step count. Each item is rounded to one
// decimal so float drift never shows: Passi(0.6, 3.0, 0.1) counts 23.99… as 24 steps and ends on
// "3".
QStringList Passi(double da, double a, double passo)
{
    QStringList voci;
    const int n = int(std::nearbyint((a - da) / passo));
    for (int k = 0; k <= n; ++k)
        voci.append(NumeroSistemaToString(std::nearbyint((da + k * passo) * 10.0) / 10.0));
    return voci;
}

// An empty line holds no part; "a|" ends with an empty one.
QList<QStringView> Parti(QStringView riga)
{
    return riga.isEmpty() ? QList<QStringView>() : riga.split(QLatin1Char('|'));
}

// Copies each view into its own QString, so the lists outlive the file lines the views point into,
// as when ListeComboExpert() reads a temporary file.
QStringList Testi(const QList<QStringView>& parti)
{
    QStringList t;
    t.reserve(parti.size());
    for (QStringView p : parti)
        t.append(p.toString());
    return t;
}

} // namespace

QStringList VociMaxPowerSoh() { return Passi(2000, 6800, 200); }
QStringList VociPressVolRef() { return Passi(200, 3000, 50); }
QStringList VociTempVolRef() { return Passi(30, 80, 2) << NumeroSistemaToString(100) << NumeroSistemaToString(120); }
QStringList VociBadBit() { return Passi(0.6, 3.0, 0.1); }
QStringList VociRpmHight() { return Passi(600, 1500, 100); }
QStringList VociRpmLow() { return Passi(500, 1400, 100); }
QStringList VociTypSensTemp() { return {QStringLiteral("10 Kohm"), QStringLiteral("4.7 Kohm")}; }
QStringList VociTypSensMap() { return {QStringLiteral("5 bar"), QStringLiteral("1 bar"), QStringLiteral("Abs 4 bar")}; }

// The list need not be sorted, because the first qualifying item from the top wins; in VociRpmLow,
// 750 picks index 3, "800".
int PrimoNonSotto(const QStringList& voci, double valore)
{
    for (int k = 0; k < voci.size(); ++k) {
        double x = 0.0;
        if (StringaSistemaToDouble(voci[k], &x) && x >= valore)
            return k;
    }
    return -1;
}

// 7000 in the 25 items of VociMaxPowerSoh is appended at index 25, off the 200 step; a later call
// with 7000 then finds it there.
int PrimoNonSottoOAggiungi(QStringList& voci, double valore)
{
    const int k = PrimoNonSotto(voci, valore);
    if (k >= 0)
        return k;
    voci.append(NumeroSistemaToString(valore));
    return int(voci.size()) - 1;
}

ListeExpert ListeComboExpert(const RigheConfigurazione& file)
{
    ListeExpert liste;
    if (!file.esiste) {
        SegnalaConfigScale(QStringLiteral("ListeComboExpert_Err"), QStringLiteral("Config error"), file, false);
        return liste;
    }
    const QList<QStringView>& righe = file.righe;
    auto riga = [&](const char* chiave) -> std::optional<QStringView> {
        const qsizetype i = righe.indexOf(QLatin1String(chiave));
        // With the lines "[K]", "1|2", "x", the key at 0 gives "1|2". With only "[K]", "1|2" it
        // gives nothing, and the defaults apply.
        if (i < 0 || i + 1 >= righe.size() - 1)
            return std::nullopt; // no key, or its list line is the last element
        return righe[i + 1];
    };
    if (const auto r = riga("[CmbTemperUnderPreInj]"))
        liste.TemperUnderPreInj = Testi(Parti(*r));
    else
        liste.TemperUnderPreInj = {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20")};
    if (const auto r = riga("[CmbValuePreInj]")) {
        for (QStringView p : Parti(*r)) {
            double decimi = 0.0;
            // Each part is in tenths, so "5" becomes 0.5. Parts that are not numbers are dropped,
            // and the list stays empty when none of them parses.
            if (VistaSistemaToDouble(p, &decimi))
                liste.ValuePreInj.append(NumeroSistemaToString(decimi / 10.0));
        }
    } else {
        for (double v : {0.0, 0.5, 1.0, 1.5, 2.0})
            liste.ValuePreInj.append(NumeroSistemaToString(v));
    }
    if (const auto r = riga("[CmbDefTimeSovra]"))
        liste.DefTimeSovra = Testi(Parti(*r));
    else
        liste.DefTimeSovra = {QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"),
                              QStringLiteral("20")};
    return liste;
}

ListeExpert ListeComboExpert()
{
    return ListeComboExpert(LeggiFileConfigScale());
}

int LivelloPassword(const QString& testo)
{
    if (!PassWord00.isEmpty() && testo == PassWord00)
        return 1;
    if (!PassWord01.isEmpty() && testo == PassWord01)
        return 2;
    return 0;
}

QString TestoOreLavoro(const QString& testo1, const QString& testo2, double minuti1, double minuti2)
{
    return testo2 + QStringLiteral(": ") + QString::number(OreLavoro(minuti2)) + QLatin1Char('\n') + testo1
           + QStringLiteral(": ") + QString::number(OreLavoro(minuti1));
}

int BadBitDaVoce(double ms)
{
    // 0.7 ms gives (700 - 600) / 100 + 1 = 2.
    return int(ArrotondaPari((ms * 1000.0 - 600.0) / 100.0 + 1.0));
}

std::optional<double> ValoreSoh(const QString& testo)
{
    double v = 0.0;
    if (!StringaSistemaToDouble(testo, &v) || !std::isfinite(v) || v < 0.0)
        return std::nullopt;
    const double intero = ArrotondaPari(v);
    // The !(x > 0) form also rejects a NaN factor. With K_Time_Inj at 2, 131070 passes (65535) and
    // 131072 does not.
    if (!(K_Time_Inj > 0.0) || ArrotondaPari(intero / K_Time_Inj) > 65535.0)
        return std::nullopt;
    return intero;
}
