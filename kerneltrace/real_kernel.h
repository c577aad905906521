// The real kernel library behind the proxy, renamed libqelorkid-real.dll and
// kept in the proxy's own folder, and its entries that the proxy wraps.
#ifndef KERNELTRACE_REAL_KERNEL_H
#define KERNELTRACE_REAL_KERNEL_H

#include <windows.h>

#include <stdint.h>

#include "hostbind/hostbind.h"

namespace kerneltrace {

struct RealEntries {
    int32_t (*syscall_entry)(KernelRequest *block);
    IntrFn intr_disable;
    IntrFn intr_enable;
    MallocFn malloc;
    ReallocFn realloc;
    PamzalgFn pamzalg;
    ControlfpFn controlfp;
    StatusfpFn statusfp;
    StatusfpFn clearfp;
    // Entered by a jump with the caller's arguments in place.
    void *free;
    void *output_debug_string;
    void *localtime;
    void *mktime;
};

extern RealEntries g_real;

// Loads the real library by its full path, so that the forwarders, which
// name it as libqelorkid-real, find it loaded, and finds every entry that
// the proxy wraps and exports. On failure a message naming the path or the
// entry goes to the trace and false is returned: the proxy must not load.
bool load_real_kernel(HMODULE proxy);
void release_real_kernel();

} // namespace kerneltrace

#endif
