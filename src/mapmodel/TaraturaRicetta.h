#pragma once
// The injector type's recipe: a short text that reshapes the model line at the
// end of an automatic calibration, once the offset and the second point are
// found. Items are separated by ";":
//   P<i>|<opX><valueX>|<opY><valueY>  shifts point i (0..6) along each axis;
//                                     op is "+", "-", "*" or "#" (set), a
//                                     value of 0 leaves the axis alone, an
//                                     opY of "R" keeps the Y shift out;
//   R<k>|<a>|<b>                      (k 0..5) puts the points between a and
//                                     b on the straight line from a to b.
// Values use the decimal comma. Reading stops at the first empty item and at
// the first item that is not three "|"-separated parts; items of another kind
// are ignored, a later item for the same index replaces the earlier one.

#include "core/ModelLine.h"

#include <QChar>
#include <QString>

#include <array>
#include <functional>

constexpr int NumVociPRicetta = 7; // P items 0..6 (6 is read, never applied)
constexpr int NumVociRRicetta = 6; // R items 0..5 (5 is read, never applied)

struct RicettaTaratura {
    std::array<QChar, NumVociPRicetta> OpX{};
    std::array<QChar, NumVociPRicetta> OpY{};
    std::array<double, NumVociPRicetta> ValoreX{};
    std::array<double, NumVociPRicetta> ValoreY{};
    // Point indices of the R items as read; -1 when the item is missing or
    // its index is not a whole number.
    std::array<int, NumVociRRicetta> PuntoA{-1, -1, -1, -1, -1, -1};
    std::array<int, NumVociRRicetta> PuntoB{-1, -1, -1, -1, -1, -1};
};

// Reads a recipe text. Never fails: what cannot be read is left out.
RicettaTaratura LeggiRicetta(const QString& testo);

// Applies a recipe to a line: the X shifts, the line recomputed, the Y shifts,
// the line recomputed, then the straight-line items. vincola (optional) keeps
// the points within their limits; it runs after the Y shifts and at the end.
// An item that cannot be applied (a point index out of range, two points of
// an R item at the same petrol time) is skipped and the rest goes on. The
// points' Y are not recomputed after the straight-line items: their DeltaY
// carry the result.
void ApplicaRicetta(const RicettaTaratura& ricetta, TipoLineaMod& linea,
                    const std::function<void(TipoLineaMod&)>& vincola = {});
