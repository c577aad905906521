// The traced entries of known signature: each records its start with the
// caller's arguments, calls the real entry with them, then records its end
// with what the entry returned. (The gate's is the trace's own,
// qeltrace_traced_gate, which pass_through.S jumps to.)
#include "hostbind/hostbind.h"
#include "kerneltrace/real_kernel.h"
#include "kerneltrace/trace_output.h"

using namespace kerneltrace;

namespace {

uint32_t word(const void *pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

uint32_t word(uint32_t value)
{
    return value;
}

uint32_t word(int32_t value)
{
    return static_cast<uint32_t>(value);
}

// The real entry `entry` of type Fn, called with `args` from `caller`.
template <class Fn, class... Args> auto through(uint32_t entry, const void *caller, Args... args)
{
    const uint32_t words[] = {word(args)..., 0};
    const uint32_t start = qeltrace_entry_start(trace(), caller, entry, words, sizeof...(Args));
    const auto result = real_entry<Fn>(entry)(args...);
    qeltrace_entry_end(trace(), caller, start, entry, word(result));
    return result;
}

} // namespace

#define RETURN_ADDRESS __builtin_return_address(0)

extern "C" {

int32_t traced_BKFMivoIntrDisable(void *table, const char *caller)
{
    return through<IntrFn>(QEL_ENTRY_BKFMivoIntrDisable, RETURN_ADDRESS, table, caller);
}

int32_t traced_BKFMivoIntrEnable(void *table, const char *caller)
{
    return through<IntrFn>(QEL_ENTRY_BKFMivoIntrEnable, RETURN_ADDRESS, table, caller);
}

void *traced_internal_malloc(uint32_t size)
{
    return through<MallocFn>(QEL_ENTRY_internal_malloc, RETURN_ADDRESS, size);
}

void *traced_internal_realloc(void *block, uint32_t size)
{
    return through<ReallocFn>(QEL_ENTRY_internal_realloc, RETURN_ADDRESS, block, size);
}

int32_t traced_internal_pamzalg(uint32_t size, uint32_t x2, uint32_t x3)
{
    return through<PamzalgFn>(QEL_ENTRY_internal_pamzalg, RETURN_ADDRESS, size, x2, x3);
}

uint32_t traced_internal_controlfp(uint32_t bits, uint32_t mask)
{
    return through<ControlfpFn>(QEL_ENTRY_internal_controlfp, RETURN_ADDRESS, bits, mask);
}

uint32_t traced_internal_statusfp(void)
{
    return through<StatusfpFn>(QEL_ENTRY_internal_statusfp, RETURN_ADDRESS);
}

uint32_t traced_internal_clearfp(void)
{
    return through<StatusfpFn>(QEL_ENTRY_internal_clearfp, RETURN_ADDRESS);
}
}
