// Reading through a task's pointers without ever faulting: a read that
// faults is stopped and reported, the thread goes on.
#ifndef TRACE_SAFE_READ_H
#define TRACE_SAFE_READ_H

#include "trace/private.h"

#include <stdint.h>

#include "trace/hot.h"

// The copies themselves (safe_copy.S), called straight from the traced
// threads' path; the words' copy, of at most a block's words, takes its
// arguments in registers (EAX, EDX, ECX), as its callers have them.
extern "C" {
__attribute__((regparm(3))) int32_t qel_copy_words(uint32_t *to, const void *from, uint32_t count);
int32_t qel_copy_string(char *to, const void *from, uint32_t max);
}

namespace qeltrace {

// Once per process, before the first read.
void install_safe_reads();

// Copies `count` words (at most KCALL_BLOCK_MAX_WORDS) from `from`; false
// when they cannot all be read.
QEL_HOT bool read_words(uint32_t *to, const void *from, uint32_t count)
{
    return qel_copy_words(to, from, count) == 0;
}

// Copies the string at `from`, at most `max` bytes and up to its NUL: its
// length without the NUL, `max` when it has no NUL among them, or -1 when
// it cannot be read.
QEL_HOT int32_t read_string(char *to, const void *from, uint32_t max)
{
    return qel_copy_string(to, from, max);
}

} // namespace qeltrace

#endif
