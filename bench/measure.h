// Timing of a binding operation against its baseline, in one run.
#ifndef BENCH_MEASURE_H
#define BENCH_MEASURE_H

#include <stdint.h>

namespace qelbench {

// Runs `round(count)` for the binding and for the baseline in alternation,
// `calls` calls a round, keeps each one's fastest round and prints the
// ratio of the two.
using Round = void (*)(uint32_t count);
constexpr uint32_t kCallsPerRound = 2000000;
double compare(const char *what, Round binding, Round baseline, uint32_t calls = kCallsPerRound);

} // namespace qelbench

#endif
