#include "bench/measure.h"

#include <windows.h>

#include <stdio.h>

namespace qelbench {
namespace {

// Many short rounds: the fastest of them is one that no other work on the
// machine interrupted.
constexpr uint32_t kCallsPerRound = 100000;
constexpr int kRoundsPerBatch = 32;
// How fast a loop runs can also hang on where its thread's stack happens to
// lie, by a cycle or so, for the whole life of the thread. The rounds are
// spread over batches on fresh threads, so that each side's fastest round is
// one on a stack that favours it.
constexpr int kBatches = 32;
// The processor takes a while to settle on the fastest way through a loop.
constexpr int kWarmUpRounds = 32;

double seconds(Round round)
{
    LARGE_INTEGER start, stop, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    round(kCallsPerRound);
    QueryPerformanceCounter(&stop);
    return static_cast<double>(stop.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

struct Sides {
    Round binding;
    Round baseline;
    double best;         // the binding's fastest round, in seconds
    double bestBaseline; // the baseline's
};

void keep_fastest(double &best, double round)
{
    best = round < best ? round : best;
}

// One batch: both sides warmed up, then timed in alternation; each goes
// first in every other round, so that neither always runs in the other's
// wake.
DWORD WINAPI run_batch(void *argument)
{
    Sides &sides = *static_cast<Sides *>(argument);
    for (int i = 0; i < kWarmUpRounds; ++i) {
        sides.binding(kCallsPerRound);
        sides.baseline(kCallsPerRound);
    }
    for (int i = 0; i < kRoundsPerBatch; ++i) {
        if (i % 2 == 0) {
            keep_fastest(sides.best, seconds(sides.binding));
            keep_fastest(sides.bestBaseline, seconds(sides.baseline));
        } else {
            keep_fastest(sides.bestBaseline, seconds(sides.baseline));
            keep_fastest(sides.best, seconds(sides.binding));
        }
    }
    return 0;
}

double nanoseconds_per_call(double roundSeconds)
{
    return roundSeconds * 1e9 / kCallsPerRound;
}

} // namespace

bool compare(const char *what, Round binding, Round baseline, double target)
{
    Sides sides = {binding, baseline, 1e9, 1e9};
    for (int batch = 0; batch < kBatches; ++batch) {
        HANDLE thread = CreateThread(nullptr, 0, run_batch, &sides, 0, nullptr);
        if (thread == nullptr) {
            fprintf(stderr, "cannot start a benchmark thread\n");
            return false;
        }
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    const double ratio = sides.best / sides.bestBaseline;
    const bool met = ratio <= target;
    printf("%-24s binding %6.2f ns  baseline %6.2f ns  ratio %.3f  target <= %.2f  %s\n", what,
           nanoseconds_per_call(sides.best), nanoseconds_per_call(sides.bestBaseline), ratio,
           target, met ? "met" : "MISSED");
    return met;
}

} // namespace qelbench
