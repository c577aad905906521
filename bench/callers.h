// Threads that make kcall_5 calls in rounds, kept from round to round, so
// that each writes into one lane of its own for the whole bench. For a
// round, the threads it takes are woken and start at once when all are
// ready; each notes when it is done.
#ifndef BENCH_CALLERS_H
#define BENCH_CALLERS_H

#include <windows.h>

#include <stdint.h>

#include "kcall/kcall.h"

namespace qelbench {

struct alignas(64) Caller {
    HANDLE thread;
    HANDLE wake;
    LARGE_INTEGER end;
    ObjectId id; // its calls' (g_selfId unless named)
    struct Callers *callers;
};

struct Callers {
    static constexpr uint32_t kMost = 8;
    Caller each[kMost];
    HANDLE done;
    uint32_t calls; // each thread's, this round
    alignas(64) volatile LONG ready;
    volatile LONG running;
    volatile LONG go;
    volatile LONG quit;
};

// All kMost threads started, waiting for a round; false when one cannot be.
bool start_callers(Callers &callers);
void stop_callers(Callers &callers);

// Wall time per call of one round of `total` calls spread over `threads`
// callers from the `first`, from their start to the last one's end.
double wall_ns_per_call(Callers &callers, uint32_t threads, uint32_t total, uint32_t first = 0);

} // namespace qelbench

#endif
