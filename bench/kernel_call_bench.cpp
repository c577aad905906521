// A resolved kernel call 5 against the same block filled by hand and handed
// to the same kernel entry through a pointer.
#include "bench/baselines.h"
#include "bench/measure.h"

namespace qelbench {
namespace {

void binding_round(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        kcall_5(g_selfId);
}

void baseline_round(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        hand_filled_call_5(g_selfId);
}

} // namespace

bool bench_kernel_call()
{
    kcall_5(g_selfId); // resolves the gate
    // The block, one test of the cell and one indirect call, as by hand.
    return compare("kcall_5, resolved", binding_round, baseline_round, 1.15);
}

} // namespace qelbench
