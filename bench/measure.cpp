#include "bench/measure.h"

#include <windows.h>

#include <stdio.h>

namespace qelbench {
namespace {

constexpr uint32_t kCallsPerRound = 2000000;
constexpr int kRounds = 15;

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

} // namespace

double compare(const char *what, Round binding, Round baseline)
{
    binding(kCallsPerRound / 10); // warm up
    baseline(kCallsPerRound / 10);
    double best = 1e9, bestBaseline = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        const double b = seconds(binding);
        const double base = seconds(baseline);
        best = b < best ? b : best;
        bestBaseline = base < bestBaseline ? base : bestBaseline;
    }
    const double ratio = best / bestBaseline;
    printf("%-40s %7.2f ns  baseline %7.2f ns  ratio %.3f\n", what,
           best * 1e9 / kCallsPerRound, bestBaseline * 1e9 / kCallsPerRound, ratio);
    return ratio;
}

} // namespace qelbench
