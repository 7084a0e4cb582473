#pragma once
// What the simulated ECU holds in its blocks 2, 3 and 5 (their payloads),
// decoded by the program's own decoders while the program's records, and all
// else a decoder sets (the engine-speed factor, block 3's write countdown and
// change flag), stay as they were; and the correction table of a model line
// as the ECU stores it.

#include "core/Codecs.h"
#include "core/CorrectionTable.h"
#include "core/Records.h"
#include "core/Requests.h"
#include "core/ScaleSettings.h"
#include "link/Frames.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

// A good reply of the ECU to a read of a block, carrying the payload.
inline QByteArray RispostaBlocco(uint8_t comando, const QByteArray& payload)
{
    QByteArray r;
    r.append(char(0x42)).append(char(0x01)).append(char(payload.size() + 2)).append(char(comando)).append('\0');
    r += payload;
    r.append(char(CalcCheckSum(r)));
    return r;
}

inline BloccoParametri2 Blocco2DellEcu(const QByteArray& payload)
{
    const BloccoParametri2 prima = Blk2;
    EXPECT_TRUE(DecodificaBlocco2(RispostaBlocco(CMD_READ_MEM2, payload)));
    const BloccoParametri2 letto = Blk2;
    Blk2 = prima;
    return letto;
}

inline BloccoParametri3 Blocco3DellEcu(const QByteArray& payload)
{
    const BloccoParametri3 prima = Blk3, salvato = Blk3Salvato, daScrivere = Blk3DaScrivere;
    const double kgm = K_gm, ritardo = RitardoScritturaBlk3;
    const bool cambiato = Blocco3Cambiato;
    EXPECT_TRUE(DecodificaBlocco3(RispostaBlocco(CMD_READ_MEM3, payload)));
    const BloccoParametri3 letto = Blk3;
    Blk3 = prima;
    Blk3Salvato = salvato;
    Blk3DaScrivere = daScrivere;
    K_gm = kgm;
    RitardoScritturaBlk3 = ritardo;
    Blocco3Cambiato = cambiato;
    return letto;
}

inline BloccoParametri5 Blocco5DellEcu(const QByteArray& payload)
{
    const BloccoParametri5 prima = Blk5, salvato = Blk5Salvato;
    EXPECT_TRUE(DecodificaBlocco5(RispostaBlocco(CMD_READ_MEM5, payload)));
    const BloccoParametri5 letto = Blk5;
    Blk5 = prima;
    Blk5Salvato = salvato;
    return letto;
}

// The correction table of a model line, as the ECU stores it.
inline std::array<int16_t, NumVociTabCorr> TabellaDellaLinea(const TipoLineaMod& linea)
{
    TabellaCorrezione t{};
    CalcolaCorrezione(t, linea);
    QByteArray b;
    for (int s = 0; s < NumVociTabCorr; s += NumVociBloccoTabCorr)
        b += CodificaBloccoTabCorr(t, s);
    std::array<int16_t, NumVociTabCorr> out{};
    for (int i = 0; i < NumVociTabCorr; ++i)
        out[size_t(i)] = int16_t(uint8_t(b[2 * i]) | (uint8_t(b[2 * i + 1]) << 8));
    return out;
}
