#pragma once
// The bytes of a live-data reply from its hex text, and a traffic log line
// taken as a reply: shared by the decoding of one reply and the reading of
// a log's windows, where they run for every line (so they stay inline).

#include "viewer/DecodificaView.h"
#include "viewer/LetturaRighe.h"

#include "core/Records.h"
#include "core/ScaleSettings.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace registrazioni {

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

// Bytes of a live-data reply: 42 01 length command status, then the fields.
constexpr int ByteRispostaRealTime = CifreRispostaRealTime / 2;

constexpr uint64_t ripeti(uint8_t b) { return 0x0101010101010101ull * b; }

// The four bytes of eight hex digits, in order; false when one of the
// digits is not hex. Eight digits are checked and converted at once, each
// byte of a word on its own (its top bit left free so that no sum carries
// into the next byte).
inline bool quattroByte(const char* p, uint8_t* b)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        constexpr uint64_t Alti = ripeti(0x80);
        const uint64_t x = w & ~Alti;
        // The top bit of each byte set where the byte is at least n.
        auto almeno = [](uint64_t v, uint8_t n) { return (v + ripeti(uint8_t(0x80 - n))) & Alti; };
        const uint64_t cifra = almeno(x, '0') & ~almeno(x, '9' + 1);
        const uint64_t minuscola = x | ripeti(0x20);
        const uint64_t lettera = almeno(minuscola, 'a') & ~almeno(minuscola, 'f' + 1);
        if (((cifra | lettera) & ~w) != Alti)
            return false;
        // A digit's value: its low four bits, plus 9 for a letter (bit 6).
        const uint64_t nib = (w & ripeti(0x0F)) + ((w >> 6) & ripeti(0x01)) * 9;
        uint64_t t = ((nib << 4) | (nib >> 8)) & 0x00FF00FF00FF00FFull;
        t = (t | (t >> 8)) & 0x0000FFFF0000FFFFull;
        t = (t | (t >> 16)) & 0xFFFFFFFFull;
        const uint32_t q = uint32_t(t);
        std::memcpy(b, &q, 4);
        return true;
    } else {
        for (int i = 0; i < 4; ++i) {
            const int a = TabellaHex[uint8_t(p[2 * i])];
            const int c = TabellaHex[uint8_t(p[2 * i + 1])];
            if ((a | c) < 0)
                return false;
            b[i] = uint8_t(a * 16 + c);
        }
        return true;
    }
}

// The bytes of a hex text of n digits (n even): the first `quanti` into b
// and the XOR of all of them into *x; false when a digit is not hex.
inline bool byteDaHex(const char* h, qsizetype n, uint8_t* b, qsizetype quanti, unsigned* x)
{
    uint8_t somma[4] = {0, 0, 0, 0};
    qsizetype i = 0;
#if defined(__SSE2__)
    // Thirty-two digits at once: checked, turned into values and paired
    // into sixteen bytes.
    {
        const __m128i zero = _mm_set1_epi8('0' - 1), nove = _mm_set1_epi8('9' + 1);
        const __m128i a = _mm_set1_epi8('a' - 1), f = _mm_set1_epi8('f' + 1);
        const __m128i minuscola = _mm_set1_epi8(0x20), quattroBit = _mm_set1_epi8(0x0F);
        const __m128i valoreLettera = _mm_set1_epi8(9), basso = _mm_set1_epi16(0x00FF);
        __m128i somme = _mm_setzero_si128();
        auto valori = [&](__m128i v, int& validi) {
            // Bytes from 0x80 up compare as negative: neither digits nor letters.
            const __m128i cifra = _mm_and_si128(_mm_cmpgt_epi8(v, zero), _mm_cmplt_epi8(v, nove));
            const __m128i l = _mm_or_si128(v, minuscola);
            const __m128i lettera = _mm_and_si128(_mm_cmpgt_epi8(l, a), _mm_cmplt_epi8(l, f));
            validi &= _mm_movemask_epi8(_mm_or_si128(cifra, lettera));
            const __m128i nib = _mm_add_epi8(_mm_and_si128(v, quattroBit), _mm_and_si128(lettera, valoreLettera));
            // Each pair of digits (a 16-bit lane, the first digit low) into one byte.
            return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nib, basso), 4), _mm_srli_epi16(nib, 8));
        };
        for (; i + 32 <= n; i += 32) {
            int validi = 0xFFFF;
            const __m128i v0 = valori(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i)), validi);
            const __m128i v1 = valori(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + 16)), validi);
            if (validi != 0xFFFF)
                return false;
            const __m128i sedici = _mm_packus_epi16(v0, v1);
            somme = _mm_xor_si128(somme, sedici);
            const qsizetype dove = i / 2;
            if (dove + 16 <= quanti) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(b + dove), sedici);
            } else if (dove < quanti) {
                uint8_t t[16];
                _mm_storeu_si128(reinterpret_cast<__m128i*>(t), sedici);
                std::memcpy(b + dove, t, size_t(quanti - dove));
            }
        }
        alignas(16) uint8_t t[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(t), somme);
        for (int k = 0; k < 16; ++k)
            somma[k % 4] ^= t[k];
    }
#endif
    for (; i + 8 <= n; i += 8) {
        uint8_t q[4];
        if (!quattroByte(h + i, q))
            return false;
        for (int k = 0; k < 4; ++k)
            somma[k] ^= q[k];
        const qsizetype dove = i / 2;
        if (dove < quanti)
            std::memcpy(b + dove, q, size_t(std::min<qsizetype>(4, quanti - dove)));
    }
    unsigned s = unsigned(somma[0] ^ somma[1] ^ somma[2] ^ somma[3]);
    for (; i < n; i += 2) {
        const int a = TabellaHex[uint8_t(h[i])];
        const int c = TabellaHex[uint8_t(h[i + 1])];
        if ((a | c) < 0)
            return false;
        s ^= unsigned(a * 16 + c);
        if (i / 2 < quanti)
            b[i / 2] = uint8_t(a * 16 + c);
    }
    *x = s;
    return true;
}

// The fields of a whole live-data reply from its bytes (every field of d
// but the time is written); the same values as the decoding from the hex
// text field by field.
inline void decodificaByte(const uint8_t* b, DatiRealTime& d, double kGm, double kLambda)
{
    int p = 5; // after 42, 01, length, command and status
    auto parola = [&] {
        const long w = long(b[p]) | (long(b[p + 1]) << 8);
        p += 2;
        return w;
    };
    auto s16 = [&](double& dest, double fattore) {
        const long w = parola();
        dest = double(w >= 32768 ? w - 65536 : w) * fattore;
    };
    auto u16 = [&](double& dest, double fattore) { dest = double(parola()) * fattore; };
    for (int i = 7; i >= 0; --i)
        s16(d.TempiInj1[size_t(i)], K_Time_Inj);
    for (int i = 7; i >= 0; --i) {
        double t = double(parola()) * K_Time_Inj;
        if (AbilSommaTempoInj != 0 && t > 0.0)
            t += SommaTempoInj;
        d.TempiInjBnz[size_t(i)] = t;
    }
    for (int i = 7; i >= 0; --i)
        u16(d.TempiInj3[size_t(i)], K_Time_Inj);
    for (int i = 7; i >= 0; --i)
        s16(d.TempiInjGasAgg[size_t(i)], K_Time_Inj);
    {
        const long w = parola();
        d.Giri = w == 0 ? 0 : interoArrotondato(kGm / double(w));
    }
    u16(d.PressVap, 1.0);
    u16(d.Vacuum, 1.0);
    u16(d.Lambda, kLambda);
    d.Key = b[p++];
    d.EV1 = b[p++];
    d.EV2 = b[p++];
    u16(d.LivelloSens, 1.0);
    for (int16_t* t : {&d.TempVap, &d.TempGas}) {
        const long w = parola();
        *t = int16_t(w >= 32768 ? w - 65536 : w);
    }
    u16(d.Supply, K_Supply);
    u16(d.LivelloGas, 1.0);
}

// The time in token 0 (after its quote): plain digits are read here, any
// other form by the general conversion.
inline bool tempoRiga(QByteArrayView t0, double* tempo)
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

// The time and the bytes (the first ByteRispostaRealTime) of a live-data
// reply line; false for any other line.
inline bool rigaRisposta(QByteArrayView riga, double* tempo, uint8_t* b)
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
    unsigned x = 0;
    if (!byteDaHex(h, lunghezza, b, ByteRispostaRealTime, &x) || x != 0)
        return false;
    return tempoRiga(QByteArrayView(p, b1 - p), tempo);
}

} // namespace registrazioni
