// The simulator's traced entries (traced_entries.h) as the trace names them:
// each argument's name and how its word reads, and how the result reads.
#ifndef TRACE_ENTRIES_H
#define TRACE_ENTRIES_H

#include "trace/private.h"

#include <stdint.h>

#include "trace/trace.h"

namespace qeltrace {

// Each entry's place in the list, trace.h's QelEntryIndex: kEntry_syscall_entry, ...
#define QEL_TRACED_ENTRY(name, library, klass, wrap, result, params)                               \
    kEntry_##name = QEL_ENTRY_##name,
enum EntryIndex : uint32_t {
#include "trace/traced_entries.h"
    kEntryCount = QEL_ENTRY_COUNT
};
#undef QEL_TRACED_ENTRY

enum class ValueKind { Signed, Unsigned, Bits, Pointer, String };

struct Param {
    const char *name;
    ValueKind kind;
};

enum class Wrap { Gate, Fixed, Pass, None };

struct Entry {
    const char *name;
    const char *event; // "kcall", "interrupt" or "service"
    bool kernel;       // of the kernel library, else of the common library
    Wrap wrap;
    ValueKind result;
    uint32_t count;
    Param params[4];
};

// Every traced entry, in the order of the list; `index` is the place in it.
uint32_t entry_count();
const Entry &entry_at(uint32_t index);

// The entry of that name other than the gate, or null.
const Entry *find_entry(const char *name);

} // namespace qeltrace

#endif
