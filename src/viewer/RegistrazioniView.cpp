#include "viewer/RegistrazioniView.h"

#include "viewer/LetturaRighe.h"
#include "viewer/RispostaRealTime.h"

#include "core/Clock.h"
#include "core/LineFiles.h"
#include "core/NumeroSistema.h"
#include "core/Numeri.h"
#include "core/ScaleSettings.h"
#include "link/TrafficLog.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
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

// The lines of a file cut at CR LF, read in blocks (see perRiga); f gets
// each line and whether it is the last one (what follows the last CR LF).
// False when the file cannot be read to its end; true also when f stopped it.
template <typename F>
bool perRigaCrLfFile(QIODevice& file, F&& f, qsizetype massimo = BloccoFlusso)
{
    return perBloccoCrLfFile(
        file,
        [&](QByteArrayView righe, bool ultima) {
            if (ultima)
                return f(righe, true);
            bool continua = true;
            perRiga(righe, [&](QByteArrayView r) { return continua = f(r, false); });
            return continua;
        },
        massimo);
}

} // namespace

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
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    CaricaLogTesto(f, risultato, passo, BloccoTesto);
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

namespace {

std::function<bool(int)>& sincronizzaDisco()
{
    static std::function<bool(int)> f;
    return f;
}

bool sincronizza(int fd)
{
    if (const auto& f = sincronizzaDisco())
        return f(fd);
    return ::fdatasync(fd) == 0;
}

// A file written through a temporary file beside it and a rename. Its data
// are forced to the disk before the rename only when the rename replaces a
// file that exists, so that a crash never costs the old copy; a new name
// skips that wait (a crash can cost only the new file). Until commit() the
// destination is untouched; a file not committed is removed.
class FileSalvato {
public:
    explicit FileSalvato(const QString& destinazione) : destinazione_(destinazione) {}
    ~FileSalvato() { annulla(); }
    FileSalvato(const FileSalvato&) = delete;
    FileSalvato& operator=(const FileSalvato&) = delete;

    bool apri()
    {
        // A link is followed: its target is the file replaced.
        const QFileInfo info(destinazione_);
        finale_ = QFile::encodeName(info.isSymLink() && info.exists() ? info.canonicalFilePath() : destinazione_);
        struct stat st {};
        const bool esiste = ::stat(finale_.constData(), &st) == 0;
        for (int tentativo = 0; tentativo < 100 && fd_ < 0; ++tentativo) {
            temporaneo_ = finale_ + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            fd_ = ::open(temporaneo_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ < 0)
            return errore();
        if (esiste)
            (void)::fchmod(fd_, st.st_mode & 07777);
        return true;
    }
    int fd() const { return fd_; }
    bool scrivi(const char* p, qsizetype n)
    {
        while (n > 0) {
            const ssize_t k = ::write(fd_, p, size_t(n));
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                return fallito(k == 0 ? ENOSPC : errno);
            p += k;
            n -= k;
        }
        return true;
    }
    // Whether the rename will replace a file (the sync is to come).
    bool sostituisce() const
    {
        struct stat st {};
        return ::stat(finale_.constData(), &st) == 0;
    }
    bool commit()
    {
        if (fd_ < 0)
            return false;
        if (sostituisce() && !sincronizza(fd_)) {
            fallito(errno != 0 ? errno : EIO);
            annulla();
            return false;
        }
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 || ::rename(temporaneo_.constData(), finale_.constData()) != 0) {
            errore();
            ::unlink(temporaneo_.constData());
            return false;
        }
        return true;
    }
    void annulla()
    {
        if (fd_ < 0)
            return;
        ::close(std::exchange(fd_, -1));
        ::unlink(temporaneo_.constData());
    }
    QString errorString() const { return errore_; }
    // Notes a failure (an errno) for errorString(); false.
    bool fallito(int numero)
    {
        errore_ = qt_error_string(numero);
        return false;
    }

private:
    bool errore() { return fallito(errno); }
    QString destinazione_;
    QByteArray finale_, temporaneo_;
    int fd_ = -1;
    QString errore_;
};

// A file written at length that will be synced goes to the disk while it is
// written, each few megabytes as they are done, so that the sync at its
// commit waits for little more than the last of them. A hint only: its
// failures change nothing.
class AvvioScrittura {
public:
    explicit AvvioScrittura(int fd) : fd_(fd) {}
    void blocco(qint64 pos)
    {
#if defined(__linux__)
        if (fd_ < 0 || pos - avviato_ < Passo)
            return;
        ::sync_file_range(fd_, avviato_, pos - avviato_, SYNC_FILE_RANGE_WRITE);
        avviato_ = pos;
#else
        (void)pos;
#endif
    }

private:
    static constexpr qint64 Passo = 8 << 20;
    int fd_;
    qint64 avviato_ = 0;
};

// Where the cleaning writes: bytes from memory, runs of the input as they
// stand there (at the input's offset), and the end of each block.
class UscitaDevice {
public:
    explicit UscitaDevice(QIODevice& out) : out_(out) {}
    bool scrivi(const char* p, qsizetype n) { return out_.write(p, n) == n; }
    bool run(qint64, const char* p, qsizetype n) { return scrivi(p, n); }
    bool blocco() { return true; }

private:
    QIODevice& out_;
};

// Into a saved file. The runs of a block, mostly a few lines each, go out
// together in one gathering write (writev) straight from the block read, so
// no byte is copied in this process; the block must stay unchanged until
// blocco(). A copy of a whole file is done by the kernel (copy_file_range:
// the bytes never come here) where it can, else read and written (another
// file system, a kernel without it).
class UscitaFile {
public:
    UscitaFile(FileSalvato& out, int sorgente)
        : out_(out), sorgente_(sorgente), avvio_(out.sostituisce() ? out.fd() : -1)
    {
    }
    bool scrivi(const char* p, qsizetype n) { return svuota() && aggiungi(p, n) && svuota(); }
    bool run(qint64, const char* p, qsizetype n) { return aggiungi(p, n); }
    bool blocco()
    {
        const bool ok = svuota();
        avvio_.blocco(scritti_);
        return ok;
    }
    // Copies up to n bytes of the input from its offset by the kernel: the
    // count copied, 0 at the input's end, -1 when the kernel cannot (then
    // and after it the caller writes the bytes itself).
    qint64 copiaKernel(qint64 offset, qsizetype n)
    {
#if defined(__linux__)
        while (sorgente_ >= 0) {
            loff_t da = offset;
            const ssize_t k = ::copy_file_range(sorgente_, &da, out_.fd(), nullptr, size_t(n), 0);
            if (k < 0 && errno == EINTR)
                continue;
            if (k >= 0) {
                scritti_ += k;
                return k;
            }
            sorgente_ = -1;
        }
#else
        (void)offset;
        (void)n;
#endif
        return -1;
    }

private:
    bool aggiungi(const char* p, qsizetype n)
    {
        if (n <= 0)
            return true;
        if (pezzi_.size() == MassimoPezzi && !svuota())
            return false;
        pezzi_.push_back({const_cast<char*>(p), size_t(n)});
        scritti_ += n;
        return true;
    }
    bool svuota()
    {
        const size_t k = pezzi_.size();
        for (size_t i = 0; i < k;) {
            const ssize_t fatti = ::writev(out_.fd(), pezzi_.data() + i, int(k - i));
            if (fatti < 0 && errno == EINTR)
                continue;
            if (fatti <= 0) {
                pezzi_.clear();
                return out_.fallito(fatti == 0 ? ENOSPC : errno);
            }
            size_t resto = size_t(fatti);
            while (i < k && resto >= pezzi_[i].iov_len)
                resto -= pezzi_[i++].iov_len;
            if (resto > 0) { // written in part
                pezzi_[i].iov_base = static_cast<char*>(pezzi_[i].iov_base) + resto;
                pezzi_[i].iov_len -= resto;
            }
        }
        pezzi_.clear();
        return true;
    }
    static constexpr size_t MassimoPezzi = 1024;
    FileSalvato& out_;
    int sorgente_;
    AvvioScrittura avvio_;
    std::vector<iovec> pezzi_;
    qint64 scritti_ = 0;
};

// The tag of a line, token 1 as token() cuts it, found without a call: the
// tokens before it are short in every log line.
inline QByteArrayView etichettaRiga(const char* p, const char* fine)
{
    while (p < fine && *p != ' ')
        ++p;
    if (p == fine)
        return {};
    const char* const inizio = ++p;
    while (p < fine && *p != ' ')
        ++p;
    return QByteArrayView(inizio, p - inizio);
}

inline bool stessaEtichetta(QByteArrayView a, QByteArrayView b)
{
    // Mostly one letter each.
    const qsizetype n = a.size();
    return n == b.size() && (n == 0 || (a[0] == b[0] && (n == 1 || std::memcmp(a.data(), b.data(), size_t(n)) == 0)));
}

// The cleaning from one device to another in one pass. The lines are taken
// in place from large blocks of the input and the kept ones go out as runs
// of whole lines as they stand there, their CR LF with them; only a line
// held across the end of a block is copied aside. *identica tells that the
// output is the input byte for byte: no line went, no empty line was left
// out and the input ends with a CR LF. False when reading or writing failed.
template <typename Uscita>
bool pulisciInBlocchi(QIODevice& in, Uscita& out, bool* cambiato, bool* identica, const PassoCaricamento& passo,
                      qsizetype blocco)
{
    const qsizetype dimensione = bloccoLettura(in, std::max<qsizetype>(blocco, 1));
    QByteArray dati(dimensione, Qt::Uninitialized);
    Ritmo ritmo(passo);
    bool scritto = true;
    bool tolte = false;   // a line went
    bool diversa = false; // an empty line was left out, or a CR LF added at the end
    qint64 offsetDati = in.pos(); // where dati[0] stands in the input
    // The run of kept lines waiting to go out: [daScrivere, fineScrivere) of dati.
    qsizetype daScrivere = 0, fineScrivere = 0;
    auto scriviRun = [&] {
        const qsizetype n = fineScrivere - daScrivere;
        if (scritto && n > 0)
            scritto = out.run(offsetDati + daScrivere, dati.constData() + daScrivere, n);
        daScrivere = fineScrivere = 0;
    };
    // The line held until the next one tells whether it stays (of
    // neighbours with the same tag only the last one does; the first line
    // is compared as having no tag): [precInizio, precFine) of dati, or the
    // copy in salvata when it came from an earlier block.
    bool haPrec = false, primo = true, salvata = false;
    qsizetype precInizio = 0, precFine = 0;
    QByteArray copia;
    QByteArrayView etichettaPrec;
    auto tieni = [&] {
        if (salvata) {
            if (copia.isEmpty()) {
                diversa = true;
                return;
            }
            scriviRun();
            copia.append("\r\n");
            scritto = scritto && out.scrivi(copia.constData(), copia.size());
            return;
        }
        if (precFine == precInizio) {
            diversa = true;
        } else if (fineScrivere > daScrivere && precInizio == fineScrivere) {
            fineScrivere = precFine + 2;
        } else {
            scriviRun();
            daScrivere = precInizio;
            fineScrivere = precFine + 2;
        }
    };
    // One line at [inizio, fine) of dati.
    auto riga = [&](qsizetype inizio, qsizetype fine) {
        ritmo();
        const QByteArrayView etichetta = etichettaRiga(dati.constData() + inizio, dati.constData() + fine);
        if (haPrec) {
            if (primo ? etichetta.isEmpty() : stessaEtichetta(etichettaPrec, etichetta))
                tolte = true;
            else
                tieni();
            primo = false;
        }
        haPrec = true;
        salvata = false;
        precInizio = inizio;
        precFine = fine;
        etichettaPrec = etichetta;
    };
    bool letto = true;
    qsizetype resto = 0;
    while (scritto) {
        if (dati.size() < resto + dimensione)
            dati.resize(resto + dimensione);
        const qint64 letti = in.read(dati.data() + resto, dimensione);
        if (letti < 0) {
            letto = false;
            break;
        }
        const qsizetype n = resto + qsizetype(letti);
        if (letti == 0) {
            // What follows the last CR LF is the last line; it stays.
            riga(0, n);
            scriviRun();
            scritto = scritto && out.blocco();
            if (n > 0 && scritto) {
                dati.resize(n);
                dati.append("\r\n");
                scritto = out.scrivi(dati.constData(), dati.size());
                diversa = true;
            }
            break;
        }
        // The unfinished line holds no CR LF, but its last CR may meet the
        // first LF of the new bytes.
        const qsizetype da = std::max<qsizetype>(resto - 1, 0);
        qsizetype fine = QByteArrayView(dati.constData() + da, n - da).lastIndexOf(QByteArrayView("\r\n"));
        if (fine < 0) {
            resto = n;
            continue;
        }
        fine += da;
        const char* const base = dati.constData();
        perRigaLog(QByteArrayView(base, fine), [&](QByteArrayView r) { riga(r.data() - base, r.data() - base + r.size()); });
        scriviRun();
        scritto = scritto && out.blocco();
        if (haPrec && !salvata) {
            copia = QByteArray(dati.constData() + precInizio, precFine - precInizio);
            salvata = true;
            etichettaPrec = token(QByteArrayView(copia), 1);
        }
        resto = n - (fine + 2);
        std::memmove(dati.data(), dati.constData() + fine + 2, size_t(resto));
        offsetDati += fine + 2;
    }
    scritto = scritto && out.blocco();
    *cambiato = tolte;
    *identica = !tolte && !diversa;
    return letto && scritto;
}

} // namespace

bool PulisciLogRxTx(QIODevice& in, QIODevice& out, bool* cambiato, const PassoCaricamento& passo, qsizetype blocco)
{
    bool identica = false;
    UscitaDevice uscita(out);
    return pulisciInBlocchi(in, uscita, cambiato, &identica, passo, blocco);
}

void setSincronizzaDisco(std::function<bool(int fd)> f)
{
    sincronizzaDisco() = std::move(f);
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
    FileSalvato out(percorso);
    if (!in.open(QIODevice::ReadOnly))
        return erroreLettura();
    if (!out.apri()) {
        if (errore)
            *errore = out.errorString();
        return false;
    }
    bool tolte = false, identica = false;
    UscitaFile uscita(out, in.handle());
    const bool pulito = pulisciInBlocchi(in, uscita, &tolte, &identica, passo, BloccoFlusso);
    if (!pulito || !out.commit()) {
        if (errore)
            *errore = in.error() != QFileDevice::NoError ? QStringLiteral("cannot read ") + percorso : out.errorString();
        out.annulla();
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
    FileSalvato out(destinazione);
    if (!in.open(QIODevice::ReadOnly)) {
        *errore = QStringLiteral("Cannot read ") + sorgente + QStringLiteral(": ") + in.errorString();
        return false;
    }
    if (!out.apri()) {
        *errore = QStringLiteral("Cannot write ") + destinazione + QStringLiteral(": ") + out.errorString();
        return false;
    }
    UscitaFile uscita(out, in.handle());
    Ritmo ritmo(passo, 1);
    // By the kernel while it can, then the rest read and written.
    qint64 offset = 0;
    bool scritto = true, finito = false;
    while (!finito) {
        ritmo();
        const qint64 k = uscita.copiaKernel(offset, 1 << 20);
        // Nothing copied before the end the file claims (a file system
        // that gives no length to the kernel's copy): read it.
        if (k < 0 || (k == 0 && offset < in.size()))
            break;
        offset += k;
        finito = k == 0;
        uscita.blocco();
    }
    QByteArray pezzo;
    if (!finito && !in.seek(offset))
        scritto = out.fallito(EIO);
    while (!finito && scritto) {
        ritmo();
        if (pezzo.isEmpty())
            pezzo.resize(bloccoLettura(in, 1 << 20));
        const qint64 letti = in.read(pezzo.data(), pezzo.size());
        if (letti < 0) {
            *errore = QStringLiteral("Cannot read ") + sorgente + QStringLiteral(": ") + in.errorString();
            return false;
        }
        finito = letti == 0;
        scritto = uscita.run(offset, pezzo.constData(), letti) && uscita.blocco();
        offset += letti;
    }
    if (scritto && out.commit())
        return true;
    *errore = QStringLiteral("Cannot write ") + destinazione + QStringLiteral(": ") + out.errorString();
    return false;
}

enum class EsitoCopiaPulita { Scritta, NienteDaTogliere, Fallita };

// The copy of a traffic log written already cleaned, in one pass. When no
// line goes the copy stands when it is the file byte for byte, else it is
// dropped (the caller copies the file as it is).
EsitoCopiaPulita copiaPulita(const QString& sorgente, const QString& destinazione, const PassoCaricamento& passo)
{
    QFile in(sorgente);
    FileSalvato out(destinazione);
    if (!in.open(QIODevice::ReadOnly) || !out.apri())
        return EsitoCopiaPulita::Fallita;
    bool cambiato = false, identica = false;
    UscitaFile uscita(out, in.handle());
    const bool pulito = pulisciInBlocchi(in, uscita, &cambiato, &identica, passo, BloccoFlusso);
    if (!pulito || (!cambiato && !identica))
        return pulito ? EsitoCopiaPulita::NienteDaTogliere : EsitoCopiaPulita::Fallita;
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
