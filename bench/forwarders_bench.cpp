// A resolved pass-through forwarder against a hand-written forwarder that
// jumps to the same export through a pointer, and MivoXfst against the same
// interrupt pair and status call made by hand.
#include "bench/baselines.h"
#include "bench/measure.h"

namespace qelbench {
namespace {

uint32_t g_statusWord;

void forward_free_round(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        forward_free(reinterpret_cast<void *>(static_cast<uintptr_t>(i)));
}

void direct_free_round(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        direct_free(reinterpret_cast<void *>(static_cast<uintptr_t>(i)));
}

void status_round(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        MivoXfst(&g_statusWord);
}

void status_by_hand_round(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        status_by_hand(&g_statusWord);
}

} // namespace

bool bench_forwarders()
{
    forward_free(nullptr);   // resolves the stub
    MivoXfst(&g_statusWord); // resolves internal_statusfp
    // One test of the cell on top of the same jump.
    const bool freeMet =
        compare("forward_free, resolved", forward_free_round, direct_free_round, 1.15);
    // The cached binding and table tested once each around the same calls.
    const bool statusMet = compare("MivoXfst, resolved", status_round, status_by_hand_round, 1.15);
    return freeMet && statusMet;
}

} // namespace qelbench
