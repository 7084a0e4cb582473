#pragma once
// What the calibration's own sources share: the fuel codes of its requests,
// the bound on a stop the link cannot carry, and whether the link is stopped.

#include "core/StatoProgramma.h"
#include "link/ClsComm.h"

#include <QString>
#include <QtGlobal>

namespace TaraturaInterno {

inline const QString Crlf = QStringLiteral("\r\n");

inline constexpr quint8 AlimBenzina = 0;
inline constexpr quint8 AlimGas = 3;

// A stop the link cannot carry is tried this many times, then given up.
inline constexpr int MaxTentativiFine = 3;

inline bool LinkFermo() { return !ObjComm || ObjComm->ComState == ComFermo; }

} // namespace TaraturaInterno
