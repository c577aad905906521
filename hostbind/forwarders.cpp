// Runtime services forwarded to the kernel library: memory, page-granular
// allocation, and the resolving halves of the pass-through stubs in
// passthrough.S.
#include "hostbind/lookup.h"

namespace {

constexpr uint32_t kPageShift = 12;
// The last size whose rounding up to whole pages still fits 32 bits.
constexpr uint32_t kLargestPagedSize = 0u - (1u << kPageShift);

// An export as its forwarder finds it: the entry, or null and what the
// forwarder reports instead (the load's Windows error, 0 for a missing export).
template <class Fn> struct Resolution {
    Fn entry;
    int32_t failure;
};

// The kernel library first, then the cell, then the lookup in the bracket.
template <class Fn> Resolution<Fn> resolve_after_load(Fn &cell, const char *name)
{
    if (int32_t code = load_kernel_library())
        return {nullptr, code};
    Fn entry = load_shared(cell); // maybe found meanwhile
    if (entry == nullptr)
        entry = lookup_bracketed(cell, kernel_lib(), name).entry;
    return {entry, 0};
}

// A filled cell means the library was loaded, and a loaded library stays so:
// testing the cell first gives the same answer as loading first.
template <class Fn> inline Fn kernel_entry(Fn &cell, const char *name)
{
    if (Fn entry = load_shared(cell))
        return entry;
    return resolve_after_load(cell, name).entry;
}

// What a pass-through stub receives in EDX:EAX: the entry to jump to, or
// null and the result to return in its place.
uint64_t stub_target(Resolution<PassThroughFn> resolution)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(resolution.failure)) << 32 |
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(resolution.entry));
}

// The time services test their cell before the library, and on failure
// record the Windows error of the failed load or lookup, when there is one.
Resolution<PassThroughFn> resolve_time_service(PassThroughFn &cell, const char *name)
{
    PassThroughFn entry = load_shared(cell);
    DWORD error = 0;
    if (kernel_lib() == nullptr) {
        load_kernel_library();  // the failure result here is 0, whatever the code
        error = GetLastError(); // the load's own error when it failed
        entry = load_shared(cell);
    }
    if (entry == nullptr && kernel_lib() != nullptr) {
        const Found<PassThroughFn> found = lookup_bracketed(cell, kernel_lib(), name);
        entry = found.entry;
        error = found.error;
    }
    if (entry == nullptr && error != 0)
        store_shared(g_lastResult, static_cast<int32_t>(error));
    return {entry, 0};
}

} // namespace

extern "C" {

void *forward_malloc(uint32_t x1)
{
    const MallocFn entry = kernel_entry(g_pMalloc, "internal_malloc");
    return entry != nullptr ? entry(x1) : nullptr;
}

void *forward_realloc(void *x1, uint32_t x2)
{
    const ReallocFn entry = kernel_entry(g_pRealloc, "internal_realloc");
    return entry != nullptr ? entry(x1, x2) : nullptr;
}

int32_t forward_pamzalg(uint32_t x1, uint32_t x2, uint32_t x3)
{
    const PamzalgFn entry = kernel_entry(g_pPamzalg, "internal_pamzalg");
    return entry != nullptr ? entry(x1, x2, x3) : 0;
}

int32_t alloc_pages(uint32_t x1, uint32_t x2, uint32_t x3)
{
    // Above the last whole page of the 32-bit range, rounding up would wrap
    // round to a smaller request; such a size is refused as a failed
    // allocation, without asking the kernel library.
    if (x1 > kLargestPagedSize)
        return record_result(0);
    const uint32_t size = (((x1 - 1) >> kPageShift) + 1) << kPageShift; // 0 stays 0
    return record_result(forward_pamzalg(size, x2, x3));
}

// The first use of each pass-through stub: EAX the entry, or null with the
// stub's result in EDX.
uint64_t forward_free_resolving(void)
{
    return stub_target(resolve_after_load(g_pFree, "internal_free"));
}

uint64_t forward_OutputDebugString_resolving(void)
{
    return stub_target(resolve_after_load(g_pOutputDebugString, "internal_OutputDebugString"));
}

uint64_t forward_localtime_resolving(void)
{
    return stub_target(resolve_time_service(g_pLocaltime, "internal_localtime"));
}

uint64_t forward_mktime_resolving(void)
{
    return stub_target(resolve_time_service(g_pMktime, "internal_mktime"));
}
}
