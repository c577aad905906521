// Timing of a binding operation against its baseline, in one run.
#ifndef BENCH_MEASURE_H
#define BENCH_MEASURE_H

#include <stdint.h>

namespace qelbench {

// Runs `round(calls)` for the binding and for the baseline in alternation,
// keeps each side's fastest round, prints both times per call, their ratio
// and the largest ratio the binding is held to. Returns whether it met that.
using Round = void (*)(uint32_t count);
constexpr uint32_t kCallsPerRound = 100000;
// `settle`, when given, runs untimed before each of the binding's rounds
// (with the round's count): for a binding that leaves work behind it.
bool compare(const char *what, Round binding, Round baseline, double target,
             uint32_t calls = kCallsPerRound, Round settle = nullptr);

} // namespace qelbench

#endif
