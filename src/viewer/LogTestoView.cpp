#include "viewer/LogTestoView.h"

#include "viewer/LetturaRighe.h"

#include "util/LetturaFile.h"
#include "util/NumeroSistema.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

using namespace registrazioni;

namespace {

int16_t corto(double v)
{
    const double r = ArrotondaPari(v);
    if (!std::isfinite(r))
        return 0;
    return int16_t(std::clamp(r, -32768.0, 32767.0));
}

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

// The numbers of fields 0 to 11 of a sample line into v, in order; returns
// how many converted before the first one that is missing or does not (12
// when all did). sep is the system's decimal separator.
int numeriTesto(QByteArrayView riga, double* v, char sep)
{
    const char* p = riga.data();
    const char* const fine = p + riga.size();
    for (int c = 0; c < 12; ++c) {
        // Most fields are plain numbers, read in one pass up to their "|".
        const char* fineCampo = NumeroSistemaSemplice(p, fine, sep, &v[c]);
        if (!fineCampo || (fineCampo != fine && *fineCampo != '|')) {
            const char* barra = static_cast<const char*>(std::memchr(p, '|', size_t(fine - p)));
            fineCampo = barra ? barra : fine;
            if (!ByteSistemaToDouble(QByteArrayView(p, fineCampo - p), &v[c]) || !std::isfinite(v[c]))
                return c;
        }
        if (fineCampo == fine)
            return c + 1;
        p = fineCampo + 1;
    }
    return 12;
}

// Field c of a sample line, of value v, into d.
inline void campoTesto(DatiRealTime& d, int c, double v)
{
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

// The sample of a line at the running time: its fields in order up to the
// first one that is missing or does not convert (false then; the ones
// before stay).
bool campioneTesto(QByteArrayView riga, double tempo, char sep, DatiRealTime& d)
{
    double v[12];
    const int letti = numeriTesto(riga, v, sep);
    d.TimeMs = tempo;
    if (letti == 12) {
        [&]<int... C>(std::integer_sequence<int, C...>) { (campoTesto(d, C, v[C]), ...); }(
            std::make_integer_sequence<int, 12>{});
        return true;
    }
    for (int c = 0; c < letti; ++c)
        campoTesto(d, c, v[c]);
    return false;
}

enum class RigaTesto { Altro, Campione, Passo };

// What a line of a text sample file is: a sample (it holds a "|"), a time
// step (">" and at least three more characters) or anything else.
RigaTesto tipoRigaTesto(QByteArrayView riga)
{
    if (riga.isEmpty())
        return RigaTesto::Altro;
    if (std::memchr(riga.data(), '|', size_t(riga.size())))
        return RigaTesto::Campione;
    if (riga.startsWith('>') && riga.size() >= 4)
        return RigaTesto::Passo;
    return RigaTesto::Altro;
}

// The step of a ">" line in whole ms; false when it does not convert.
bool passoRiga(QByteArrayView riga, char sep, int64_t* passo)
{
    double v = 0.0;
    const char* const fine = riga.data() + riga.size();
    if (NumeroSistemaSemplice(riga.data() + 1, fine, sep, &v) != fine && !passoTempo(riga.sliced(1), &v))
        return false;
    *passo = int64_t(std::clamp(std::floor(v), -LimiteTempoMs, LimiteTempoMs));
    return true;
}

int64_t dopoPasso(int64_t tempo, int64_t passo)
{
    return std::clamp<int64_t>(tempo + passo, -int64_t(LimiteTempoMs), int64_t(LimiteTempoMs));
}

// The time steps of a run of lines. Each step adds and clamps the running
// time to the times a double keeps exactly; clamps compose, so the run takes
// a time t before it to min(max(t + somma, basso), alto). The sum itself
// stops at +-2^62: beyond twice the clamp its size changes nothing.
struct PassiTempo {
    int64_t somma = 0;
    int64_t basso = INT64_MIN / 4;
    int64_t alto = INT64_MAX / 4;
    void aggiungi(int64_t passo)
    {
        constexpr int64_t Tetto = int64_t(1) << 62;
        somma = std::clamp<int64_t>(somma + passo, -Tetto, Tetto);
        basso = dopoPasso(basso, passo);
        alto = dopoPasso(alto, passo);
    }
    int64_t dopo(int64_t tempo) const { return std::clamp(tempo + somma, basso, alto); }
};

// A piece of a text file counted: its lines, its samples and its steps,
// up to a ">" line that does not convert, where reading stops.
struct ContoPezzo {
    int righe = 0;
    size_t campioni = 0;
    PassiTempo passi;
    bool fermo = false;
};

ContoPezzo contaPezzo(QByteArrayView pezzo, char sep, Ritmo* ritmo)
{
    ContoPezzo c;
    perRiga(pezzo, [&](QByteArrayView riga) {
        if (ritmo)
            (*ritmo)();
        ++c.righe;
        switch (tipoRigaTesto(riga)) {
        case RigaTesto::Campione: ++c.campioni; break;
        case RigaTesto::Passo: {
            int64_t passo = 0;
            if (!passoRiga(riga, sep, &passo)) {
                c.fermo = true;
                return false;
            }
            c.passi.aggiungi(passo);
            break;
        }
        case RigaTesto::Altro: break;
        }
        return true;
    });
    return c;
}

// A piece of a text file read into its samples, from the running time and
// the number of the line before it.
struct EsitoPezzo {
    size_t campioni = 0;          // written, the one where reading stopped included
    int64_t primoTempo = 0;       // time of the first sample whose time is not 0
    bool passi = false;           // a ">" line was read
    bool indietro = false;        // one of them was below 0
    int64_t tempoUltimoPasso = 0; // the running time after the last one
    int rigaInterrotta = 0;       // 1-based line where reading stopped, 0 when whole
};

EsitoPezzo leggiPezzo(QByteArrayView pezzo, DatiRealTime* campioni, int64_t tempo, int numero, char sep, Ritmo* ritmo)
{
    EsitoPezzo e;
    perRiga(pezzo, [&](QByteArrayView riga) {
        if (ritmo)
            (*ritmo)();
        ++numero;
        switch (tipoRigaTesto(riga)) {
        case RigaTesto::Campione: {
            // Made in its place (a copy would move all its bytes once more).
            DatiRealTime& d = campioni[e.campioni++];
            d = DatiRealTime{};
            if (e.primoTempo == 0)
                e.primoTempo = tempo;
            const bool letto = campioneTesto(riga, double(tempo), sep, d);
            if (!letto) {
                e.rigaInterrotta = numero;
                return false;
            }
            break;
        }
        case RigaTesto::Passo: {
            int64_t passo = 0;
            if (!passoRiga(riga, sep, &passo)) {
                e.rigaInterrotta = numero;
                return false;
            }
            tempo = dopoPasso(tempo, passo);
            e.passi = true;
            e.indietro = e.indietro || passo < 0;
            e.tempoUltimoPasso = tempo;
            break;
        }
        case RigaTesto::Altro: break;
        }
        return true;
    });
    return e;
}

// At most this many threads read a long text, each its own piece.
constexpr int MassimoFiliTesto = 8;
// Lines shorter than this are read by the calling thread alone.
constexpr qsizetype SogliaFiliTesto = 1 << 20;
// The blocks in which a text file is read: each thread's piece of one stays
// in its cache from the counting to the reading.
constexpr qsizetype BloccoTesto = 4 << 20;

int filiTesto()
{
    static const int n = std::clamp(int(std::thread::hardware_concurrency()), 1, MassimoFiliTesto);
    return n;
}

// Threads kept for a whole load: esegui(n, f) runs f(0) to f(n - 1), f(0)
// on the calling thread and the others each on a thread of the team, which
// waits for the next run between runs; the caller lets the window's step run
// while it waits for them. A thread that cannot be started leaves its part
// to the caller.
class Squadra {
public:
    explicit Squadra(Ritmo& ritmo) : ritmo_(ritmo) {}
    Squadra(const Squadra&) = delete;
    Squadra& operator=(const Squadra&) = delete;
    ~Squadra()
    {
        {
            std::lock_guard<std::mutex> l(m_);
            fine_ = true;
        }
        via_.notify_all();
        for (std::thread& t : fili_)
            t.join();
    }

    template <typename F>
    void esegui(int n, F&& f)
    {
        while (int(fili_.size()) < n - 1) {
            try {
                fili_.emplace_back([this, k = int(fili_.size()) + 1, g = giro_] { lavora(k, g); });
            } catch (const std::system_error&) {
                break;
            }
        }
        const int conFili = std::min(n - 1, int(fili_.size()));
        if (conFili > 0) {
            {
                std::lock_guard<std::mutex> l(m_);
                lavoro_ = [](void* d, int i) { (*static_cast<std::remove_reference_t<F>*>(d))(i); };
                dati_ = &f;
                quanti_ = conFili;
                restanti_ = conFili;
                ++giro_;
            }
            via_.notify_all();
        }
        f(0);
        for (int i = conFili + 1; i < n; ++i)
            f(i);
        std::unique_lock<std::mutex> l(m_);
        while (!fatto_.wait_for(l, std::chrono::milliseconds(5), [&] { return restanti_ == 0; })) {
            l.unlock();
            ritmo_.controlla();
            l.lock();
        }
    }

private:
    // Thread k runs its part of each run after the run g it was started in.
    void lavora(int k, unsigned g)
    {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            via_.wait(l, [&] { return fine_ || giro_ != g; });
            if (fine_)
                return;
            g = giro_;
            if (k > quanti_)
                continue;
            void (*const lavoro)(void*, int) = lavoro_;
            void* const dati = dati_;
            l.unlock();
            lavoro(dati, k);
            l.lock();
            if (--restanti_ == 0)
                fatto_.notify_one();
        }
    }

    Ritmo& ritmo_;
    std::vector<std::thread> fili_;
    std::mutex m_;
    std::condition_variable via_, fatto_;
    void (*lavoro_)(void*, int) = nullptr;
    void* dati_ = nullptr;
    int quanti_ = 0;
    int restanti_ = 0;
    unsigned giro_ = 0;
    bool fine_ = false;
};

// Asks for huge pages behind the room a buffer has beyond its samples: a
// long file then faults its new samples in a few hundred steps, not in
// hundreds of thousands.
void chiediPagineGrandi(std::vector<DatiRealTime>& v)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t Pagina = uintptr_t(2) << 20;
    const uintptr_t da = (reinterpret_cast<uintptr_t>(v.data() + v.size()) + Pagina - 1) & ~(Pagina - 1);
    const uintptr_t a = reinterpret_cast<uintptr_t>(v.data() + v.capacity()) & ~(Pagina - 1);
    if (a > da)
        madvise(reinterpret_cast<void*>(da), size_t(a - da), MADV_HUGEPAGE);
#else
    (void)v;
#endif
}

// Faults in the pages of the room [da, a) of a buffer before its samples are
// made there, so that the threads share the faults.
void popolaPagine(const DatiRealTime* da, const DatiRealTime* a)
{
#if defined(__linux__)
    constexpr int PopolaScrittura = 23; // MADV_POPULATE_WRITE (Linux 5.14); older kernels refuse it
    constexpr uintptr_t Pagina = 4096;
    const uintptr_t inizio = (reinterpret_cast<uintptr_t>(da) + Pagina - 1) & ~(Pagina - 1);
    const uintptr_t fine = reinterpret_cast<uintptr_t>(a) & ~(Pagina - 1);
    if (fine > inizio)
        madvise(reinterpret_cast<void*>(inizio), size_t(fine - inizio), PopolaScrittura);
#else
    (void)da;
    (void)a;
#endif
}

// Cuts whole lines (see perRiga) into at most n pieces of about the same
// size, each at a CR LF (which never belongs to a piece); returns how many.
int dividiRighe(QByteArrayView righe, int n, std::array<QByteArrayView, MassimoFiliTesto>& pezzi)
{
    int quanti = 0;
    qsizetype inizio = 0;
    for (int k = 1; k < n; ++k) {
        const qsizetype obiettivo = std::max(righe.size() / n * k, inizio);
        const qsizetype crLf = righe.indexOf(QByteArrayView("\r\n"), obiettivo);
        if (crLf < 0)
            break;
        pezzi[size_t(quanti++)] = righe.sliced(inizio, crLf - inizio);
        inizio = crLf + 2;
    }
    pezzi[size_t(quanti++)] = righe.sliced(inizio);
    return quanti;
}

// The text sample reader fed whole lines (see perRiga), the heading first;
// the caller leaves out the last line (what follows the final line end).
// Long runs of lines are read by several threads, each its own piece: the
// pieces are counted first, so that each knows where its samples go, its
// running time and the number of its first line.
class LettoreTesto {
public:
    // byte: about how long the text is, to make room for its samples. The
    // samples the buffer holds already are overwritten, not made again.
    LettoreTesto(RisultatoTesto& r, const PassoCaricamento& passo, qint64 byte)
        : r_(r), ritmo_(passo), squadra_(ritmo_), sep_(char(SeparatoreSistema().unicode()))
    {
        // Room for a sample every 48 bytes or so, so that a long text does
        // not move the buffer again and again.
        const size_t stima = size_t(std::max<qint64>(byte, 0) / 48) + 1;
        std::vector<DatiRealTime>& v = r_.campioni;
        if (v.capacity() < stima) {
            v.clear();
            v.reserve(stima);
            chiediPagineGrandi(v);
        }
    }

    // False once reading stopped.
    bool righe(QByteArrayView righe)
    {
        if (fermo_)
            return false;
        if (intestazione_) {
            intestazione_ = false;
            const qsizetype crLf = righe.indexOf(QByteArrayView("\r\n"));
            if (crLf < 0)
                return true;
            righe = righe.sliced(crLf + 2);
        }
        std::array<QByteArrayView, MassimoFiliTesto> pezzi;
        const int quanti = dividiRighe(righe, righe.size() >= SogliaFiliTesto ? filiTesto() : 1, pezzi);
        std::array<ContoPezzo, MassimoFiliTesto> conti;
        squadra_.esegui(quanti, [&](int i) { conti[size_t(i)] = contaPezzo(pezzi[size_t(i)], sep_, i == 0 ? &ritmo_ : nullptr); });

        // Where each piece starts; the pieces after a stop are not read.
        std::array<size_t, MassimoFiliTesto> primo{};
        std::array<int64_t, MassimoFiliTesto> tempo{};
        std::array<int, MassimoFiliTesto> numero{};
        size_t n = n_;
        int64_t t = tempo_;
        int riga = numero_;
        int letti = 0;
        while (letti < quanti) {
            const ContoPezzo& c = conti[size_t(letti)];
            primo[size_t(letti)] = n;
            tempo[size_t(letti)] = t;
            numero[size_t(letti)] = riga;
            ++letti;
            n += c.campioni;
            t = c.passi.dopo(t);
            riga += c.righe;
            if (c.fermo)
                break;
        }
        faiPosto(n, letti);

        DatiRealTime* const base = r_.campioni.data();
        std::array<EsitoPezzo, MassimoFiliTesto> esiti;
        squadra_.esegui(letti, [&](int i) {
            const size_t k = size_t(i);
            esiti[k] = leggiPezzo(pezzi[k], base + primo[k], tempo[k], numero[k], sep_, i == 0 ? &ritmo_ : nullptr);
        });
        for (size_t k = 0; k < size_t(letti); ++k) {
            const EsitoPezzo& e = esiti[k];
            n_ += e.campioni;
            if (r_.TempoPrimoCampione == 0)
                r_.TempoPrimoCampione = e.primoTempo;
            if (e.passi)
                r_.TempoUltimoCampione = e.tempoUltimoPasso;
            r_.tempiIndietro = r_.tempiIndietro || e.indietro;
            if (e.rigaInterrotta > 0) {
                r_.rigaInterrotta = e.rigaInterrotta;
                fermo_ = true;
                return false;
            }
        }
        tempo_ = t;
        numero_ = riga;
        return true;
    }

    // The buffer holds the samples read: the first one alone when none
    // (with its values all zero).
    void chiudi()
    {
        std::vector<DatiRealTime>& v = r_.campioni;
        v.resize(std::max<size_t>(n_, 1));
        if (n_ == 0)
            v[0] = DatiRealTime{};
    }

private:
    // Room for n samples: the buffer grows over the room it has, whose new
    // pages the threads fault in first, each its own part.
    void faiPosto(size_t n, int fili)
    {
        std::vector<DatiRealTime>& v = r_.campioni;
        if (v.size() >= n)
            return;
        if (v.capacity() < n) {
            v.resize(std::min(v.size(), n_)); // only the samples read move
            v.reserve(std::max(n, v.capacity() * 2));
            chiediPagineGrandi(v);
        }
        const DatiRealTime* da = v.data() + v.size();
        const size_t nuovi = n - v.size();
        squadra_.esegui(fili, [&](int i) {
            popolaPagine(da + nuovi * size_t(i) / size_t(fili), da + nuovi * size_t(i + 1) / size_t(fili));
        });
        v.resize(n);
    }

    RisultatoTesto& r_;
    Ritmo ritmo_;
    Squadra squadra_;
    const char sep_;
    bool intestazione_ = true;
    bool fermo_ = false;
    size_t n_ = 0;       // samples read
    int64_t tempo_ = 0;  // the running time
    int numero_ = 1;     // lines read, the heading included
};

} // namespace

RisultatoTesto LeggiLogTesto(QByteArrayView dati, const PassoCaricamento& passo)
{
    RisultatoTesto r;
    const qsizetype ultimoCrLf = dati.lastIndexOf(QByteArrayView("\r\n"));
    if (ultimoCrLf < 0)
        return r;
    const QByteArrayView corpo = dati.first(ultimoCrLf);
    LettoreTesto lettore(r, passo, corpo.size());
    lettore.righe(corpo);
    lettore.chiudi();
    return r;
}

bool CaricaLogTesto(QIODevice& in, RisultatoTesto* risultato, const PassoCaricamento& passo, qsizetype blocco)
{
    // The samples go into the buffer the caller passed.
    RisultatoTesto r;
    r.campioni = std::move(risultato->campioni);
    LettoreTesto lettore(r, passo, in.size() - in.pos());
    const bool letto = perBloccoCrLfFile(
        in, [&](QByteArrayView righe, bool ultima) { return ultima || lettore.righe(righe); }, blocco, true);
    lettore.chiudi();
    *risultato = std::move(r);
    return letto;
}

bool CaricaLogTesto(const QString& percorso, RisultatoTesto* risultato, const PassoCaricamento& passo)
{
    QFile f;
    if (!ApriFileLettura(f, percorso))
        return false;
    CaricaLogTesto(f, risultato, passo, BloccoTesto);
    return true;
}
