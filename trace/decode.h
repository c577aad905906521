// Events decoded from what the simulator's entries received: the blocks
// through the catalog, the argument words through the list of entries.
#ifndef TRACE_DECODE_H
#define TRACE_DECODE_H

#include "trace/private.h"

#include <stdint.h>

#include "trace/event.h"
#include "trace/stream.h"

namespace qeltrace {

// A kernel call from its block as the task filled it and as the kernel
// left it, `size` bytes each.
Event kcall_event(const QelOrigin *origin, const void *before, const void *after, uint32_t size);

// A call from its start record and its end record (null: not ended), made
// in `event` anew (its lists keep their room: a reader that makes every
// call in one event takes no memory for them).
void call_event(Event &event, const QelOrigin *origin, const Record &start, const Record *end);

// A call from its end record alone, its start shown before or lost.
Event resumed_event(const QelOrigin *origin, const Record &end);

} // namespace qeltrace

#endif
