#include "core/MappedPoints.h"

#include "core/DatiRisposta.h"
#include "core/ScaleSettings.h"
#include "util/Cp1252.h"
#include "util/GlobFunct.h"
#include "util/LineFiles.h"
#include "util/Numeri.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"

#include <QFile>
#include <QStringList>
#include <QVarLengthArray>

#include <cmath>

ArrayPuntiMappa X_VacmGas{};
ArrayPuntiMappa Y_TinjGas{};
ArrayPuntiMappa X_VacmBnz{};
ArrayPuntiMappa Y_TinjBnz{};
std::array<ArrayPuntiMappa, 4> PuntiSelezionati{};
bool RidisegnaMappa = false;

namespace {

constexpr double PassoVacuum = 20.0;
constexpr double PassoTempo = 0.2;
constexpr double MassimoTempo = 50.0;
constexpr double MassimoVacuum = 6000.0;

double ArrotondaVacuum(double v)
{
    return ArrotondaPari(v / PassoVacuum) * PassoVacuum;
}

double ArrotondaTempo(double v)
{
    return ArrotondaPari(v / PassoTempo) * PassoTempo;
}

quint16 Parola(const QByteArray& dati, int pos)
{
    return quint16(quint8(dati[pos]) | (quint8(dati[pos + 1]) << 8));
}

bool DecodificaPunti(const QByteArray& risposta, int parte, ArrayPuntiMappa& X, ArrayPuntiMappa& Y)
{
    const QByteArray dati = GetDatiMsg(risposta);
    // Only a whole reply is taken: points are never made up from bytes that
    // did not arrive.
    const bool intera = dati.size() == LunghezzaDatiPunti;
    if (intera) {
        const int base = parte == 0 ? 0 : NumPuntiMetaMappa;
        for (int i = 0; i < NumPuntiMetaMappa; ++i) {
            const int pos = 1 + 4 * i;
            double y = Parola(dati, pos) * K_Time_Inj;
            if (AbilSommaTempoInj != 0 && y > 0)
                y += SommaTempoInj;
            y = ArrotondaTempo(y);
            double x = ArrotondaVacuum(Parola(dati, pos + 2));
            if (y > MassimoTempo || x > MassimoVacuum) {
                x = 0;
                y = 0;
            }
            X[base + i] = x;
            Y[base + i] = y;
        }
    }
    RidisegnaMappa = true;
    return intera;
}

void Azzera(ArrayPuntiMappa& X, ArrayPuntiMappa& Y)
{
    for (int i = 0; i < NumPuntiMappa; ++i) {
        X[i] = 0;
        Y[i] = 0;
    }
}

// A line of the text, followed by CR LF.
void AggiungiRiga(QByteArray& contenuto, const QString& riga)
{
    AggiungiCp1252(contenuto, riga);
    contenuto += "\r\n";
}

// Writes the bytes through a temporary file; on failure the old file stays
// and, when segnala is set, the error box names the file.
bool ScriviRighe(const QString& percorso, const QByteArray& contenuto, const QString& etichetta, bool segnala = true)
{
    QString errore;
    if (ScriviFileSicuro(percorso, contenuto, &errore))
        return true;
    if (segnala)
        VisualizzaErrore(etichetta, percorso + QStringLiteral(" "), ErroreEsecuzione{75, errore});
    return false;
}

// The line in double quotes.
void AggiungiCitata(QByteArray& contenuto, const QString& testo)
{
    contenuto += '"';
    AggiungiCp1252(contenuto, testo);
    contenuto += "\"\r\n";
}

// The four values of a point, in double quotes.
void AggiungiRigaPunti(QByteArray& contenuto, double xb, double yb, double xg, double yg)
{
    contenuto += '"';
    AggiungiCp1252(contenuto, NumeroSistemaToString(xb));
    contenuto += " | ";
    AggiungiCp1252(contenuto, NumeroSistemaToString(yb));
    contenuto += " | ";
    AggiungiCp1252(contenuto, NumeroSistemaToString(xg));
    contenuto += " | ";
    AggiungiCp1252(contenuto, NumeroSistemaToString(yg));
    contenuto += "\"\r\n";
}

} // namespace

bool DecodificaPuntiBnz(const QByteArray& risposta, int parte)
{
    return DecodificaPunti(risposta, parte, X_VacmBnz, Y_TinjBnz);
}

bool DecodificaPuntiGas(const QByteArray& risposta, int parte)
{
    return DecodificaPunti(risposta, parte, X_VacmGas, Y_TinjGas);
}

void AzzeraPuntiGas()
{
    Azzera(X_VacmGas, Y_TinjGas);
}

void AzzeraPuntiBnz()
{
    Azzera(X_VacmBnz, Y_TinjBnz);
}

int OrdinaPuntiMappati()
{
    const ArrayPuntiMappa xg = X_VacmGas;
    const ArrayPuntiMappa yg = Y_TinjGas;
    ArrayPuntiMappa xb = X_VacmBnz;
    ArrayPuntiMappa yb = Y_TinjBnz;

    // Petrol points in the same vacuum step become one, their average.
    for (int i = 0; i < NumPuntiMappa; ++i) {
        if (!(yb[i] > 0))
            continue;
        const double passo = ArrotondaPari(xb[i] / PassoVacuum);
        double sommaX = xb[i];
        double sommaY = yb[i];
        int quanti = 1;
        for (int j = i + 1; j < NumPuntiMappa; ++j) {
            if (yb[j] > 0 && ArrotondaPari(xb[j] / PassoVacuum) == passo) {
                sommaX += xb[j];
                sommaY += yb[j];
                ++quanti;
                xb[j] = 0;
                yb[j] = 0;
            }
        }
        xb[i] = sommaX / quanti;
        yb[i] = sommaY / quanti;
    }

    int n = 0;
    for (int a = 0; a < NumPuntiMappa; ++a) {
        if (!(xb[a] > 0))
            continue;
        const double passo = ArrotondaPari(xb[a] / PassoVacuum);
        for (int j = 0; j < NumPuntiMappa; ++j) {
            if (xg[j] > 0 && ArrotondaPari(xg[j] / PassoVacuum) == passo) {
                ++n;
                break;
            }
        }
    }

    PuntiSelezionati[SelVacmGas] = xg;
    PuntiSelezionati[SelTinjGas] = yg;
    PuntiSelezionati[SelVacmBnz] = xb;
    PuntiSelezionati[SelTinjBnz] = yb;
    return n;
}

QString PercorsoMapTxt()
{
    return PercorsoProgramma(QStringLiteral("Map.txt"));
}

bool SalvaPuntiMappati(const QString& percorso)
{
    // The map page writes the log again and again: a failure is told once,
    // and again only after a write has worked in between.
    static bool segnalato = false;
    const bool ok = ScriviRighe(percorso, TestoPuntiMappati(), QStringLiteral("SalvaPuntiMappati_Err"), !segnalato);
    segnalato = !ok;
    return ok;
}

QByteArray TestoPuntiMappati()
{
    const QString intestazione = QStringLiteral("X_VacmBnz | Y_TinjBnz | X_VacmGas(i) | Y_TinjGas(i)");
    QByteArray contenuto;
    contenuto.reserve(2 * (NumPuntiMappa + 2) * 96);
    AggiungiCitata(contenuto, QStringLiteral("Punti Mappati"));
    AggiungiCitata(contenuto, intestazione);
    for (int i = 0; i < NumPuntiMappa; ++i)
        AggiungiRigaPunti(contenuto, X_VacmBnz[i], Y_TinjBnz[i], X_VacmGas[i], Y_TinjGas[i]);
    AggiungiCitata(contenuto, QString());
    AggiungiCitata(contenuto, QStringLiteral("Punti Selezionati"));
    AggiungiCitata(contenuto, intestazione);
    for (int i = 0; i < NumPuntiMappa; ++i)
        AggiungiRigaPunti(contenuto, PuntiSelezionati[SelVacmBnz][i], PuntiSelezionati[SelTinjBnz][i],
                          PuntiSelezionati[SelVacmGas][i], PuntiSelezionati[SelTinjGas][i]);
    return contenuto;
}

bool SalvaFilePunti(const QString& percorso)
{
    return ScriviRighe(percorso, TestoFilePunti(), QStringLiteral("SalvaFilePunti_Err"));
}

QByteArray TestoFilePunti()
{
    QByteArray contenuto;
    contenuto.reserve(NumPuntiMappa * 4 * 24);
    for (int i = 0; i < NumPuntiMappa; ++i) {
        AggiungiRiga(contenuto, NumeroSistemaToString(X_VacmBnz[i]));
        AggiungiRiga(contenuto, NumeroSistemaToString(Y_TinjBnz[i]));
        AggiungiRiga(contenuto, NumeroSistemaToString(X_VacmGas[i]));
        AggiungiRiga(contenuto, NumeroSistemaToString(Y_TinjGas[i]));
    }
    return contenuto;
}

bool CaricaFilePunti(const QString& percorso)
{
    const QString etichetta = QStringLiteral("CaricaFilePunti_Err");
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly)) {
        VisualizzaErrore(etichetta, percorso + QStringLiteral(" "), ErroreEsecuzione{53, f.errorString()});
        return false;
    }
    const QByteArray testo = f.readAll();
    f.close();
    return CaricaPuntiDaTesto(percorso, testo);
}

bool CaricaPuntiDaTesto(const QString& percorso, const QByteArray& testo)
{
    const QString etichetta = QStringLiteral("CaricaFilePunti_Err");
    const QStringList righe = RigheTesto(testo, false);

    // All values are read before any point changes, so a bad file leaves the
    // points as they were.
    ArrayPuntiMappa xb = X_VacmBnz, yb = Y_TinjBnz, xg = X_VacmGas, yg = Y_TinjGas;
    ArrayPuntiMappa* colonne[4] = {&xb, &yb, &xg, &yg};
    int letta = -1; // index of the last line read
    QVarLengthArray<QChar, 64> conZero{QLatin1Char('0')};
    for (int i = 0; i < NumPuntiMappa; ++i) {
        for (int c = 0; c < 4; ++c) {
            if (letta + 1 < righe.size())
                ++letta; // at the end of the file the last line read is used again
            const QString riga = letta >= 0 ? righe[letta] : QString();
            double valore = 0;
            double punto = 0;
            const bool isX = c % 2 == 0;
            // A leading "0" makes an empty line read as 0 and a signed one fail.
            // A point beyond what the ECU's samples can hold (the limits of
            // the reply decoder) is refused too: a time of 99999 ms would
            // leave the map chart without a scale.
            const QStringView pulita = QStringView(riga).trimmed();
            conZero.resize(1);
            conZero.append(pulita.data(), pulita.size());
            bool ok = VistaSistemaToDouble(QStringView(conZero.data(), conZero.size()), &valore) && valore >= 0;
            if (ok) {
                punto = isX ? ArrotondaVacuum(valore) : ArrotondaTempo(valore);
                ok = std::isfinite(punto) && punto <= (isX ? MassimoVacuum : MassimoTempo);
            }
            if (!ok) {
                VisualizzaErrore(etichetta, percorso + QStringLiteral(" "),
                                 ErroreEsecuzione{ErrTipoNonValido,
                                                  QStringLiteral("line %1: \"%2\"").arg(letta + 1).arg(riga)});
                return false;
            }
            (*colonne[c])[i] = punto;
        }
    }
    X_VacmBnz = xb;
    Y_TinjBnz = yb;
    X_VacmGas = xg;
    Y_TinjGas = yg;
    return true;
}
