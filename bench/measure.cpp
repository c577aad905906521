#include "bench/measure.h"

#include <windows.h>

#include <stdio.h>

namespace qelbench {
namespace {

// Many short rounds: the fastest of them is one that no other work on the
// machine interrupted.
constexpr int kRoundsPerBatch = 32;
// How fast a loop runs can also hang on where its thread's stack lies, by a
// cycle or so: on the thread itself, and on the stack's place within a
// 4 KiB page against the globals the loop touches (a store and a later load
// 4 KiB apart look dependent to the processor). The rounds are spread over
// batches on fresh threads, each batch with its stack moved on by another
// step, so that each side's fastest round is one on a stack that favours it.
constexpr int kBatches = 32;
constexpr int kStackSteps = 16;
constexpr size_t kStackStep = 272; // 16 steps cover a page, 16-byte aligned
// The processor takes a while to settle on the fastest way through a loop.
constexpr int kWarmUpRounds = 32;

double seconds(Round round, uint32_t calls)
{
    LARGE_INTEGER start, stop, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    round(calls);
    QueryPerformanceCounter(&stop);
    return static_cast<double>(stop.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

struct Sides {
    Round binding;
    Round baseline;
    Round settle;
    uint32_t calls;      // a round's
    int batch;           // the running batch's number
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
    volatile char *shift = static_cast<volatile char *>(
        __builtin_alloca(1 + (sides.batch % kStackSteps) * kStackStep));
    shift[0] = 0; // keeps the shift
    const auto settle = [&] {
        if (sides.settle)
            sides.settle(sides.calls);
    };
    for (int i = 0; i < kWarmUpRounds; ++i) {
        settle();
        sides.binding(sides.calls);
        sides.baseline(sides.calls);
    }
    for (int i = 0; i < kRoundsPerBatch; ++i) {
        settle();
        if (i % 2 == 0) {
            keep_fastest(sides.best, seconds(sides.binding, sides.calls));
            keep_fastest(sides.bestBaseline, seconds(sides.baseline, sides.calls));
        } else {
            keep_fastest(sides.bestBaseline, seconds(sides.baseline, sides.calls));
            keep_fastest(sides.best, seconds(sides.binding, sides.calls));
        }
    }
    return 0;
}

double nanoseconds_per_call(double roundSeconds, uint32_t calls)
{
    return roundSeconds * 1e9 / calls;
}

} // namespace

bool compare(const char *what, Round binding, Round baseline, double target, uint32_t calls,
             Round settle)
{
    Sides sides = {binding, baseline, settle, calls, 0, 1e9, 1e9};
    for (int batch = 0; batch < kBatches; ++batch) {
        sides.batch = batch;
        HANDLE thread = CreateThread(nullptr, 0, run_batch, &sides, CREATE_SUSPENDED, nullptr);
        if (thread == nullptr) {
            fprintf(stderr, "cannot start a benchmark thread\n");
            return false;
        }
        // One processor and a high priority keep other work off the rounds.
        SetThreadAffinityMask(thread, 1);
        SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
        ResumeThread(thread);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    const double ratio = sides.best / sides.bestBaseline;
    const bool met = ratio <= target;
    printf("%-26s binding %6.2f ns  baseline %6.2f ns  ratio %.3f  target <= %.2f  %s\n", what,
           nanoseconds_per_call(sides.best, calls), nanoseconds_per_call(sides.bestBaseline, calls),
           ratio, target, met ? "met" : "MISSED");
    return met;
}

} // namespace qelbench
