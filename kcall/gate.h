// The call gate: hands a filled request block to the kernel library.
#ifndef KCALL_GATE_H
#define KCALL_GATE_H

#include "hostbind/shared_words.h"
#include "hostbind/hostbind.h"
#include "kcall/kcall.h"

extern "C" {

// First use: loads the kernel library, finds syscall_entry inside the
// bracket, then hands the block over. Same result as call_kernel.
int32_t call_kernel_resolving(KernelRequest *block);

// 0 once the kernel has answered in the block; otherwise the block was not
// handed over and the result is the Windows error that stopped it. Once the
// entry is known this is one test and one indirect call.
inline int32_t call_kernel(KernelRequest *block)
{
    if (SyscallEntryFn entry = load_shared(g_pSyscallEntry)) {
        entry(block);
        return 0;
    }
    return call_kernel_resolving(block);
}
}

#endif
