#include "mapmodel/TaraturaRicetta.h"

#include "util/GlobFunct.h"

#include <QStringList>

#include <cmath>

namespace {

// A whole number index in [0, limite), or -1.
int Indice(const QString& testo, int limite)
{
    bool ok = false;
    const int v = testo.trimmed().toInt(&ok);
    return ok && v >= 0 && v < limite ? v : -1;
}

// The axis operation of a recipe on value v; any other character leaves v.
double Operazione(QChar op, double v, double valore)
{
    switch (op.unicode()) {
    case '+': return v + valore;
    case '-': return v - valore;
    case '*': return v * valore;
    case '#': return valore;
    default: return v;
    }
}

// A result the line can hold: finite and far within single precision, so
// that the line's own sums (slope times time plus shifts) cannot overflow.
// A wilder one is skipped like any other statement that fails.
constexpr double MassimoRicetta = 1.0e6; // ms
bool Rappresentabile(double v) { return std::isfinite(v) && std::fabs(v) <= MassimoRicetta; }

QChar PrimoCarattere(const QString& s) { return s.isEmpty() ? QChar() : s.at(0); }

// The Y operation of point p added to its DeltaY, evaluated on Y(p).
void ApplicaY(const RicettaTaratura& r, TipoLineaMod& linea, int p)
{
    if (r.OpY[p] == QLatin1Char('R') || r.ValoreY[p] == 0.0)
        return;
    const double y = linea.Y[p];
    const double v = Operazione(r.OpY[p], y, r.ValoreY[p]);
    const double d = double(linea.DeltaY[p]) + (v - y);
    if (Rappresentabile(d))
        linea.DeltaY[p] = static_cast<float>(d);
}

} // namespace

RicettaTaratura LeggiRicetta(const QString& testo)
{
    RicettaTaratura r;
    const QStringList voci = testo.split(QLatin1Char(';'));
    for (const QString& grezza : voci) {
        const QString voce = grezza.trimmed();
        if (voce.isEmpty())
            break;
        const QStringList parti = voce.split(QLatin1Char('|'));
        if (parti.size() != 3)
            break;
        if (parti[0].isEmpty())
            continue;
        const QChar tipo = parti[0].at(0);
        if (tipo == QLatin1Char('P')) {
            const int i = Indice(parti[0].mid(1), NumVociPRicetta);
            if (i < 0)
                continue;
            r.OpX[i] = PrimoCarattere(parti[1]);
            r.ValoreX[i] = StringaToDouble(parti[1].mid(1));
            r.OpY[i] = PrimoCarattere(parti[2]);
            r.ValoreY[i] = StringaToDouble(parti[2].mid(1));
        } else if (tipo == QLatin1Char('R')) {
            const int k = Indice(parti[0].mid(1), NumVociRRicetta);
            if (k < 0)
                continue;
            r.PuntoA[k] = Indice(parti[1], NumPuntiLineaMod);
            r.PuntoB[k] = Indice(parti[2], NumPuntiLineaMod);
        }
    }
    return r;
}

void ApplicaRicetta(const RicettaTaratura& r, TipoLineaMod& linea,
                    const std::function<void(TipoLineaMod&)>& vincola)
{
    for (int i = 0; i < NumPuntiAttivi; ++i) {
        if (r.ValoreX[i] == 0.0)
            continue;
        const double v = Operazione(r.OpX[i], linea.X[i], r.ValoreX[i]);
        if (!Rappresentabile(v) || !Rappresentabile(v - double(linea.XBase[i])))
            continue;
        linea.DeltaX[i] = static_cast<float>(v - double(linea.XBase[i]));
        linea.X[i] = static_cast<float>(v);
    }
    CalcolaLineaMod(linea);
    for (int i = 0; i < NumPuntiAttivi; ++i)
        ApplicaY(r, linea, i);
    CalcolaLineaMod(linea);
    if (vincola)
        vincola(linea);

    for (int k = 0; k < NumVociRRicetta - 1; ++k) {
        const int a = r.PuntoA[k];
        const int b = r.PuntoB[k];
        if (a < 0 || b < 0)
            continue;
        const double dX = double(linea.X[b]) - double(linea.X[a]);
        const double dY = double(linea.Y[b]) - double(linea.Y[a]);
        // Two points at the same petrol time give no line: the points
        // between them keep their shifts.
        if (dX != 0.0) {
            for (int p = a + 1; p <= b - 1; ++p) {
                const double retta = double(linea.Y[a]) + dY / dX * (double(linea.X[p]) - double(linea.X[a]));
                const double d = double(linea.DeltaY[p]) - (double(linea.Y[p]) - retta);
                if (Rappresentabile(d))
                    linea.DeltaY[p] = static_cast<float>(d);
            }
        }
        for (int p = a + 1; p <= b - 1; ++p)
            ApplicaY(r, linea, p);
    }
    if (vincola)
        vincola(linea);
}
