#pragma once
// A disk that fills, for the traffic log's write seam (setScritturaLogRxTx):
// each write takes what still fits of `spazio` bytes; one that does not fit
// whole writes its part and fails as a full disk does.

#include "link/TrafficLog.h"

#include <QFile>
#include <QString>

#include <algorithm>

inline ScritturaLogRxTx DiscoCheSiRiempie(qint64& spazio)
{
    return [&spazio](QFile& f, const char* dati, qint64 n, QString* errore) -> qint64 {
        const qint64 k = std::min(n, spazio);
        spazio -= k;
        f.write(dati, k);
        if (k == n)
            return n;
        *errore = QStringLiteral("No space left on device");
        return -1;
    };
}
