// A resolved kernel call 5 against the same block filled by hand and handed
// to the same kernel entry through a pointer.
#include <windows.h>

#include "bench/measure.h"
#include "eqrf/module_state.h"
#include "kcall/kcall.h"

namespace qelbench {
namespace {

using Entry = void (*)(KernelRequest *);
Entry g_entry;
int32_t g_baselineResult;

// Kept out of line and unspecialised, so that it takes its arguments as
// kcall_5 does.
__attribute__((noipa)) int32_t hand_filled_call_5(ObjectId id)
{
    uint32_t block[6] = {5, 24, 12, id.word[0], id.word[1], id.word[2]};
    g_entry(reinterpret_cast<KernelRequest *>(block));
    store_shared(g_baselineResult, static_cast<int32_t>(block[0]));
    return static_cast<int32_t>(block[0]);
}

void binding_round(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        kcall_5(ObjectId{{i, 0, 0}});
}

void baseline_round(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        hand_filled_call_5(ObjectId{{i, 0, 0}});
}

} // namespace

void bench_kernel_call()
{
    g_entry = reinterpret_cast<Entry>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("libqelorkid.dll"), "syscall_entry")));
    kcall_5(g_selfId); // resolves the gate
    compare("kcall_5, resolved", binding_round, baseline_round);
}

} // namespace qelbench
