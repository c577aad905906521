// Reading through a task's pointers without ever faulting: a read that
// faults is stopped and reported, the thread goes on.
#ifndef TRACE_SAFE_READ_H
#define TRACE_SAFE_READ_H

#include "trace/private.h"

#include <stdint.h>

namespace qeltrace {

// Once per process, before the first read.
void install_safe_reads();

// Copies `count` words from `from`; false when they cannot all be read.
bool read_words(uint32_t *to, const void *from, uint32_t count);

// Copies the string at `from`, at most `max` bytes and up to its NUL: its
// length without the NUL, `max` when it has no NUL among them, or -1 when
// it cannot be read.
int32_t read_string(char *to, const void *from, uint32_t max);

} // namespace qeltrace

#endif
