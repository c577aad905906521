// The real kernel library behind the proxy, renamed libqelorkid-real.dll and
// kept in the proxy's own folder, and its entries that the proxy wraps.
#ifndef KERNELTRACE_REAL_KERNEL_H
#define KERNELTRACE_REAL_KERNEL_H

#include <windows.h>

#include <stdint.h>

#include "trace/trace.h"

namespace kerneltrace {

// The real library's entry for each traced entry of the kernel library, by
// its place in the list (QEL_ENTRY_<name>); null for the others.
extern void *g_real[QEL_ENTRY_COUNT];

// The real entry `index`, as a function of type Fn.
template <class Fn> Fn real_entry(uint32_t index)
{
    return reinterpret_cast<Fn>(g_real[index]);
}

// The proxy's wrapper of the traced entry `index` (traced_<name>).
const void *wrapper_of(uint32_t index);

// Loads the real library by its full path, so that the forwarders, which
// name it as libqelorkid-real, find it loaded, and finds every entry that
// the proxy wraps and exports. On failure a message naming the path or the
// entry goes to the trace and false is returned: the proxy must not load.
bool load_real_kernel(HMODULE proxy);
void release_real_kernel();

} // namespace kerneltrace

#endif
