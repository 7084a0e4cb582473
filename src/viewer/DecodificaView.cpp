/*
 * Turns one live-data reply into a DatiRealTime. When the whole reply converts as hex,
 * decodificaByte decodes it in one step; otherwise the fields are read one by one from the hex
 * text, and a bad field keeps its old value. Log lines pass through rigaRisposta and then the same
 * decodificaByte.
 */
#include "viewer/DecodificaView.h"

#include "viewer/RispostaRealTime.h"

#include "core/ScaleSettings.h"

using namespace registrazioni;

namespace {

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
    // The low byte comes first: the digits "3412" give 0x1234.
    return (lo < 0 || hi < 0) ? -1 : long(hi) * 256 + lo;
}

} // namespace

void DecodificaCampione(QByteArrayView hex, DatiRealTime& d, double kGm, double kLambda)
{
    // A whole reply all in hex is taken as bytes at once.
    uint8_t b[ByteRispostaRealTime];
    unsigned x = 0;
    if (hex.size() >= CifreRispostaRealTime &&
        byteDaHex(hex.data(), CifreRispostaRealTime, b, ByteRispostaRealTime, &x)) {
        decodificaByte(b, d, kGm, kLambda);
        return;
    }
    // The position counts hex digits, not bytes: ten digits are the five header bytes.
    qsizetype p = 10; // after 42, 01, length, command and status
    auto s16 = [&](double& dest, double fattore) {
        const long w = parolaHex(hex, p);
        // The position advances even when the word is bad, so each later field stays at its own
        // offset.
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
    // The first word of each group fills element 7, and the last fills element 0.
    for (int i = 7; i >= 0; --i)
        s16(d.TempiInj1[size_t(i)], K_Time_Inj);
    for (int i = 7; i >= 0; --i) {
        const long w = parolaHex(hex, p);
        p += 4;
        if (w < 0)
            continue;
        double t = double(w) * K_Time_Inj;
        // The extra time is added only to a petrol time above zero, and only when
        // AbilSommaTempoInj is set.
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
        // A zero word gives 0 rpm instead of a division by zero; any other word gives kGm divided
        // by the word, rounded.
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
    // An empty buffer gets one element, so that back() exists.
    if (buffer.empty())
        buffer.resize(1);
    DecodificaCampione(hex, buffer.back(), K_gm, K_Lambda);
}

bool CampioneDaRigaLog(QByteArrayView riga, DatiRealTime& d, double kGm, double kLambda)
{
    double tempo = 0.0;
    uint8_t b[ByteRispostaRealTime];
    if (!rigaRisposta(riga, &tempo, b))
        return false;
    decodificaByte(b, d, kGm, kLambda);
    // The time comes from the log line and is set only when the line is a reply.
    d.TimeMs = tempo;
    return true;
}
