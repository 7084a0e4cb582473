#include "viewer/RegistrazioniView.h"

#include "core/LineFiles.h"
#include "core/NumeroSistema.h"
#include "core/Numeri.h"
#include "core/ScaleSettings.h"
#include "link/TrafficLog.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Token n of a line split at single blanks (empty when missing).
QByteArrayView token(QByteArrayView riga, int n)
{
    qsizetype inizio = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype b = riga.indexOf(' ', inizio);
        if (b < 0)
            return {};
        inizio = b + 1;
    }
    qsizetype fine = riga.indexOf(' ', inizio);
    if (fine < 0)
        fine = riga.size();
    return riga.sliced(inizio, fine - inizio);
}

constexpr std::array<int8_t, 256> tabellaHex()
{
    std::array<int8_t, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int c = '0'; c <= '9'; ++c)
        t[size_t(c)] = int8_t(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        t[size_t(c)] = int8_t(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        t[size_t(c)] = int8_t(c - 'a' + 10);
    return t;
}
constexpr std::array<int8_t, 256> TabellaHex = tabellaHex();

// Byte at hex digit pos; -1 when the two digits are not there or not hex.
int byteHex(QByteArrayView hex, qsizetype pos)
{
    if (pos < 0 || pos + 2 > hex.size())
        return -1;
    const int a = TabellaHex[uint8_t(hex[pos])];
    const int b = TabellaHex[uint8_t(hex[pos + 1])];
    return (a < 0 || b < 0) ? -1 : a * 16 + b;
}

// Little-endian word at hex digit pos; -1 when missing or not hex.
long parolaHex(QByteArrayView hex, qsizetype pos)
{
    const int lo = byteHex(hex, pos);
    const int hi = byteHex(hex, pos + 2);
    return (lo < 0 || hi < 0) ? -1 : long(hi) * 256 + lo;
}

int32_t interoArrotondato(double v)
{
    const double r = ArrotondaPari(v);
    if (!std::isfinite(r))
        return 0;
    return int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

int16_t corto(double v)
{
    const double r = ArrotondaPari(v);
    if (!std::isfinite(r))
        return 0;
    return int16_t(std::clamp(r, -32768.0, 32767.0));
}

// The lines of a byte block cut at CR LF; callback per line.
template <typename F>
void perRiga(QByteArrayView dati, F&& f)
{
    qsizetype inizio = 0;
    while (inizio <= dati.size()) {
        const qsizetype cr = dati.indexOf(QByteArrayView("\r\n"), inizio);
        if (cr < 0) {
            f(dati.sliced(inizio));
            return;
        }
        if (!f(dati.sliced(inizio, cr - inizio)))
            return;
        inizio = cr + 2;
    }
}

QByteArray leggiTutto(const QString& percorso, bool* ok)
{
    QFile f(percorso);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

} // namespace

// ================================================================ type test

TipoRegistrazione TipoRigaRegistrazione(QByteArrayView riga)
{
    const QByteArrayView t1 = token(riga, 1);
    const QByteArrayView t2 = token(riga, 2);
    if (t1.isEmpty() || t2.isEmpty())
        return TipoRegistrazione::Sconosciuto;
    if (t1 == "T" && t2.startsWith("4102"))
        return TipoRegistrazione::LogRxTx;
    if (t1 == "|" && token(riga, 3) == "|")
        return TipoRegistrazione::Testo;
    return TipoRegistrazione::Sconosciuto;
}

TipoRegistrazione TipoFileRegistrazione(const QString& percorso)
{
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly))
        return TipoRegistrazione::Sconosciuto;
    while (!f.atEnd()) {
        QByteArray riga = f.readLine(1 << 20);
        if (riga.endsWith('\n'))
            riga.chop(1);
        if (riga.endsWith('\r'))
            riga.chop(1);
        const TipoRegistrazione t = TipoRigaRegistrazione(riga);
        if (t != TipoRegistrazione::Sconosciuto)
            return t;
    }
    return TipoRegistrazione::Sconosciuto;
}

// ================================================================ constants

namespace {

// Value line after key in the fields of the first 1000 bytes; empty
// optional when the key is not there.
bool cercaChiave(QByteArrayView dati, QByteArrayView chiave, QByteArrayView* valore)
{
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
        QByteArrayView campo = dati.sliced(pos, i - pos);
        if (campo.endsWith('\r'))
            campo.chop(1);
        if (campo.size() >= 2 && campo.startsWith('"') && campo.endsWith('"'))
            campo = campo.sliced(1, campo.size() - 2);
        pos = i + 1;
        if (campo.isEmpty())
            continue;
        if (campo == chiave) {
            qsizetype lf = dati.indexOf('\n', pos);
            if (lf < 0)
                lf = n;
            QByteArrayView v = pos < n ? dati.sliced(pos, lf - pos) : QByteArrayView();
            if (v.endsWith('\r'))
                v.chop(1);
            *valore = v;
            return true;
        }
        if (pos > 1000)
            return false;
    }
    return false;
}

void leggiCostante(QByteArrayView dati, QByteArrayView chiave, double& valore, QString& errore)
{
    QByteArrayView testo;
    if (!cercaChiave(dati, chiave, &testo))
        return;
    double v = 0.0;
    if (StringaSistemaToDouble(QString::fromLatin1(testo), &v) && std::isfinite(v) && v > 0.0) {
        valore = v;
        return;
    }
    if (!errore.isEmpty())
        errore += QLatin1Char(' ');
    errore += QString::fromLatin1(chiave) + QStringLiteral(" \"") + QString::fromLatin1(testo).trimmed() +
              QStringLiteral("\" is not a positive number.");
}

} // namespace

CostantiLog LeggiCostantiLog(QByteArrayView inizio)
{
    CostantiLog k;
    leggiCostante(inizio, "[K_gm]", k.KGm, k.errore);
    k.erroreKGm = !k.errore.isEmpty();
    leggiCostante(inizio, "[K_Lambda]", k.KLambda, k.errore);
    return k;
}

CostantiLog CaricaCostantiRxTx(const QString& percorso)
{
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Fields are searched until the first one ending past byte 1000; the
    // value line after a key may run a little further.
    return LeggiCostantiLog(f.read(8192));
}

// ================================================================ decoding

void DecodificaCampione(QByteArrayView hex, DatiRealTime& d, double kGm, double kLambda)
{
    qsizetype p = 10; // after 42, 01, length, command and status
    auto s16 = [&](double& dest, double fattore) {
        const long w = parolaHex(hex, p);
        p += 4;
        if (w >= 0)
            dest = double(w >= 32768 ? w - 65536 : w) * fattore;
    };
    auto u16 = [&](double& dest, double fattore) {
        const long w = parolaHex(hex, p);
        p += 4;
        if (w >= 0)
            dest = double(w) * fattore;
    };
    for (int i = 7; i >= 0; --i)
        s16(d.TempiInj1[size_t(i)], K_Time_Inj);
    for (int i = 7; i >= 0; --i) {
        const long w = parolaHex(hex, p);
        p += 4;
        if (w < 0)
            continue;
        double t = double(w) * K_Time_Inj;
        if (AbilSommaTempoInj != 0 && t > 0.0)
            t += SommaTempoInj;
        d.TempiInjBnz[size_t(i)] = t;
    }
    for (int i = 7; i >= 0; --i)
        u16(d.TempiInj3[size_t(i)], K_Time_Inj);
    for (int i = 7; i >= 0; --i)
        s16(d.TempiInjGasAgg[size_t(i)], K_Time_Inj);
    {
        const long w = parolaHex(hex, p);
        p += 4;
        if (w == 0)
            d.Giri = 0;
        else if (w > 0)
            d.Giri = interoArrotondato(kGm / double(w));
    }
    u16(d.PressVap, 1.0);
    u16(d.Vacuum, 1.0);
    u16(d.Lambda, kLambda);
    for (uint8_t* b : {&d.Key, &d.EV1, &d.EV2}) {
        const int v = byteHex(hex, p);
        p += 2;
        if (v >= 0)
            *b = uint8_t(v);
    }
    u16(d.LivelloSens, 1.0);
    for (int16_t* t : {&d.TempVap, &d.TempGas}) {
        const long w = parolaHex(hex, p);
        p += 4;
        if (w >= 0)
            *t = int16_t(w >= 32768 ? w - 65536 : w);
    }
    u16(d.Supply, K_Supply);
    u16(d.LivelloGas, 1.0);
}

void DecodificaCampione(QByteArrayView hex, std::vector<DatiRealTime>& buffer)
{
    if (buffer.empty())
        buffer.resize(1);
    DecodificaCampione(hex, buffer.back(), K_gm, K_Lambda);
}

namespace {

// The time and the hex of a live-data reply line; false for any other line.
bool rigaRisposta(QByteArrayView riga, double* tempo, QByteArrayView* hex)
{
    if (riga.size() <= CifreRispostaRealTime)
        return false;
    const QByteArrayView t1 = token(riga, 1);
    if (t1 != "R")
        return false;
    QByteArrayView t2 = token(riga, 2);
    if (t2.size() < CifreRispostaRealTime || t2.sliced(6, 2) != "0C")
        return false;
    t2.chop(1); // the closing quote
    if (t2.size() < CifreRispostaRealTime || t2.size() % 2 != 0)
        return false;
    int x = 0;
    for (qsizetype i = 0; i < t2.size(); i += 2) {
        const int b = byteHex(t2, i);
        if (b < 0)
            return false;
        x ^= b;
    }
    if (x != 0)
        return false;
    const QByteArrayView t0 = token(riga, 0);
    if (t0.size() < 2)
        return false;
    bool ok = false;
    const double v = QByteArray(t0.sliced(1).data(), t0.size() - 1).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *tempo = v;
    *hex = t2;
    return true;
}

} // namespace

bool CampioneDaRigaLog(QByteArrayView riga, DatiRealTime& d, double kGm, double kLambda)
{
    double tempo = 0.0;
    QByteArrayView hex;
    if (!rigaRisposta(riga, &tempo, &hex))
        return false;
    DecodificaCampione(hex, d, kGm, kLambda);
    d.TimeMs = tempo;
    return true;
}

// ================================================================ log windows

bool TempoInizioLogRxTx(const QString& percorso, int32_t* tempo)
{
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    while (!f.atEnd()) {
        QByteArray riga = f.readLine(1 << 20);
        if (riga.endsWith('\n'))
            riga.chop(1);
        if (riga.endsWith('\r'))
            riga.chop(1);
        double t = 0.0;
        QByteArrayView hex;
        if (rigaRisposta(riga, &t, &hex)) {
            *tempo = interoArrotondato(t);
            return true;
        }
    }
    return false;
}

namespace {

// Reads the window starting at inizio: up to DimensioneFinestraLog bytes,
// cut after the last CR LF unless the file ends within them. A single line
// longer than a window is cut where the window ends.
QByteArray leggiFinestra(QFile& f, qint64 inizio, qint64 lunghezza)
{
    if (!f.seek(inizio))
        return {};
    QByteArray blocco = f.read(std::min(DimensioneFinestraLog, lunghezza - inizio));
    if (inizio + blocco.size() >= lunghezza)
        return blocco;
    const qsizetype fine = blocco.lastIndexOf("\r\n");
    if (fine >= 0)
        blocco.truncate(fine + 2);
    return blocco;
}

} // namespace

RisultatoLog CaricaLogRxTx(const QString& percorso, int direzione, PosizioneLog& posizione, double kGm,
                           double kLambda)
{
    RisultatoLog r;
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const qint64 lunghezza = f.size();
    if (!StessoFile(posizione.file, percorso) || posizione.inizi.empty() || posizione.inizi.back() >= lunghezza ||
        lunghezza < posizione.dimensione)
        posizione.azzera(percorso);
    posizione.dimensione = lunghezza;
    QByteArray blocco;
    if (lunghezza > DimensioneFinestraLog) {
        r.finestre = true;
        blocco = leggiFinestra(f, posizione.inizi.back(), lunghezza);
        if (direzione > 0 && posizione.inizi.back() + blocco.size() < lunghezza) {
            posizione.inizi.push_back(posizione.inizi.back() + blocco.size());
            blocco = leggiFinestra(f, posizione.inizi.back(), lunghezza);
        } else if (direzione < 0 && posizione.inizi.size() > 1) {
            posizione.inizi.pop_back();
            blocco = leggiFinestra(f, posizione.inizi.back(), lunghezza);
        }
        r.seekPrev = posizione.inizi.size() > 1;
        r.seekNext = posizione.inizi.back() + blocco.size() < lunghezza;
    } else {
        posizione.azzera(percorso);
        posizione.dimensione = lunghezza;
        blocco = f.readAll();
    }
    r.letto = true;
    r.inizio = posizione.inizi.back();
    r.fine = r.inizio + blocco.size();
    size_t n = 0;
    DatiRealTime d;
    perRiga(blocco, [&](QByteArrayView riga) {
        d = DatiRealTime{};
        if (CampioneDaRigaLog(riga, d, kGm, kLambda)) {
            if (n > 0)
                r.campioni.push_back(d);
            else
                r.campioni[0] = d;
            ++n;
            r.TempoUltimoCampione = interoArrotondato(d.TimeMs);
            if (r.TempoPrimoCampione == 0)
                r.TempoPrimoCampione = r.TempoUltimoCampione;
        }
        return true;
    });
    return r;
}

// ================================================================ text samples

RisultatoTesto LeggiLogTesto(QByteArrayView dati)
{
    RisultatoTesto r;
    // Lines but the first and the last: the first is a heading, the last is
    // what follows the final line end.
    std::vector<QByteArrayView> righe;
    perRiga(dati, [&](QByteArrayView riga) {
        righe.push_back(riga);
        return true;
    });
    size_t n = 0;
    int64_t tempo = 0;
    for (size_t i = 1; i + 1 < righe.size(); ++i) {
        const QByteArrayView riga = righe[i];
        if (riga.isEmpty())
            continue;
        if (riga.contains('|')) {
            if (n > 0)
                r.campioni.emplace_back();
            DatiRealTime& d = r.campioni.back();
            d.TimeMs = double(tempo);
            if (r.TempoPrimoCampione == 0)
                r.TempoPrimoCampione = int32_t(tempo);
            ++n;
            const QList<QByteArray> campi = QByteArray(riga.data(), riga.size()).split('|');
            for (int c = 0; c < 12; ++c) {
                double v = 0.0;
                if (c >= campi.size() || !StringaSistemaToDouble(QString::fromLatin1(campi[c]), &v) ||
                    !std::isfinite(v)) {
                    r.rigaInterrotta = int(i) + 1;
                    return r;
                }
                switch (c) {
                case 0: d.TempiInj1.fill(v / 1000.0); break;
                case 1: d.TempiInjBnz.fill(v / 1000.0); break;
                case 2: d.TempiInj3[0] = v / 1000.0; break;
                case 3: d.TempiInjGasAgg[0] = v / 1000.0; break;
                case 4: d.Giri = interoArrotondato(v); break;
                case 5: d.PressVap = v; break;
                case 6: d.Vacuum = v; break;
                case 7: d.Lambda = v / 1000.0; break;
                case 8: d.LivelloSens = v; break;
                case 9: d.TempVap = corto(v); break;
                case 10: d.TempGas = corto(v); break;
                default: d.Supply = v; break;
                }
            }
        } else if (riga.startsWith('>') && riga.size() >= 4) {
            QByteArray testo(riga.sliced(1).data(), riga.size() - 1);
            testo.replace(' ', QByteArray());
            double v = 0.0;
            if (!StringaSistemaToDouble(QString::fromLatin1(testo), &v) || !std::isfinite(v)) {
                r.rigaInterrotta = int(i) + 1;
                return r;
            }
            tempo = std::clamp<int64_t>(tempo + int64_t(std::clamp(std::floor(v), -4e9, 4e9)),
                                        INT32_MIN, INT32_MAX);
            r.TempoUltimoCampione = int32_t(tempo);
        }
    }
    return r;
}

bool CaricaLogTesto(const QString& percorso, RisultatoTesto* risultato)
{
    bool ok = false;
    const QByteArray dati = leggiTutto(percorso, &ok);
    if (!ok)
        return false;
    *risultato = LeggiLogTesto(dati);
    return true;
}

// ================================================================ cleaning and save

bool PulisciLogRxTx(QByteArrayView dati, QByteArray* pulito)
{
    std::vector<QByteArrayView> righe;
    perRiga(dati, [&](QByteArrayView riga) {
        righe.push_back(riga);
        return true;
    });
    if (righe.size() < 2)
        return false;
    std::vector<bool> tolta(righe.size(), false);
    bool cambiato = false;
    for (size_t i = 0; i + 1 < righe.size(); ++i) {
        const QByteArrayView a = i == 0 ? QByteArrayView() : token(righe[i], 1);
        const QByteArrayView b = token(righe[i + 1], 1);
        if (a == b) {
            tolta[i] = true;
            cambiato = true;
        }
    }
    if (!cambiato)
        return false;
    pulito->clear();
    pulito->reserve(dati.size());
    for (size_t i = 0; i < righe.size(); ++i) {
        if (tolta[i] || righe[i].isEmpty())
            continue;
        pulito->append(righe[i]);
        pulito->append("\r\n");
    }
    return true;
}

bool CleanLogRxTx(const QString& percorso, bool* cambiato, QString* errore)
{
    if (cambiato)
        *cambiato = false;
    if (!QFileInfo::exists(percorso))
        return true;
    bool ok = false;
    const QByteArray dati = leggiTutto(percorso, &ok);
    if (!ok) {
        if (errore)
            *errore = QStringLiteral("cannot read ") + percorso;
        return false;
    }
    QByteArray pulito;
    if (!PulisciLogRxTx(dati, &pulito))
        return true;
    if (!ScriviFileSicuro(percorso, pulito, errore))
        return false;
    if (cambiato)
        *cambiato = true;
    return true;
}

bool StessoFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

bool SalvaCopiaView(const QString& sorgente, const QString& destinazione, const QString& logLive,
                    QString* errore)
{
    if (StessoFile(destinazione, sorgente)) {
        *errore = QStringLiteral("The file shown cannot be saved onto itself.");
        return false;
    }
    if (StessoFile(destinazione, logLive)) {
        *errore = QStringLiteral("The live traffic log cannot be replaced.");
        return false;
    }
    const bool live = StessoFile(sorgente, logLive);
    const bool aperto = live && LogRxTxAperto();
    if (aperto)
        ChiudiLogRxTx();
    bool copiato = false;
    {
        QFile in(sorgente);
        QSaveFile out(destinazione);
        if (!in.open(QIODevice::ReadOnly)) {
            *errore = QStringLiteral("Cannot read ") + sorgente + QStringLiteral(": ") + in.errorString();
        } else if (!out.open(QIODevice::WriteOnly)) {
            *errore = QStringLiteral("Cannot write ") + destinazione + QStringLiteral(": ") + out.errorString();
        } else {
            copiato = true;
            while (copiato && !in.atEnd()) {
                const QByteArray pezzo = in.read(1 << 20);
                if (pezzo.isEmpty() && in.error() != QFileDevice::NoError)
                    copiato = false;
                else if (out.write(pezzo) != pezzo.size())
                    copiato = false;
            }
            if (copiato)
                copiato = out.commit();
            else
                out.cancelWriting();
            if (!copiato)
                *errore = QStringLiteral("Cannot write ") + destinazione + QStringLiteral(": ") + out.errorString();
        }
    }
    if (aperto && !RiapriLogRxTx() && copiato)
        *errore = QStringLiteral("The live traffic log could not be reopened.");
    if (!copiato)
        return false;
    if (TipoFileRegistrazione(destinazione) == TipoRegistrazione::LogRxTx) {
        QString e;
        if (!CleanLogRxTx(destinazione, nullptr, &e))
            *errore = QStringLiteral("CleanLogRxTx_Err: ") + e;
    }
    return true;
}
