#pragma once
// What the firmware update's own files (AggiornamentoFirmware*.cpp) share,
// and no one else uses: the request frame, how often a request is tried,
// the bounds of its fresh starts, and the guard that keeps the link from
// sending a write again after a silence.

#include "link/ClsComm.h"
#include "link/Frames.h"
#include "link/LinkStateMachine.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace AggiornamentoInterno {

inline const QString Crlf = QStringLiteral("\r\n");
inline constexpr int Tentativi = 3;

// Fresh looks at the ECU after answers that did not hold, and starts of the
// flash from the erase (or of the write-back from its first write) after a
// silence, before the window gives up.
inline constexpr int MaxDomandeCancello = 3;
inline constexpr int MaxRipartenze = 3;

inline QByteArray Richiesta(uint8_t comando, const QByteArray& dati = {})
{
    return CreaMsg(HeaderRichiesta, IndirizzoEcu, comando, dati);
}

// Block 2's fuel in use, ECU state and cut-off are the ECU's own: a write
// leaves them as they are.
inline bool Blocco2ComeScritto(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (i != 1 && i != 2 && i != 13 && a[i] != b[i])
            return false;
    return true;
}


} // namespace AggiornamentoInterno
