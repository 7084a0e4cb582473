#pragma once
// The step a long read or save of a recording runs between lines, and the
// block size its readers take a file in.

#include <QtGlobal>

#include <functional>

// What a long read or save runs between lines, at most every
// IntervalloEventiUs (the window lets its events run and moves its busy bar).
using PassoCaricamento = std::function<void()>;
constexpr double IntervalloEventiUs = 50000;
// The largest block in which the readers of recordings take a file.
constexpr qsizetype BloccoFlusso = 1 << 20;
