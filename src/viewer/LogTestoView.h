#pragma once
// The text sample file, one "|"-separated sample per line.

#include "viewer/PassoCaricamento.h"

#include "core/Records.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <vector>

// Text sample file.
struct RisultatoTesto {
    std::vector<DatiRealTime> campioni = std::vector<DatiRealTime>(1);
    int64_t TempoPrimoCampione = 0;
    int64_t TempoUltimoCampione = 0; // the running time
    int rigaInterrotta = 0;          // 1-based line where reading stopped, 0 when whole
    bool tempiIndietro = false;      // a ">" step below 0 was read
};
RisultatoTesto LeggiLogTesto(QByteArrayView dati, const PassoCaricamento& passo = {});
// The file read in blocks; the samples go into the buffer of *risultato,
// whose room is reused. False when the file cannot be opened (nothing
// changes).
bool CaricaLogTesto(const QString& percorso, RisultatoTesto* risultato, const PassoCaricamento& passo = {});
// The same from an open device, read in blocks of at most `blocco` bytes;
// false when it could not be read to its end (the samples read are kept).
bool CaricaLogTesto(QIODevice& in, RisultatoTesto* risultato, const PassoCaricamento& passo = {},
                    qsizetype blocco = BloccoFlusso);
