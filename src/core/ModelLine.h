#pragma once
// The model line: the user's picture of how a petrol injection time becomes a
// gas injection time. Seven slots of points (petrol time X, gas time Y), each
// made of a base petrol time and the user's two shifts, plus the slope Alfa
// and the Offset of the whole line. Points 0 to 5 make the line; slot 6 keeps
// its base value and takes no part in the correction table.
//
// Every field is single precision, times in milliseconds.

#include <array>

constexpr int NumPuntiLineaMod = 7;   // slots in the record
constexpr int NumPuntiAttivi = 6;     // points 0..5 make the line

struct TipoLineaMod {
    std::array<float, NumPuntiLineaMod> X{};      // petrol time of point i
    std::array<float, NumPuntiLineaMod> Y{};      // gas time of point i
    std::array<float, NumPuntiLineaMod> XBase{};  // base petrol time of point i
    std::array<float, NumPuntiLineaMod> DeltaX{}; // user's shift along the petrol axis (steps of 0.128 ms)
    std::array<float, NumPuntiLineaMod> DeltaY{}; // user's shift along the gas axis (steps of 0.104 ms)
    float Alfa = 0.0f;                            // slope, steps of 0.01
    float Offset = 0.0f;                          // offset, ms, steps of 0.104
};

// The one model line of the program.
extern TipoLineaMod LineaMod;

// Factory base petrol times of the seven slots: table indices 0, 30, 63, 94,
// 125, 157 and 185 times 0.128 ms.
extern const std::array<float, NumPuntiLineaMod> XBaseFabbrica;

// Step constants of the model, single precision.
constexpr float PassoTempoBnz = 0.128f; // one correction-table step of petrol time, ms
constexpr float PassoTempoGas = 0.104f; // one step of gas time, ms
constexpr float PassoAlfa = 0.01f;      // one step of the slope

// Recomputes points 0 to 5 of a line: X(i) = XBase(i) + DeltaX(i),
// Y(i) = Alfa * X(i) + DeltaY(i) + Offset. Slot 6 is not touched.
void CalcolaLineaMod(TipoLineaMod& linea);
// The same on the program's LineaMod.
void CalcolaLineaMod();
