#include "bench/measure.h"

#include <windows.h>

#include <stdio.h>

namespace qelbench {
namespace {

constexpr int kRounds = 15;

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

} // namespace

double compare(const char *what, Round binding, Round baseline, uint32_t calls)
{
    binding(calls / 10); // warm up
    baseline(calls / 10);
    double best = 1e9, bestBaseline = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        const double b = seconds(binding, calls);
        const double base = seconds(baseline, calls);
        best = b < best ? b : best;
        bestBaseline = base < bestBaseline ? base : bestBaseline;
    }
    const double ratio = best / bestBaseline;
    printf("%-40s %7.2f ns  baseline %7.2f ns  ratio %.3f\n", what, best * 1e9 / calls,
           bestBaseline * 1e9 / calls, ratio);
    return ratio;
}

} // namespace qelbench
