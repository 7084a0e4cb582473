#pragma once
// Rounding rules used throughout the program, in one place.
//
// "Rounded" means halves to even (banker's rounding, the default rounding mode
// of the floating-point unit), "truncated" means the fraction is dropped
// toward zero, and record fields held in single precision go through float.

#include <cmath>

// Nearest whole value, halves to even: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
inline double ArrotondaPari(double v) { return std::nearbyint(v); }

// Whole part, fraction dropped toward zero: 2.7 -> 2, -2.7 -> -2.
inline double Tronca(double v) { return std::trunc(v); }

// Whole part toward minus infinity: 2.7 -> 2, -2.7 -> -3.
inline double ArrotondaGiu(double v) { return std::floor(v); }

// The value as a record field of single precision holds it.
inline float Singolo(double v) { return static_cast<float>(v); }
