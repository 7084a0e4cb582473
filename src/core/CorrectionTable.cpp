#include "core/CorrectionTable.h"

#include "core/ScaleSettings.h"
#include "util/Cp1252.h"
#include "util/GlobFunct.h"
#include "util/LineFiles.h"
#include "util/Numeri.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"

#include <algorithm>
#include <cmath>

TabellaCorrezione TabCorrezione{};
TabellaCorrezione TabCorrezioneEcu{};
TabellaCorrezione TabCorrezioneSalvata{};

namespace {

// A value taken to 0.001, halves to even.
double A3(double v)
{
    return ArrotondaPari(v * 1000.0) / 1000.0;
}

constexpr double TempoCoda = 20.096; // petrol time of entry 157, ms
// Petrol time of one table step, for turning table indices into times and
// back (the scan of the table uses the single-precision step).
constexpr double PassoIndice = 0.128;

// The gas shift of a point read back from the table. The table holds the
// point's gas time rounded to thousandths (in a file) or to a whole count of
// K_Time_Inj (in the ECU), so the shift comes back up to half a count off:
// enough to show a step less in the editor's boxes, which round down. A
// shift within that of a whole number of the editor's steps is that number
// of steps; any other (a calibration's) is kept as read.
double ScostamentoDaTabella(double d)
{
    const double passo = double(PassoTempoGas);
    const double passi = ArrotondaPari(d / passo);
    const double tolleranza = K_Time_Inj / 2 + 0.0005 + 1e-9;
    return std::fabs(d - passi * passo) <= tolleranza ? passi * passo : d;
}

} // namespace

void CalcolaCorrezione(TabellaCorrezione& Tab, const TipoLineaMod& Linea)
{
    const double offset = Linea.Offset;
    for (int i = 1; i < NumPuntiAttivi; ++i) {
        const float x0 = Linea.X[i - 1];
        const float x1 = Linea.X[i];
        const double dx = A3(double(x1) - double(x0));
        const double c1 = A3(double(Linea.Y[i]) - double(x1) - offset);
        const double c0 = A3(double(Linea.Y[i - 1]) - double(x0) - offset);
        for (int w = 0; w < NumVociTabCorr; ++w) {
            const double t = A3(w * double(PassoTempoBnz));
            const float tf = static_cast<float>(t);
            if (tf >= x0 && tf < x1) {
                // Two points closer than the rounding step: nothing to
                // interpolate between, the segment writes nothing.
                if (dx == 0.0)
                    break;
                const double d = A3(t - double(x0));
                Tab[w] = A3(c0 + (c1 - c0) / dx * d + offset);
            } else if (tf > x1) {
                break;
            }
        }
    }

    // The flat tail from 20.096 ms on.
    const double dx = A3(double(Linea.X[5]) - double(Linea.X[4]));
    const double c1 = A3(double(Linea.Y[5]) - double(Linea.X[5]) - offset);
    const double d = A3(TempoCoda - double(Linea.X[4]));
    // Points 4 and 5 at the same petrol time: the tail takes point 5's
    // correction, which is what the line gives when point 5 sits at 20.096.
    Tab[VoceCodaTabCorr] = dx != 0.0 ? A3(c1 / dx * d + offset) : A3(c1 + offset);
    for (int w = VoceCodaTabCorr + 1; w <= UltimaVoceCorrezione; ++w)
        Tab[w] = Tab[VoceCodaTabCorr];

    Tab[VoceOffsetTabCorr] = Linea.Offset;
    Tab[VoceAlfaTabCorr] = Linea.Alfa;
    Tab[PrimaVocePuntiTabCorr] = A3(Linea.X[0]);
    for (int k = 1; k < NumPuntiAttivi; ++k)
        Tab[PrimaVocePuntiTabCorr + k] = A3(double(Linea.X[k]) / PassoIndice);
}

void NormalizzaTabellaCorrezione()
{
    TabellaCorrezione& T = TabCorrezione;
    const int primo = PrimaVocePuntiTabCorr;      // 186
    const int ultimo = PrimaVocePuntiTabCorr + 5; // 191

    if (T[primo] != 0)
        T[primo] = 0;
    if (T[ultimo] != VoceCodaTabCorr)
        T[ultimo] = VoceCodaTabCorr;

    // The indices of points 1..4 must lie between those of points 0 and 5.
    for (int k = primo + 1; k < ultimo; ++k) {
        if (std::isnan(T[k]) || T[k] < T[primo])
            T[k] = T[primo];
        else if (T[k] > T[ultimo])
            T[k] = T[ultimo];
    }

    // From the top down: a point may not lie before the one below it.
    for (int i = 1; i <= 4; ++i) {
        if (T[ultimo - i] < T[ultimo - 1 - i])
            T[ultimo - i] = T[ultimo - 1 - i];
    }

    if (T[VoceOffsetTabCorr] < 0)
        T[VoceOffsetTabCorr] = 0;
    LineaMod.Offset = static_cast<float>(T[VoceOffsetTabCorr]);
    if (T[VoceAlfaTabCorr] < 0)
        T[VoceAlfaTabCorr] = 0;
    LineaMod.Alfa = static_cast<float>(T[VoceAlfaTabCorr]);

    const double alfa = LineaMod.Alfa;
    const double offset = LineaMod.Offset;
    for (int h = 0; h < NumPuntiAttivi; ++h) {
        const double p = T[primo + h];
        const double n = ArrotondaPari(p);
        const double xb = p * PassoIndice;
        LineaMod.XBase[h] = static_cast<float>(xb);
        LineaMod.DeltaX[h] = 0.0f;
        LineaMod.X[h] = LineaMod.XBase[h];
        if (n >= 0 && n < NumVociTabCorr)
            LineaMod.DeltaY[h] = static_cast<float>(ScostamentoDaTabella(T[int(n)] - offset - (alfa - 1.0) * xb));
        LineaMod.Y[h] = static_cast<float>(alfa * double(LineaMod.X[h]) + double(LineaMod.DeltaY[h]) + offset);
    }
}

double ConteggioVoceTabCorr(int n, double valore)
{
    if (n <= UltimaVoceCorrezione)
        return ArrotondaPari(valore / K_Time_Inj); // whole counts: the hex digits alone would cut 191.6 to 191
    if (n == VoceOffsetTabCorr || n == VoceAlfaTabCorr)
        return ArrotondaPari(valore * 1000.0);
    return ArrotondaPari(valore);
}

bool VoceTabCorrNellaParola(int n, double valore)
{
    const double c = ConteggioVoceTabCorr(n, valore);
    return c >= -32768.0 && c <= 32767.0; // false for NaN too
}

QByteArray CodificaBloccoTabCorr(const TabellaCorrezione& Tab, int inizio)
{
    QByteArray dati;
    dati.reserve(NumVociBloccoTabCorr * 2);
    for (int n = inizio; n < inizio + NumVociBloccoTabCorr; ++n) {
        double v = 0;
        if (n >= 0 && n < NumVociTabCorr)
            v = ConteggioVoceTabCorr(n, Tab[n]);
        if (std::isnan(v))
            v = 0;
        const auto parola = quint16(qint16(std::clamp(v, -32768.0, 32767.0)));
        dati.append(char(parola & 0xFF)); // low byte first
        dati.append(char(parola >> 8));
    }
    return dati;
}

bool DecodificaBloccoTabCorr(TabellaCorrezione& Tab, int inizio, const QByteArray& dati)
{
    if (dati.size() < NumVociBloccoTabCorr * 2)
        return false;
    for (int k = 0; k < NumVociBloccoTabCorr; ++k) {
        const int n = inizio + k;
        if (n < 0 || n >= NumVociTabCorr)
            continue;
        const auto lo = static_cast<quint8>(dati[2 * k]);
        const auto hi = static_cast<quint8>(dati[2 * k + 1]);
        const int v = static_cast<qint16>(quint16(lo | (hi << 8)));
        if (n <= UltimaVoceCorrezione)
            Tab[n] = v * K_Time_Inj;
        else if (n == VoceOffsetTabCorr || n == VoceAlfaTabCorr)
            Tab[n] = v / 1000.0;
        else
            Tab[n] = v;
    }
    return true;
}

QByteArray TabellaInChunk(const TabellaCorrezione& Tab)
{
    QByteArray b;
    for (int s = 0; s < NumVociTabCorr; s += NumVociBloccoTabCorr)
        b += CodificaBloccoTabCorr(Tab, s);
    return b;
}

bool TabellaDaChunk(const QByteArray& dati, TabellaCorrezione& Tab)
{
    const int chunk = NumVociBloccoTabCorr * 2;
    if (dati.size() != NumVociTabCorr * 2)
        return false;
    TabellaCorrezione t = Tab;
    for (int s = 0; s < NumVociTabCorr; s += NumVociBloccoTabCorr)
        if (!DecodificaBloccoTabCorr(t, s, dati.mid(s * 2, chunk)))
            return false;
    Tab = t;
    return true;
}

QString PercorsoTempi4()
{
    return PercorsoProgramma(QStringLiteral("TEMPI4.TXT"));
}

bool SalvaTempi4(const QString& percorso)
{
    QByteArray contenuto;
    for (int i = 0; i < NumVociTabCorr; ++i) {
        const QString riga = QStringLiteral("Val_corTempiGas[") + QString::number(i) + QStringLiteral("] = #")
                             + NumeroSistemaToString(TabCorrezione[i]) + QStringLiteral("@");
        contenuto += '"' + ACp1252(riga) + "\"\r\n";
    }
    // Written after every table update in the expert view: a failure is told
    // once, and again only after a write has worked in between.
    static bool segnalato = false;
    QString errore;
    if (ScriviFileSicuro(percorso, contenuto, &errore)) {
        segnalato = false;
        return true;
    }
    if (!segnalato)
        VisualizzaErrore(QStringLiteral("SalvaTempi4_Err"), percorso + QStringLiteral(" "),
                         ErroreEsecuzione{75, errore});
    segnalato = true;
    return false;
}
