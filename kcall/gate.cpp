// The gate's first-use path.
#include "kcall/gate.h"

#include "hostbind/lookup.h"

// Loads the library, then finds and caches the entry, so later requests take call_kernel's direct
// path. Each failure returns before the block is handed over.
extern "C" int32_t call_kernel_resolving(KernelRequest *block)
{
    if (int32_t code = load_kernel_library())
        return code;
    // Another thread may have filled the cell during the load.
    SyscallEntryFn entry = load_shared(g_pSyscallEntry); // maybe found meanwhile
    if (entry == nullptr) {
        const Found<SyscallEntryFn> found =
            lookup_bracketed(g_pSyscallEntry, kernel_lib(), "syscall_entry");
        if (found.entry == nullptr)
            return error_or(found.error, ERROR_PROC_NOT_FOUND);
        entry = found.entry;
    }
    entry(block);
    return 0;
}
