/*
 * Works out a recording file's kind from its first deciding line, reads the two scale constants
 * from a traffic log's first bytes, and writes and reads back the mark of a recording saved
 * without its end. cercaChiave scans the header field by field to find and count a key.
 * leggiCostante checks that key's value and adds any complaint to one shared error text. The mark
 * is written as one quoted line and found again by looking only at the last line of the file's
 * tail.
 */
#include "viewer/TipoRegistrazioneView.h"

#include "viewer/LetturaRighe.h"

#include "util/Cp1252.h"
#include "util/LetturaFile.h"
#include "util/NumeroSistema.h"

#include <QFile>

#include <algorithm>
#include <cmath>

using namespace registrazioni;

// ================================================================ type test

TipoRegistrazione TipoRigaRegistrazione(QByteArrayView riga)
{
    const QByteArrayView t1 = token(riga, 1);
    const QByteArrayView t2 = token(riga, 2);
    if (t1.isEmpty() || t2.isEmpty())
        return TipoRegistrazione::Sconosciuto;
    if (t1 == "T" && t2.startsWith("4102"))
        return TipoRegistrazione::LogRxTx;
    // Token 3 is checked only here, so a text line needs "|" as both its second and its fourth
    // token.
    if (t1 == "|" && token(riga, 3) == "|")
        return TipoRegistrazione::Testo;
    return TipoRegistrazione::Sconosciuto;
}

TipoRegistrazione TipoFileRegistrazione(const QString& percorso)
{
    QFile f;
    if (!ApriFileLettura(f, percorso))
        return TipoRegistrazione::Sconosciuto;
    TipoRegistrazione tipo = TipoRegistrazione::Sconosciuto;
    // The callback returns true while the line decides nothing, so a file with no deciding line,
    // or no lines at all, stays Sconosciuto.
    perRigaFile(f, [&](QByteArrayView riga) {
        tipo = TipoRigaRegistrazione(riga);
        return tipo == TipoRegistrazione::Sconosciuto;
    });
    return tipo;
}

// ================================================================ constants

namespace {

// How many times the key stands among the fields of the first 1000 bytes,
// with the value line after its first in *valore (untouched when none).
int cercaChiave(QByteArrayView dati, QByteArrayView chiave, QByteArrayView* valore)
{
    int trovate = 0;
    qsizetype pos = 0;
    const qsizetype n = dati.size();
    while (pos < n) {
        // one field: up to a line end or a comma outside quotes
        qsizetype i = pos;
        bool virgolette = false;
        while (i < n) {
            const char c = dati[i];
            if (c == '"')
                virgolette = !virgolette;
            else if (c == '\n' || (c == ',' && !virgolette))
                break;
            ++i;
        }
        // A field that ends at a newline may carry a trailing \r; it is chopped before the
        // surrounding quotes are stripped.
        QByteArrayView campo = dati.sliced(pos, i - pos);
        if (campo.endsWith('\r'))
            campo.chop(1);
        if (campo.size() >= 2 && campo.startsWith('"') && campo.endsWith('"'))
            campo = campo.sliced(1, campo.size() - 2);
        pos = i + 1;
        // Empty fields and matched keys skip the 1000-byte check, so only a nonempty non-key field
        // can end the scan.
        if (campo.isEmpty())
            continue;
        if (campo == chiave) {
            if (trovate++ == 0) {
                // For "[K_gm]\r\n15000000\r\n" the key field ends at its newline, pos is 8, and
                // the value is "15000000" once its \r is chopped. A key ended by a comma takes the
                // rest of its own line instead.
                qsizetype lf = dati.indexOf('\n', pos);
                if (lf < 0)
                    lf = n;
                QByteArrayView v = pos < n ? dati.sliced(pos, lf - pos) : QByteArrayView();
                if (v.endsWith('\r'))
                    v.chop(1);
                *valore = v;
            }
            // The search goes on over the header for a second one.
            continue;
        }
        // pos is already past the field's end, so a field running across byte 1000 is read whole
        // before the scan stops.
        if (pos > 1000)
            break;
    }
    return trovate;
}

// False when the key's value is a bad one (named in errore).
bool leggiCostante(QByteArrayView dati, QByteArrayView chiave, double massimo, double& valore, int& righe,
                   QString& errore)
{
    QByteArrayView testo;
    righe = cercaChiave(dati, chiave, &testo);
    // A missing key returns true and leaves valore at its default.
    if (righe == 0)
        return true;
    double v = 0.0;
    if (StringaSistemaToDouble(QString::fromLatin1(testo), &v) && std::isfinite(v) && v > 0.0 && v <= massimo) {
        valore = v;
        return true;
    }
    // Complaints from both keys share one text, joined by a blank. massimo is printed without
    // decimals, so the lambda limit reads "1".
    if (!errore.isEmpty())
        errore += QLatin1Char(' ');
    errore += QString::fromLatin1(chiave) + QStringLiteral(" \"") + QString::fromLatin1(testo).trimmed() +
              QStringLiteral("\" is not a positive number up to ") + QString::number(massimo, 'f', 0) + QLatin1Char('.');
    return false;
}

} // namespace

CostantiLog LeggiCostantiLog(QByteArrayView inizio)
{
    CostantiLog k;
    // Only the rpm factor's failure gets its own flag, and the lambda key is read even when that
    // one fails.
    k.erroreKGm = !leggiCostante(inizio, "[K_gm]", KGmMassimo, k.KGm, k.righeKGm, k.errore);
    leggiCostante(inizio, "[K_Lambda]", KLambdaMassimo, k.KLambda, k.righeKLambda, k.errore);
    return k;
}

CostantiLog CaricaCostantiRxTx(const QString& percorso)
{
    QFile f;
    // A file that cannot be opened gives every default and no error.
    if (!ApriFileLettura(f, percorso))
        return {};
    // Fields are searched until the first one ending past byte 1000; the
    // value line after a key may run a little further.
    return LeggiCostantiLog(f.read(8192));
}

// ================================================================ mark

namespace {
constexpr QByteArrayView EtichettaIncompleta("INCOMPLETE");
// The mark is the last line: a tail of the file this long holds it whole.
constexpr qint64 CodaMarca = 4096;
} // namespace

QByteArray RigaMarcaIncompleta(int64_t ms, const QString& perche)
{
    QString testo = perche.isEmpty() ? QStringLiteral("write error") : perche;
    // Quotes and line ends become blanks so the mark stays one quoted line that MarcaIncompleta
    // can split. The reason is cut to 200 characters.
    for (QChar& c : testo)
        if (c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    // For example, ms 1234 with "disk full" gives "\"1234 INCOMPLETE disk full\"\r\n".
    QByteArray riga = '"' + QByteArray::number(qint64(ms)) + ' ' + EtichettaIncompleta.toByteArray() + ' ';
    AggiungiCp1252(riga, testo.left(200));
    riga += "\"\r\n";
    return riga;
}

bool MarcaIncompleta(QByteArrayView coda, int64_t* ms, QString* perche)
{
    // Trailing line ends are dropped so that the last line holding text is the one examined.
    while (coda.endsWith("\r\n"))
        coda.chop(2);
    const qsizetype a = coda.lastIndexOf("\r\n");
    const QByteArrayView riga = coda.sliced(a < 0 ? 0 : a + 2);
    if (riga.size() < 2 || !riga.startsWith('"') || !riga.endsWith('"') || token(riga, 1) != EtichettaIncompleta)
        return false;
    bool numero = false;
    const qint64 t = token(riga, 0).sliced(1).toLongLong(&numero);
    if (!numero)
        return false;
    // This is where the reason starts. For "\"1234 INCOMPLETE disk full\"", token 0 is 5 bytes, so
    // dati is 17, and the 9 bytes before the closing quote give "disk full".
    const qsizetype dati = token(riga, 0).size() + 1 + EtichettaIncompleta.size() + 1;
    *ms = t;
    *perche = dati < riga.size() - 1 ? DaCp1252(riga.sliced(dati, riga.size() - 1 - dati)) : QString();
    return true;
}

bool LeggiMarcaIncompleta(const QString& percorso, int64_t* ms, QString* perche)
{
    QFile f;
    // A file shorter than CodaMarca is read from its start.
    if (!ApriFileLettura(f, percorso) || !f.seek(std::max<qint64>(f.size() - CodaMarca, 0)))
        return false;
    return MarcaIncompleta(f.read(CodaMarca), ms, perche);
}
