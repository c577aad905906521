#include "trace/clock.h"

#include <windows.h>

namespace qeltrace {

namespace {

int64_t counter_now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

} // namespace

ClockStart clock_start()
{
    return {clock_ticks(), counter_now()};
}

double ticks_per_us(const ClockStart &start)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // At least a millisecond between the two readings, for a rate to the
    // counter's precision.
    int64_t counter = counter_now();
    while ((counter - start.counter) * 1000 < frequency.QuadPart)
        counter = counter_now();
    const uint64_t ticks = clock_ticks();
    const double us = static_cast<double>(counter - start.counter) * 1e6 /
                      static_cast<double>(frequency.QuadPart);
    return static_cast<double>(ticks - start.ticks) / us;
}

} // namespace qeltrace
