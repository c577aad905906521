// The trace's clock: the processor's time-stamp counter, one clock for every
// thread and module of the process, read without a system call; its rate is
// measured against the performance counter while the trace runs.
#ifndef TRACE_CLOCK_H
#define TRACE_CLOCK_H

#include "trace/private.h"

#include <stdint.h>

#include "trace/hot.h"

namespace qeltrace {

QEL_HOT uint64_t clock_ticks()
{
    return __builtin_ia32_rdtsc();
}

// Measures the rate from `start` (ticks and performance counter at the
// trace's start) to now: ticks per microsecond.
struct ClockStart {
    uint64_t ticks;
    int64_t counter;
};
ClockStart clock_start();
double ticks_per_us(const ClockStart &start);

} // namespace qeltrace

#endif
