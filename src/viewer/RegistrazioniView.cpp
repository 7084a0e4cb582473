#include "viewer/RegistrazioniView.h"

#include "core/Clock.h"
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
#include <cstring>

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

// The lines of a byte block cut at CR LF; callback per line (false stops).
// The last call gets what follows the last CR LF (possibly empty).
template <typename F>
void perRiga(QByteArrayView dati, F&& f)
{
    const char* const base = dati.data();
    const qsizetype n = dati.size();
    qsizetype inizio = 0;
    qsizetype da = 0;
    while (da < n) {
        const void* lf = std::memchr(base + da, '\n', size_t(n - da));
        if (!lf)
            break;
        const qsizetype k = static_cast<const char*>(lf) - base;
        if (k > inizio && base[k - 1] == '\r') {
            if (!f(QByteArrayView(base + inizio, k - 1 - inizio)))
                return;
            inizio = k + 1;
        }
        da = k + 1;
    }
    f(QByteArrayView(base + inizio, n - inizio));
}

// The size of the blocks in which a file is read: at most massimo, and no
// more than the file holds (one byte more, so that its end is seen).
qsizetype bloccoLettura(const QIODevice& file, qsizetype massimo)
{
    return qsizetype(std::clamp<qint64>(file.size() - file.pos() + 1, 1, massimo));
}

// Lines of a file from its start, each cut at LF with one CR before it
// removed, read in blocks; a line longer than a block comes in pieces.
// Stops when f returns false.
template <typename F>
void perRigaFile(QFile& file, F&& f)
{
    const qsizetype Blocco = bloccoLettura(file, 64 << 10);
    QByteArray resto;
    QByteArray buffer(Blocco, Qt::Uninitialized);
    for (;;) {
        const qint64 letti = file.read(buffer.data(), Blocco);
        if (letti <= 0)
            break;
        QByteArrayView dati(buffer.constData(), letti);
        qsizetype inizio = 0;
        for (;;) {
            const qsizetype lf = dati.indexOf('\n', inizio);
            if (lf < 0)
                break;
            QByteArrayView riga = dati.sliced(inizio, lf - inizio);
            if (!resto.isEmpty()) {
                resto.append(riga);
                riga = resto;
            }
            if (riga.endsWith('\r'))
                riga.chop(1);
            if (!f(riga))
                return;
            resto.clear();
            inizio = lf + 1;
        }
        resto.append(dati.sliced(inizio));
        if (resto.size() >= Blocco) {
            if (!f(QByteArrayView(resto)))
                return;
            resto.clear();
        }
    }
    if (!resto.isEmpty()) {
        QByteArrayView riga(resto);
        if (riga.endsWith('\r'))
            riga.chop(1);
        f(riga);
    }
}

// Lets the caller's step run at most every IntervalloEventiUs: the clock is
// read once every ogni calls (a power of two; 256 for lines), so a call
// costs next to nothing in between.
class Ritmo {
public:
    explicit Ritmo(const PassoCaricamento& passo, unsigned ogni = 256)
        : passo_(passo), prossimo_(TempoMicrosecondi() + IntervalloEventiUs), maschera_(ogni - 1)
    {
    }
    void operator()()
    {
        if (!passo_ || (++conta_ & maschera_) != 0)
            return;
        if (TempoMicrosecondi() < prossimo_)
            return;
        passo_();
        prossimo_ = TempoMicrosecondi() + IntervalloEventiUs;
    }

private:
    const PassoCaricamento& passo_;
    double prossimo_;
    unsigned maschera_;
    unsigned conta_ = 0;
};

// The lines of a file cut at CR LF, read in blocks (see perRiga); f gets
// each line and whether it is the last one (what follows the last CR LF).
// False when the file cannot be read to its end; true also when f stopped it.
template <typename F>
bool perRigaCrLfFile(QIODevice& file, F&& f, qsizetype massimo = BloccoFlusso)
{
    // One buffer for the whole file (no larger than the file): the
    // unfinished line moves to its front before the next block is read
    // behind it.
    const qsizetype blocco = bloccoLettura(file, std::max<qsizetype>(massimo, 1));
    QByteArray dati(blocco, Qt::Uninitialized);
    qsizetype resto = 0;
    for (;;) {
        if (dati.size() < resto + blocco)
            dati.resize(resto + blocco);
        const qint64 letti = file.read(dati.data() + resto, blocco);
        if (letti < 0)
            return false;
        const QByteArrayView tutto(dati.data(), resto + letti);
        if (letti == 0) {
            f(tutto, true);
            return true;
        }
        // The unfinished line holds no CR LF, but its last CR may meet the
        // first LF of the new bytes.
        const qsizetype da = std::max<qsizetype>(resto - 1, 0);
        qsizetype fine = tutto.sliced(da).lastIndexOf(QByteArrayView("\r\n"));
        if (fine >= 0)
            fine += da;
        if (fine < 0) {
            resto = tutto.size();
            continue;
        }
        bool continua = true;
        perRiga(tutto.first(fine), [&](QByteArrayView r) { return continua = f(r, false); });
        if (!continua)
            return true;
        resto = tutto.size() - (fine + 2);
        std::memmove(dati.data(), dati.data() + fine + 2, size_t(resto));
    }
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
    TipoRegistrazione tipo = TipoRegistrazione::Sconosciuto;
    perRigaFile(f, [&](QByteArrayView riga) {
        tipo = TipoRigaRegistrazione(riga);
        return tipo == TipoRegistrazione::Sconosciuto;
    });
    return tipo;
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

// The XOR of the bytes of a hex text; -1 when a digit is not hex (the
// count is even).
int xorHex(const char* h, qsizetype n)
{
    int x = 0;
    int guasto = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        const int a = TabellaHex[uint8_t(h[i])];
        const int b = TabellaHex[uint8_t(h[i + 1])];
        guasto |= a | b;
        x ^= int((unsigned(a) << 4) | unsigned(b & 15));
    }
    return guasto < 0 ? -1 : (x & 0xFF);
}

// The time in token 0 (after its quote): plain digits are read here, any
// other form by the general conversion.
bool tempoRiga(QByteArrayView t0, double* tempo)
{
    if (t0.size() < 2)
        return false;
    const QByteArrayView t = t0.sliced(1);
    if (t.size() <= 15) {
        int64_t v = 0;
        bool cifre = true;
        for (char c : t) {
            if (c < '0' || c > '9') {
                cifre = false;
                break;
            }
            v = v * 10 + (c - '0');
        }
        if (cifre) {
            *tempo = double(v);
            return true;
        }
    }
    bool ok = false;
    const double v = QByteArray(t.data(), t.size()).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *tempo = v;
    return true;
}

// The time and the hex of a live-data reply line; false for any other line.
bool rigaRisposta(QByteArrayView riga, double* tempo, QByteArrayView* hex)
{
    if (riga.size() <= CifreRispostaRealTime)
        return false;
    // Tokens 0 to 2 at single blanks.
    const char* const p = riga.data();
    const qsizetype n = riga.size();
    const char* b1 = static_cast<const char*>(std::memchr(p, ' ', size_t(n)));
    if (!b1 || b1 + 2 >= p + n || b1[1] != 'R' || b1[2] != ' ')
        return false;
    const char* h = b1 + 3;
    const char* fine = static_cast<const char*>(std::memchr(h, ' ', size_t(p + n - h)));
    if (!fine)
        fine = p + n;
    qsizetype lunghezza = fine - h;
    if (lunghezza < CifreRispostaRealTime || h[6] != '0' || h[7] != 'C')
        return false;
    --lunghezza; // the closing quote
    if (lunghezza < CifreRispostaRealTime || lunghezza % 2 != 0)
        return false;
    if (xorHex(h, lunghezza) != 0)
        return false;
    if (!tempoRiga(QByteArrayView(p, b1 - p), tempo))
        return false;
    *hex = QByteArrayView(h, lunghezza);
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
    bool trovato = false;
    perRigaFile(f, [&](QByteArrayView riga) {
        double t = 0.0;
        QByteArrayView hex;
        if (rigaRisposta(riga, &t, &hex)) {
            *tempo = interoArrotondato(t);
            trovato = true;
        }
        return !trovato;
    });
    return trovato;
}

namespace {

// Reads the window starting at inizio: up to DimensioneFinestraLog bytes,
// cut after the last CR LF unless the file ends within them. A single line
// longer than a window is cut where the window ends.
void leggiFinestra(QFile& f, qint64 inizio, qint64 lunghezza, QByteArray& blocco)
{
    blocco.resize(0);
    if (!f.seek(inizio))
        return;
    blocco.resize(qsizetype(std::min(DimensioneFinestraLog, lunghezza - inizio)));
    const qint64 letti = f.read(blocco.data(), blocco.size());
    blocco.resize(qsizetype(std::max<qint64>(letti, 0)));
    if (inizio + blocco.size() >= lunghezza)
        return;
    const qsizetype fine = blocco.lastIndexOf("\r\n");
    if (fine >= 0)
        blocco.resize(fine + 2);
}

} // namespace

RisultatoLog CaricaLogRxTx(const QString& percorso, int direzione, PosizioneLog& posizione, double kGm,
                           double kLambda, const PassoCaricamento& passo, std::vector<DatiRealTime>* riuso)
{
    RisultatoLog r;
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    if (riuso) {
        r.campioni = std::move(*riuso);
        r.campioni.assign(1, DatiRealTime{});
    }
    const qint64 lunghezza = f.size();
    if (!StessoFile(posizione.file, percorso) || posizione.inizi.empty() || posizione.inizi.back() >= lunghezza ||
        lunghezza < posizione.dimensione)
        posizione.azzera(percorso);
    posizione.dimensione = lunghezza;
    QByteArray& blocco = posizione.finestra;
    if (lunghezza > DimensioneFinestraLog) {
        r.finestre = true;
        leggiFinestra(f, posizione.inizi.back(), lunghezza, blocco);
        if (direzione > 0 && posizione.inizi.back() + blocco.size() < lunghezza) {
            posizione.inizi.push_back(posizione.inizi.back() + blocco.size());
            leggiFinestra(f, posizione.inizi.back(), lunghezza, blocco);
        } else if (direzione < 0 && posizione.inizi.size() > 1) {
            posizione.inizi.pop_back();
            leggiFinestra(f, posizione.inizi.back(), lunghezza, blocco);
        }
        r.seekPrev = posizione.inizi.size() > 1;
        r.seekNext = posizione.inizi.back() + blocco.size() < lunghezza;
    } else {
        posizione.azzera(percorso);
        posizione.dimensione = lunghezza;
        leggiFinestra(f, 0, lunghezza, blocco);
    }
    r.letto = true;
    r.inizio = posizione.inizi.back();
    r.fine = r.inizio + blocco.size();
    size_t n = 0;
    Ritmo ritmo(passo);
    r.campioni.reserve(size_t(blocco.size() / (CifreRispostaRealTime + 8)) + 1);
    perRiga(blocco, [&](QByteArrayView riga) {
        ritmo();
        double tempo = 0.0;
        QByteArrayView hex;
        if (!rigaRisposta(riga, &tempo, &hex))
            return true;
        // Decoded in place into a cleared element.
        DatiRealTime& d = n > 0 ? r.campioni.emplace_back() : (r.campioni[0] = DatiRealTime{});
        DecodificaCampione(hex, d, kGm, kLambda);
        d.TimeMs = tempo;
        ++n;
        r.TempoUltimoCampione = interoArrotondato(d.TimeMs);
        if (r.TempoPrimoCampione == 0)
            r.TempoPrimoCampione = r.TempoUltimoCampione;
        return true;
    });
    return r;
}

// ================================================================ text samples

namespace {

// The number after ">" with every blank removed.
bool passoTempo(QByteArrayView testo, double* v)
{
    char buffer[64];
    qsizetype n = 0;
    for (char c : testo) {
        if (c == ' ')
            continue;
        if (n == qsizetype(sizeof buffer)) {
            QByteArray lungo(testo.data(), testo.size());
            lungo.replace(' ', QByteArray());
            return ByteSistemaToDouble(lungo, v) && std::isfinite(*v);
        }
        buffer[n++] = c;
    }
    return ByteSistemaToDouble(QByteArrayView(buffer, n), v) && std::isfinite(*v);
}

// Fields 0 to 11 of a sample line into d, in order; false at the first one
// that is missing or does not convert (the ones before stay in d).
bool campiTesto(QByteArrayView riga, DatiRealTime& d)
{
    const char* p = riga.data();
    const char* const fine = p + riga.size();
    bool altri = true; // a field is left
    for (int c = 0; c < 12; ++c) {
        if (!altri)
            return false;
        const char* barra = static_cast<const char*>(std::memchr(p, '|', size_t(fine - p)));
        const char* fineCampo = barra ? barra : fine;
        double v = 0.0;
        if (!ByteSistemaToDouble(QByteArrayView(p, fineCampo - p), &v) || !std::isfinite(v))
            return false;
        altri = barra != nullptr;
        p = barra ? barra + 1 : fine;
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
    return true;
}

} // namespace

namespace {

// The text sample reader fed one line at a time, from the second line on
// (the first is a heading); the caller leaves out the last line (what
// follows the final line end). False once reading stopped.
class LettoreTesto {
public:
    explicit LettoreTesto(RisultatoTesto& r) : r_(r) {}
    bool riga(QByteArrayView riga)
    {
        ++numero_;
        if (riga.isEmpty())
            return true;
        if (std::memchr(riga.data(), '|', size_t(riga.size()))) {
            if (n_ > 0)
                r_.campioni.emplace_back();
            DatiRealTime& d = r_.campioni.back();
            d.TimeMs = double(tempo_);
            if (r_.TempoPrimoCampione == 0)
                r_.TempoPrimoCampione = int32_t(tempo_);
            ++n_;
            if (!campiTesto(riga, d)) {
                r_.rigaInterrotta = numero_;
                return false;
            }
        } else if (riga.startsWith('>') && riga.size() >= 4) {
            double v = 0.0;
            if (!passoTempo(riga.sliced(1), &v)) {
                r_.rigaInterrotta = numero_;
                return false;
            }
            tempo_ = std::clamp<int64_t>(tempo_ + int64_t(std::clamp(std::floor(v), -4e9, 4e9)), INT32_MIN,
                                         INT32_MAX);
            r_.TempoUltimoCampione = int32_t(tempo_);
        }
        return true;
    }

private:
    RisultatoTesto& r_;
    size_t n_ = 0;
    int64_t tempo_ = 0;
    int numero_ = 1; // 1-based number of the line, the heading read
};

// A buffer for a text file of so many bytes: room for a sample every 48
// bytes or so, so that a long file does not move it again and again; the
// room the buffer has already is kept.
void preparaCampioni(std::vector<DatiRealTime>& campioni, qint64 byte)
{
    campioni.assign(1, DatiRealTime{});
    campioni.reserve(size_t(std::max<qint64>(byte, 0) / 48) + 1);
}

} // namespace

RisultatoTesto LeggiLogTesto(QByteArrayView dati, const PassoCaricamento& passo)
{
    RisultatoTesto r;
    const qsizetype ultimoCrLf = dati.lastIndexOf(QByteArrayView("\r\n"));
    if (ultimoCrLf < 0)
        return r;
    const QByteArrayView corpo = dati.first(ultimoCrLf);
    preparaCampioni(r.campioni, corpo.size());
    LettoreTesto lettore(r);
    Ritmo ritmo(passo);
    bool prima = true;
    perRiga(corpo, [&](QByteArrayView riga) {
        ritmo();
        if (prima) {
            prima = false;
            return true;
        }
        return lettore.riga(riga);
    });
    return r;
}

bool CaricaLogTesto(QIODevice& in, RisultatoTesto* risultato, const PassoCaricamento& passo, qsizetype blocco)
{
    // The samples go into the buffer the caller passed.
    RisultatoTesto r;
    r.campioni = std::move(risultato->campioni);
    preparaCampioni(r.campioni, in.size() - in.pos());
    LettoreTesto lettore(r);
    Ritmo ritmo(passo);
    bool prima = true;
    const bool letto = perRigaCrLfFile(
        in,
        [&](QByteArrayView riga, bool ultima) {
            ritmo();
            if (prima || ultima) {
                prima = false;
                return true;
            }
            return lettore.riga(riga);
        },
        blocco);
    *risultato = std::move(r);
    return letto;
}

bool CaricaLogTesto(const QString& percorso, RisultatoTesto* risultato, const PassoCaricamento& passo)
{
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    CaricaLogTesto(f, risultato, passo);
    return true;
}

// ================================================================ cleaning and save

namespace {

// The cleaning over the lines of a log given one at a time: a line is held
// until the next one tells whether it stays (of neighbours with the same tag
// only the last one does; the first line is compared as having no tag).
// Kept lines that are not empty go to scrivi, each without its line end.
class Pulitura {
public:
    // False when scrivi asked to stop.
    template <typename F>
    bool riga(QByteArrayView r, F&& scrivi)
    {
        bool continua = true;
        if (haPrecedente_) {
            const QByteArrayView a = primo_ ? QByteArrayView() : token(precedente_, 1);
            if (a == token(r, 1))
                cambiato = true;
            else if (!precedente_.isEmpty())
                continua = scrivi(QByteArrayView(precedente_));
            primo_ = false;
        }
        precedente_.resize(0);
        precedente_.append(r);
        haPrecedente_ = true;
        return continua;
    }
    // The last line stays.
    template <typename F>
    bool fine(F&& scrivi)
    {
        return !haPrecedente_ || precedente_.isEmpty() || scrivi(QByteArrayView(precedente_));
    }
    bool cambiato = false;

private:
    QByteArray precedente_;
    bool haPrecedente_ = false;
    bool primo_ = true;
};

} // namespace

bool PulisciLogRxTx(QByteArrayView dati, QByteArray* pulito)
{
    Pulitura p;
    QByteArray fuori;
    fuori.reserve(dati.size());
    auto scrivi = [&](QByteArrayView r) {
        fuori.append(r).append("\r\n");
        return true;
    };
    perRiga(dati, [&](QByteArrayView r) { return p.riga(r, scrivi); });
    p.fine(scrivi);
    if (!p.cambiato)
        return false;
    *pulito = std::move(fuori);
    return true;
}

bool PulisciLogRxTx(QIODevice& in, QIODevice& out, bool* cambiato, const PassoCaricamento& passo, qsizetype blocco)
{
    Pulitura p;
    Ritmo ritmo(passo);
    QByteArray uscita;
    uscita.reserve(bloccoLettura(in, BloccoFlusso) + 4096);
    bool scritto = true;
    auto scrivi = [&](QByteArrayView r) {
        uscita.append(r).append("\r\n");
        if (uscita.size() >= BloccoFlusso) {
            scritto = out.write(uscita) == uscita.size();
            uscita.resize(0);
        }
        return scritto;
    };
    const bool letto = perRigaCrLfFile(
        in,
        [&](QByteArrayView r, bool) {
            ritmo();
            return p.riga(r, scrivi);
        },
        blocco);
    if (letto && scritto)
        p.fine(scrivi);
    if (scritto && !uscita.isEmpty())
        scritto = out.write(uscita) == uscita.size();
    *cambiato = p.cambiato;
    return letto && scritto;
}

bool CleanLogRxTx(const QString& percorso, bool* cambiato, QString* errore, const PassoCaricamento& passo)
{
    if (cambiato)
        *cambiato = false;
    if (!QFileInfo::exists(percorso))
        return true;
    auto erroreLettura = [&] {
        if (errore)
            *errore = QStringLiteral("cannot read ") + percorso;
        return false;
    };
    // First a look for a line that goes (in a log saved by the viewer the
    // first one), then the rewrite through a temporary file.
    {
        QFile f(percorso);
        if (!f.open(QIODevice::ReadOnly))
            return erroreLettura();
        Pulitura p;
        Ritmo ritmo(passo);
        auto niente = [](QByteArrayView) { return true; };
        if (!perRigaCrLfFile(f, [&](QByteArrayView r, bool) {
                ritmo();
                p.riga(r, niente);
                return !p.cambiato;
            }))
            return erroreLettura();
        if (!p.cambiato)
            return true;
    }
    QFile in(percorso);
    QSaveFile out(percorso);
    if (!in.open(QIODevice::ReadOnly))
        return erroreLettura();
    if (!out.open(QIODevice::WriteOnly)) {
        if (errore)
            *errore = out.errorString();
        return false;
    }
    bool tolte = false;
    const bool pulito = PulisciLogRxTx(in, out, &tolte, passo);
    if (!pulito || !out.commit()) {
        if (errore)
            *errore = in.error() != QFileDevice::NoError ? QStringLiteral("cannot read ") + percorso : out.errorString();
        out.cancelWriting();
        return false;
    }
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

namespace {

// Copies the file through a temporary file and a rename.
bool copiaFile(const QString& sorgente, const QString& destinazione, QString* errore, const PassoCaricamento& passo)
{
    QFile in(sorgente);
    QSaveFile out(destinazione);
    if (!in.open(QIODevice::ReadOnly)) {
        *errore = QStringLiteral("Cannot read ") + sorgente + QStringLiteral(": ") + in.errorString();
        return false;
    }
    if (!out.open(QIODevice::WriteOnly)) {
        *errore = QStringLiteral("Cannot write ") + destinazione + QStringLiteral(": ") + out.errorString();
        return false;
    }
    Ritmo ritmo(passo, 1);
    QByteArray pezzo(bloccoLettura(in, 1 << 20), Qt::Uninitialized);
    for (;;) {
        ritmo();
        const qint64 letti = in.read(pezzo.data(), pezzo.size());
        if (letti == 0)
            break;
        if (letti < 0) {
            *errore = QStringLiteral("Cannot read ") + sorgente + QStringLiteral(": ") + in.errorString();
            out.cancelWriting();
            return false;
        }
        if (out.write(pezzo.constData(), letti) != letti)
            break;
    }
    if (out.error() == QFileDevice::NoError && out.commit())
        return true;
    *errore = QStringLiteral("Cannot write ") + destinazione + QStringLiteral(": ") + out.errorString();
    out.cancelWriting();
    return false;
}

enum class EsitoCopiaPulita { Scritta, NienteDaTogliere, Fallita };

// The copy of a traffic log written already cleaned, in one pass. When no
// line goes the copy is dropped (the caller copies the file as it is).
EsitoCopiaPulita copiaPulita(const QString& sorgente, const QString& destinazione, const PassoCaricamento& passo)
{
    QFile in(sorgente);
    QSaveFile out(destinazione);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return EsitoCopiaPulita::Fallita;
    bool cambiato = false;
    const bool pulito = PulisciLogRxTx(in, out, &cambiato, passo);
    if (!pulito || !cambiato) {
        out.cancelWriting();
        return pulito ? EsitoCopiaPulita::NienteDaTogliere : EsitoCopiaPulita::Fallita;
    }
    return out.commit() ? EsitoCopiaPulita::Scritta : EsitoCopiaPulita::Fallita;
}

} // namespace

bool SalvaCopiaView(const QString& sorgente, const QString& destinazione, const QString& logLive,
                    QString* errore, const PassoCaricamento& passo)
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
    // A traffic log is copied and cleaned in one pass; when that fails the
    // file is copied as it is and then cleaned in place.
    bool copiato = false;
    bool pulito = false;
    if (TipoFileRegistrazione(sorgente) == TipoRegistrazione::LogRxTx) {
        const EsitoCopiaPulita e = copiaPulita(sorgente, destinazione, passo);
        copiato = e == EsitoCopiaPulita::Scritta;
        pulito = e != EsitoCopiaPulita::Fallita;
    }
    if (!copiato)
        copiato = copiaFile(sorgente, destinazione, errore, passo);
    if (aperto && !RiapriLogRxTx() && copiato)
        *errore = QStringLiteral("The live traffic log could not be reopened.");
    if (!copiato)
        return false;
    if (!pulito && TipoFileRegistrazione(destinazione) == TipoRegistrazione::LogRxTx) {
        QString e;
        if (!CleanLogRxTx(destinazione, nullptr, &e, passo))
            *errore = QStringLiteral("CleanLogRxTx_Err: ") + e;
    }
    return true;
}
