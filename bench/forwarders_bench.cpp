// A resolved pass-through forwarder against a direct call of its export
// through a pointer, and MivoXfst against the same interrupt pair and
// status calls made by hand.
#include <windows.h>

#include "bench/measure.h"
#include "eqrf/module_state.h"
#include "hostbind/hostbind.h"

namespace qelbench {
namespace {

using FreeFn = int32_t (*)(void *);
FreeFn g_free;
IntrFn g_disable;
IntrFn g_enable;
StatusfpFn g_statusfp;
void *g_table;
uint32_t g_statusWord;
int32_t g_baselineResult;

template <class Fn> Fn kernel_export(const char *name)
{
    return reinterpret_cast<Fn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("libqelorkid.dll"), name)));
}

void forward_free_round(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        forward_free(reinterpret_cast<void *>(static_cast<uintptr_t>(i)));
}

void direct_free_round(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        g_free(reinterpret_cast<void *>(static_cast<uintptr_t>(i)));
}

// Kept out of line, so that it is called as MivoXfst is.
__attribute__((noipa)) int32_t status_by_hand(uint32_t *r1)
{
    g_disable(g_table, "MivoXfst");
    const uint32_t flags = g_statusfp();
    g_enable(g_table, "MivoXfst");
    *r1 = (flags & 0x1F) << 2;
    store_shared(g_baselineResult, 0);
    return 0;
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

void bench_forwarders()
{
    g_free = kernel_export<FreeFn>("internal_free");
    g_disable = kernel_export<IntrFn>("BKFMivoIntrDisable");
    g_enable = kernel_export<IntrFn>("BKFMivoIntrEnable");
    g_statusfp = kernel_export<StatusfpFn>("internal_statusfp");
    g_table = get_control_table();
    forward_free(nullptr);   // resolves the stub
    MivoXfst(&g_statusWord); // resolves internal_statusfp
    compare("forward_free, resolved", forward_free_round, direct_free_round);
    compare("MivoXfst, resolved", status_round, status_by_hand_round);
}

} // namespace qelbench
