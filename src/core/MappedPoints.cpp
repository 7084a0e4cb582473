/*
 * Turns the ECU's sample replies into four shared arrays of points (petrol and gas, vacuum and
 * injection time), merges them into PuntiSelezionati for the map page, and writes them as a text
 * log or as a map file that can be loaded back. The two halves of a reply set land in points 0..29
 * and 30..59 of the same arrays. OrdinaPuntiMappati reads those arrays but never changes them, and
 * the log prints whatever it last stored, so it should run before TestoPuntiMappati. Loading
 * checks every line of the file against copies of the arrays and copies them back only when the
 * whole file passed.
 */
#include "core/MappedPoints.h"

#include "core/DatiRisposta.h"
#include "core/ScaleSettings.h"
#include "util/Cp1252.h"
#include "util/GlobFunct.h"
#include "util/LetturaFile.h"
#include "util/LineFiles.h"
#include "util/MessageService.h"
#include "util/Numeri.h"
#include "util/NumeroSistema.h"
#include "util/Paths.h"
#include "util/TestiTradotti.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

ArrayPuntiMappa X_VacmGas{};
ArrayPuntiMappa Y_TinjGas{};
ArrayPuntiMappa X_VacmBnz{};
ArrayPuntiMappa Y_TinjBnz{};
std::array<ArrayPuntiMappa, 4> PuntiSelezionati{};
bool RidisegnaMappa = false;

namespace {

// Vacuum is kept in steps of 20 counts and time in steps of 0.2 ms; the two maxima are the limits
// shared by the decoder and the loader.
constexpr double PassoVacuum = 20.0;
constexpr double PassoTempo = 0.2;
constexpr double MassimoTempo = 50.0;
constexpr double MassimoVacuum = 6000.0;

// Divides by the step, rounds with ArrotondaPari and multiplies back, so the result is a whole
// number of steps: 1234 gives 61.7, then 62, then 1240.
double ArrotondaVacuum(double v)
{
    return ArrotondaPari(v / PassoVacuum) * PassoVacuum;
}

double ArrotondaTempo(double v)
{
    return ArrotondaPari(v / PassoTempo) * PassoTempo;
}

// A 16-bit little-endian word at pos and pos + 1, so pos + 1 must be inside dati: bytes 0x34, 0x12
// give 0x1234 = 4660.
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
            // Skips the unused first byte; for i = 29, pos is 117 and the vacuum word sits in
            // bytes 119 and 120, the last of the 121.
            const int pos = 1 + 4 * i;
            double y = Parola(dati, pos) * K_Time_Inj;
            // The extra time is added only to samples that are not 0, so an empty sample stays at
            // 0 and is still skipped by the merge.
            if (AbilSommaTempoInj != 0 && y > 0)
                y += SommaTempoInj;
            y = ArrotondaTempo(y);
            double x = ArrotondaVacuum(Parola(dati, pos + 2));
            // The limits are checked after rounding, and an out-of-range point becomes (0, 0) as a
            // whole, not only the value that was too big.
            if (y > MassimoTempo || x > MassimoVacuum) {
                x = 0;
                y = 0;
            }
            X[base + i] = x;
            Y[base + i] = y;
        }
    }
    // Set even when the reply was refused.
    RidisegnaMappa = true;
    return intera;
}

void Azzera(ArrayPuntiMappa& X, ArrayPuntiMappa& Y)
{
    // Stops at point 59: element 60 keeps its value.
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
    // Works on copies, so the sample arrays stay as they were.
    const ArrayPuntiMappa xg = X_VacmGas;
    const ArrayPuntiMappa yg = Y_TinjGas;
    ArrayPuntiMappa xb = X_VacmBnz;
    ArrayPuntiMappa yb = Y_TinjBnz;

    // Petrol points in the same vacuum step become one, their average.
    for (int i = 0; i < NumPuntiMappa; ++i) {
        // Only petrol points with a time above 0 start a group, and each later point of the same
        // step is added in and set to (0, 0) so it cannot start a group of its own. Values are
        // already multiples of 20, so the same step means the same vacuum: (1000, 3.0) and (1000,
        // 3.4) become (1000, 3.2), with the second slot emptied. The average time is not rounded
        // again to 0.2.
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
    // A merged petrol point with vacuum above 0 counts once, however many gas points share its
    // step; the break stops a second count.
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

    // The whole arrays are copied, element 60 included.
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
    // The flag is shared by every call, whatever the path, so a failure on one file silences the
    // box for the next failure on another.
    const bool ok = ScriviRighe(percorso, TestoPuntiMappati(), QStringLiteral("SalvaPuntiMappati_Err"), !segnalato);
    segnalato = !ok;
    return ok;
}

QByteArray TestoPuntiMappati()
{
    // The columns are printed petrol first, then gas, while PuntiSelezionati keeps gas at indices
    // 0 and 1.
    const QString intestazione = QStringLiteral("X_VacmBnz | Y_TinjBnz | X_VacmGas(i) | Y_TinjGas(i)");
    QByteArray contenuto;
    contenuto.reserve(2 * (NumPuntiMappa + 2) * 96);
    AggiungiCitata(contenuto, QStringLiteral("Punti Mappati"));
    AggiungiCitata(contenuto, intestazione);
    for (int i = 0; i < NumPuntiMappa; ++i)
        AggiungiRigaPunti(contenuto, X_VacmBnz[i], Y_TinjBnz[i], X_VacmGas[i], Y_TinjGas[i]);
    // A quoted empty line separates the samples from the merged points; the merged points are all
    // 0 until OrdinaPuntiMappati has run.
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
    // Only a size hint; the text grows as needed.
    contenuto.reserve(NumPuntiMappa * 4 * 24);
    // 240 lines in the order petrol vacuum, petrol time, gas vacuum, gas time, the same order in
    // which the loader fills its columns.
    for (int i = 0; i < NumPuntiMappa; ++i) {
        AggiungiRiga(contenuto, NumeroSistemaToString(X_VacmBnz[i]));
        AggiungiRiga(contenuto, NumeroSistemaToString(Y_TinjBnz[i]));
        AggiungiRiga(contenuto, NumeroSistemaToString(X_VacmGas[i]));
        AggiungiRiga(contenuto, NumeroSistemaToString(Y_TinjGas[i]));
    }
    return contenuto;
}

namespace {

// The box of a map file that cannot be loaded; the points stay.
bool RifiutaFilePunti(const QString& percorso, int riga, const QString& motivo)
{
    // A riga of 0 leaves the line number out, for reasons that concern the whole file.
    const QString perche = riga > 0 ? TestoTradotto("Line %1: %2").arg(riga).arg(motivo) : motivo;
    MostraMessaggio(TestoTradotto("The map file cannot be loaded:\r\n%1\r\n\r\n%2\r\n\r\nThe map has not been "
                                  "changed.")
                        .arg(QDir::toNativeSeparators(percorso), perche),
                    TitoloApplicazione, MsgIcon::Critical);
    return false;
}

bool SoloSpazi(QByteArrayView riga)
{
    // Only spaces and tabs count as blank; an empty view is blank.
    for (const char c : riga)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

} // namespace

bool CaricaFilePunti(const QString& percorso)
{
    QFile f;
    QString perche;
    if (!ApriFileLettura(f, percorso, perche))
        return RifiutaFilePunti(percorso, 0, perche);
    return CaricaPuntiDaDispositivo(percorso, f);
}

bool CaricaPuntiDaDispositivo(const QString& percorso, QIODevice& dispositivo)
{
    // Reading one byte past the limit is enough to tell a file that is too long from one that just
    // fits, without reading all of it.
    return CaricaPuntiDaTesto(percorso, LeggiAlPiu(dispositivo, MassimoFileMappa + 1));
}

bool CaricaPuntiDaTesto(const QString& percorso, const QByteArray& testo)
{
    // Only as much as a map file can hold is looked at.
    const QByteArrayView letti = QByteArrayView(testo).first(std::min(testo.size(), MassimoFileMappa + 1));
    CursoreRighe righe(letti, false);

    // All values are read before any point changes, so a bad file leaves the
    // points as they were.
    ArrayPuntiMappa xb = X_VacmBnz, yb = Y_TinjBnz, xg = X_VacmGas, yg = Y_TinjGas;
    ArrayPuntiMappa* colonne[4] = {&xb, &yb, &xg, &yg};
    QVarLengthArray<QChar, MassimoRigaMappa + 1> conZero;
    int numero = 0; // of the line being read
    for (int i = 0; i < NumPuntiMappa; ++i) {
        for (int c = 0; c < 4; ++c) {
            ++numero;
            QByteArrayView grezza;
            if (!righe.prossima(&grezza)) {
                if (numero == 1)
                    return RifiutaFilePunti(percorso, 0, TestoTradotto("The file is empty."));
                return RifiutaFilePunti(percorso, numero,
                                        TestoTradotto("the file ends before this line: a map file has %1 lines.")
                                            .arg(NumRigheFileMappa));
            }
            // The length is checked on the raw bytes, before they are turned into text.
            if (grezza.size() > MassimoRigaMappa)
                return RifiutaFilePunti(
                    percorso, numero,
                    TestoTradotto("the line is longer than any line of a map file (%1 characters at most).")
                        .arg(MassimoRigaMappa));
            const QString riga = DaCp1252(grezza);
            // Columns 0 and 2 hold vacuum, 1 and 3 hold times.
            const bool isX = c % 2 == 0;
            // A leading "0" makes an empty line read as 0 and a signed one fail.
            const QStringView pulita = QStringView(riga).trimmed();
            conZero.resize(1);
            conZero[0] = QLatin1Char('0');
            conZero.append(pulita.data(), pulita.size());
            double valore = 0;
            // With the "0" in front, "1240" is read as "01240" and "" as "0". "-3" becomes "0-3"
            // and fails; read again without the "0" it is -3 and gets the below-0 message. "+3"
            // also fails, but read again it is not negative, so it is reported as not a number.
            if (!VistaSistemaToDouble(QStringView(conZero.data(), conZero.size()), &valore)) {
                if (VistaSistemaToDouble(pulita, &valore) && valore < 0)
                    return RifiutaFilePunti(percorso, numero,
                                            TestoTradotto("the value %1 is below 0.").arg(TestoLeggibile(pulita)));
                return RifiutaFilePunti(percorso, numero, TestoNonNumero(pulita));
            }
            // A point beyond what the ECU's samples can hold (the limits of
            // the reply decoder) is refused too: a time of 99999 ms would
            // leave the map chart without a scale.
            const double punto = isX ? ArrotondaVacuum(valore) : ArrotondaTempo(valore);
            if (!std::isfinite(punto) || punto > (isX ? MassimoVacuum : MassimoTempo))
                return RifiutaFilePunti(
                    percorso, numero,
                    (isX ? TestoTradotto("the vacuum %1 is beyond the %2 a sample can hold.")
                         : TestoTradotto("the injection time %1 ms is beyond the %2 ms a sample can hold."))
                        .arg(TestoLeggibile(pulita), NumeroSistemaToString(isX ? MassimoVacuum : MassimoTempo)));
            (*colonne[c])[i] = punto;
        }
    }
    // Nothing but blank lines may follow the last point.
    QByteArrayView grezza;
    while (righe.prossima(&grezza)) {
        ++numero;
        if (!SoloSpazi(grezza))
            return RifiutaFilePunti(percorso, numero,
                                    TestoTradotto("the file goes on after the %1 lines of a map file.")
                                        .arg(NumRigheFileMappa));
    }
    // A file that goes past the limit with nothing but blank lines passes the loop, because the
    // view stops at MassimoFileMappa + 1 bytes; its size is checked here.
    if (testo.size() > MassimoFileMappa)
        return RifiutaFilePunti(percorso, numero,
                                TestoTradotto("the file goes on beyond the %1 bytes a map file can hold.")
                                    .arg(MassimoFileMappa));
    // All four arrays are copied back together, only after every line has passed.
    X_VacmBnz = xb;
    Y_TinjBnz = yb;
    X_VacmGas = xg;
    Y_TinjGas = yg;
    return true;
}
