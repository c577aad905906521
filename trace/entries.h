// The simulator's entries other than the gate, as the trace names them:
// each argument's name and how its word reads, and how the result reads.
#ifndef STANDIN_TRACE_ENTRIES_H
#define STANDIN_TRACE_ENTRIES_H

#include <stdint.h>

namespace qeltrace {

enum class ValueKind { Signed, Unsigned, Bits, Pointer, String };

struct Param {
    const char *name;
    ValueKind kind;
};

struct Entry {
    const char *name;
    const char *event; // "interrupt" or "service"
    ValueKind result;
    uint32_t count;
    Param params[4];
};

// The entry of that name, or null.
const Entry *find_entry(const char *name);

} // namespace qeltrace

#endif
