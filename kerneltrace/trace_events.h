// The calls the proxy saw, turned into trace events and written out.
#ifndef KERNELTRACE_TRACE_EVENTS_H
#define KERNELTRACE_TRACE_EVENTS_H

#include <stdint.h>

#include "kcall/kcall.h"
#include "kerneltrace/caller.h"

namespace qeltrace {

// A kernel call: the block's first `size` bytes as the task filled them and
// as the kernel left them.
void trace_kernel_call(const Caller &caller, const uint8_t *sent, const uint8_t *answered,
                       uint32_t size);

void trace_interrupt(const Caller &caller, const char *entry, const void *table,
                     const char *callerName, int32_t result);

// A runtime service: its argument words as the task passed them.
void trace_service(const Caller &caller, const char *entry, const uint32_t *arguments,
                   uint32_t count, uint32_t result);

} // namespace qeltrace

#endif
