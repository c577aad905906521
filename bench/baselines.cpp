/*
 * Makes the kernel calls by hand, through pointers looked up once. bind_baselines must run first,
 * and after libqelorkid.dll is loaded, since its lookup loads nothing. The other functions then
 * use those pointers as they stand.
 */
#include "bench/baselines.h"

#include <windows.h>

#include "hostbind/shared_words.h"

namespace qelbench {
namespace {

using FreeFn = int32_t (*)(void *);

SyscallEntryFn g_entry;
FreeFn g_free;
IntrFn g_disable;
IntrFn g_enable;
StatusfpFn g_statusfp;
void *g_table;

template <class Fn> Fn kernel_export(const char *name)
{
    return reinterpret_cast<Fn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("libqelorkid.dll"), name)));
}

} // namespace

int32_t g_baselineResult;

void bind_baselines()
{
    g_entry = kernel_export<SyscallEntryFn>("syscall_entry");
    g_free = kernel_export<FreeFn>("internal_free");
    g_disable = kernel_export<IntrFn>("BKFMivoIntrDisable");
    g_enable = kernel_export<IntrFn>("BKFMivoIntrEnable");
    g_statusfp = kernel_export<StatusfpFn>("internal_statusfp");
    g_table = get_control_table();
}

int32_t hand_filled_call_5(ObjectId id)
{
    // The answer comes back in word 0, over the 5 that went in, so the block is filled anew for
    // each call.
    uint32_t block[6] = {5, 24, 12, id.word[0], id.word[1], id.word[2]};
    g_entry(reinterpret_cast<KernelRequest *>(block));
    store_shared(g_baselineResult, static_cast<int32_t>(block[0]));
    return static_cast<int32_t>(block[0]);
}

int32_t direct_free(void *block)
{
    return g_free(block);
}

int32_t status_by_hand(uint32_t *r1)
{
    g_disable(g_table, "MivoXfst");
    // The low five bits, moved up two, are kept: flags 0x23 give 0x03, then 0x0C in *r1.
    const uint32_t flags = g_statusfp();
    g_enable(g_table, "MivoXfst");
    *r1 = (flags & 0x1F) << 2;
    store_shared(g_baselineResult, 0);
    return 0;
}

} // namespace qelbench
