#pragma once
// Helpers shared by the readers and writers of recordings: lines cut at
// CR LF from memory or from a file read in blocks, tokens of a line, the
// rounding of decoded values and the pacing of the caller's step. The
// per-line helpers stay inline: they run for every line of a long file.

#include "viewer/PassoCaricamento.h"

#include "util/Clock.h"
#include "util/Numeri.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace registrazioni {

// Token n of a line split at single blanks (empty when missing).
inline QByteArrayView token(QByteArrayView riga, int n)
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

inline int32_t interoArrotondato(double v)
{
    const double r = ArrotondaPari(v);
    if (!std::isfinite(r))
        return 0;
    return int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

// Whole ms of a sample's time, rounded (halves to even) and held within
// the times a double keeps exactly.
constexpr double LimiteTempoMs = 9007199254740992.0; // 2^53
inline int64_t tempoIntero(double v)
{
    const double r = ArrotondaPari(v);
    if (!std::isfinite(r))
        return 0;
    return int64_t(std::clamp(r, -LimiteTempoMs, LimiteTempoMs));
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
qsizetype bloccoLettura(const QIODevice& file, qsizetype massimo);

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
        controlla();
    }
    // Reads the clock now (a caller that waits for other threads).
    void controlla()
    {
        if (!passo_ || TempoMicrosecondi() < prossimo_)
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

// The whole lines of a file, read in blocks: f gets the bytes of the lines
// whose CR LF the block holds, without the last CR LF (perRiga cuts them),
// and at the end what follows the last CR LF with true. With anticipa a
// thread reads the next block of a QFile while f takes the lines.
// False when the file cannot be read to its end; true also when f stopped it.
template <typename F>
bool perBloccoCrLfFile(QIODevice& file, F&& f, qsizetype massimo = BloccoFlusso, bool anticipa = false)
{
    const qsizetype blocco = bloccoLettura(file, std::max<qsizetype>(massimo, 1));
    QFile* const inAnticipo = anticipa ? qobject_cast<QFile*>(&file) : nullptr;
    // Two buffers, each no larger than the file: the next block goes into
    // the other one behind the unfinished line.
    QByteArray dati(blocco, Qt::Uninitialized), altri;
    qsizetype resto = 0;
    qint64 letti = file.read(dati.data(), blocco);
    for (;;) {
        if (letti < 0)
            return false;
        const QByteArrayView tutto(dati.constData(), resto + letti);
        if (letti == 0) {
            f(tutto, true);
            return true;
        }
        // The unfinished line holds no CR LF, but its last CR may meet the
        // first LF of the new bytes.
        const qsizetype da = std::max<qsizetype>(resto - 1, 0);
        qsizetype fine = tutto.sliced(da).lastIndexOf(QByteArrayView("\r\n"));
        if (fine < 0) {
            resto = tutto.size();
            if (dati.size() < resto + blocco)
                dati.resize(resto + blocco);
            letti = file.read(dati.data() + resto, blocco);
            continue;
        }
        fine += da;
        resto = tutto.size() - (fine + 2);
        if (altri.size() < resto + blocco)
            altri.resize(resto + blocco);
        std::memcpy(altri.data(), tutto.data() + fine + 2, size_t(resto));
        bool continua = true;
        std::thread lettura;
        if (inAnticipo) {
            try {
                lettura = std::thread([&, inAnticipo] { letti = inAnticipo->read(altri.data() + resto, blocco); });
            } catch (const std::system_error&) {
            }
        }
        continua = f(tutto.first(fine), false);
        if (lettura.joinable())
            lettura.join();
        else if (continua)
            letti = file.read(altri.data() + resto, blocco);
        if (!continua)
            return true;
        dati.swap(altri);
    }
}

// The lines of a block cut as perRiga cuts them, the line ends looked for
// sixteen bytes at a time (the lines of a log are mostly short).
template <typename F>
void perRigaLog(QByteArrayView dati, F&& f)
{
    const char* const base = dati.data();
    const qsizetype n = dati.size();
    qsizetype inizio = 0;
    auto lf = [&](qsizetype k) {
        if (k > inizio && base[k - 1] == '\r') {
            f(QByteArrayView(base + inizio, k - 1 - inizio));
            inizio = k + 1;
        }
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        for (auto m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, a))); m != 0; m &= m - 1)
            lf(i + std::countr_zero(m));
    }
#endif
    for (; i < n; ++i)
        if (base[i] == '\n')
            lf(i);
    f(QByteArrayView(base + inizio, n - inizio));
}

} // namespace registrazioni
