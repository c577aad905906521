// The traced entries of known signature: each calls the real entry with the
// caller's arguments, then traces the call with what the entry returned.
#include <string.h>

#include "hostbind/hostbind.h"
#include "kerneltrace/real_kernel.h"
#include "kerneltrace/trace_output.h"

using namespace kerneltrace;
using namespace qeltrace;

namespace {

// The gate as the real library defines it, with its result.
using GateFn = int32_t (*)(KernelRequest *block);

// A block's size as the kernel reads it; a size out of the protocol's range
// is traced as the header alone.
uint32_t traced_size(const KernelRequest *block)
{
    const uint32_t size = block->totalSize;
    return size >= 12 && size <= 72 ? size : 12;
}

uint32_t word(const void *pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

template <size_t N>
void trace_entry(const void *returnAddress, const char *entry, const uint32_t (&arguments)[N],
                 uint32_t result)
{
    QelOrigin origin;
    qeltrace_origin_of(returnAddress, &origin);
    qeltrace_entry(trace(), &origin, entry, arguments, N, result);
}

void trace_entry(const void *returnAddress, const char *entry, uint32_t result)
{
    QelOrigin origin;
    qeltrace_origin_of(returnAddress, &origin);
    qeltrace_entry(trace(), &origin, entry, nullptr, 0, result);
}

} // namespace

#define RETURN_ADDRESS __builtin_return_address(0)

extern "C" {

// The block is handed on in place: what the kernel writes is what the task
// reads.
int32_t traced_syscall_entry(KernelRequest *block)
{
    const uint32_t size = traced_size(block);
    uint8_t sent[72];
    memcpy(sent, block, size);
    const int32_t result = real_entry<GateFn>(kEntry_syscall_entry)(block);
    QelOrigin origin;
    qeltrace_origin_of(RETURN_ADDRESS, &origin);
    qeltrace_kcall(trace(), &origin, sent, block, size);
    return result;
}

int32_t traced_BKFMivoIntrDisable(void *table, const char *caller)
{
    const int32_t result = real_entry<IntrFn>(kEntry_BKFMivoIntrDisable)(table, caller);
    trace_entry(RETURN_ADDRESS, "BKFMivoIntrDisable", {word(table), word(caller)},
                static_cast<uint32_t>(result));
    return result;
}

int32_t traced_BKFMivoIntrEnable(void *table, const char *caller)
{
    const int32_t result = real_entry<IntrFn>(kEntry_BKFMivoIntrEnable)(table, caller);
    trace_entry(RETURN_ADDRESS, "BKFMivoIntrEnable", {word(table), word(caller)},
                static_cast<uint32_t>(result));
    return result;
}

void *traced_internal_malloc(uint32_t size)
{
    void *const result = real_entry<MallocFn>(kEntry_internal_malloc)(size);
    trace_entry(RETURN_ADDRESS, "internal_malloc", {size}, word(result));
    return result;
}

void *traced_internal_realloc(void *block, uint32_t size)
{
    void *const result = real_entry<ReallocFn>(kEntry_internal_realloc)(block, size);
    trace_entry(RETURN_ADDRESS, "internal_realloc", {word(block), size}, word(result));
    return result;
}

int32_t traced_internal_pamzalg(uint32_t size, uint32_t x2, uint32_t x3)
{
    const int32_t result = real_entry<PamzalgFn>(kEntry_internal_pamzalg)(size, x2, x3);
    trace_entry(RETURN_ADDRESS, "internal_pamzalg", {size, x2, x3}, static_cast<uint32_t>(result));
    return result;
}

uint32_t traced_internal_controlfp(uint32_t bits, uint32_t mask)
{
    const uint32_t result = real_entry<ControlfpFn>(kEntry_internal_controlfp)(bits, mask);
    trace_entry(RETURN_ADDRESS, "internal_controlfp", {bits, mask}, result);
    return result;
}

uint32_t traced_internal_statusfp(void)
{
    const uint32_t result = real_entry<StatusfpFn>(kEntry_internal_statusfp)();
    trace_entry(RETURN_ADDRESS, "internal_statusfp", result);
    return result;
}

uint32_t traced_internal_clearfp(void)
{
    const uint32_t result = real_entry<StatusfpFn>(kEntry_internal_clearfp)();
    trace_entry(RETURN_ADDRESS, "internal_clearfp", result);
    return result;
}
}
