// Reading through a task's pointers without ever faulting: a read that
// faults is stopped and reported, the thread goes on.
#ifndef TRACE_SAFE_READ_H
#define TRACE_SAFE_READ_H

#include "trace/private.h"

#include <stdint.h>

#include "kcall/kcall.h"
#include "trace/hot.h"

extern "C" {
// The string's copy (safe_copy.S).
int32_t qel_copy_string(char *to, const void *from, uint32_t max);

// Each reading instruction that may fault, and where a fault there goes
// on: a table of the module's, in the sections .rdata$qelfix_a (its start,
// safe_copy.S), _m (an entry for each copy the compiler lays down) and _z
// (its end), which the linker puts together in that order.
struct QelFaultFix {
    uint32_t load;
    uint32_t resume;
};
extern const QelFaultFix qel_fault_fixes[], qel_fault_fixes_end[];
}

namespace qeltrace {

// Once per process, before the first read.
void install_safe_reads();

// One word of read_words' line of copies, its load in the table of faults.
#define QEL_COPY_WORD(i)                                                                           \
    "3" #i ":\n\t"                                                                                 \
    "movl " #i "*4(%[from]), %[word]\n\t"                                                          \
    "movl %[word], " #i "*4(%[to])\n\t"                                                            \
    ".section .rdata$qelfix_m,\"dr\"\n\t"                                                          \
    ".long 3" #i "b, 2f\n\t"                                                                       \
    ".text\n\t"

// Copies `count` words (up to a block's) from `from`; false when they
// cannot all be read. Inline on the traced threads' path: a jump into a
// line of copies, one a word, last word first; each load is in the table
// of faults, resuming with `count` not 0. Only for functions in .text, as
// the trace's are (the assembler of this target keeps no stack of
// sections to go back to).
QEL_HOT bool read_words(uint32_t *to, const void *from, uint32_t count)
{
    // The words the copy may touch, to the compiler: no more than a block's.
    struct Words {
        uint32_t word[KCALL_BLOCK_MAX_WORDS];
    };
    static_assert(KCALL_BLOCK_MAX_WORDS == 18, "a line of 18 copies");
    uint32_t word;
    // clang-format off
    __asm__ volatile(
        ".section .rdata$qelcopy,\"dr\"\n\t"
        ".p2align 2\n"
        "4:\n\t"
        ".long 5f, 30f, 31f, 32f, 33f, 34f, 35f, 36f, 37f, 38f, 39f, 310f, 311f, 312f, 313f, "
        "314f, 315f, 316f, 317f\n\t"
        ".text\n\t"
        "jmp *4b(,%[count],4)\n"
        QEL_COPY_WORD(17) QEL_COPY_WORD(16) QEL_COPY_WORD(15) QEL_COPY_WORD(14)
        QEL_COPY_WORD(13) QEL_COPY_WORD(12) QEL_COPY_WORD(11) QEL_COPY_WORD(10)
        QEL_COPY_WORD(9) QEL_COPY_WORD(8) QEL_COPY_WORD(7) QEL_COPY_WORD(6)
        QEL_COPY_WORD(5) QEL_COPY_WORD(4) QEL_COPY_WORD(3) QEL_COPY_WORD(2)
        QEL_COPY_WORD(1) QEL_COPY_WORD(0)
        "5:\n\t"
        "xorl %[count], %[count]\n"
        "6:\n\t"
        ".section .text$qelfix,\"xr\"\n"
        "2:\n\t"
        "movl $1, %[count]\n\t"
        "jmp 6b\n\t"
        ".text"
        : [count] "+r"(count), [word] "=&r"(word), "=m"(*reinterpret_cast<Words *>(to))
        : [from] "r"(from), [to] "r"(to), "m"(*static_cast<const Words *>(from)));
    // clang-format on
    return count == 0;
}
#undef QEL_COPY_WORD

// Copies the string at `from`, at most `max` bytes and up to its NUL: its
// length without the NUL, `max` when it has no NUL among them, or -1 when
// it cannot be read.
QEL_HOT int32_t read_string(char *to, const void *from, uint32_t max)
{
    return qel_copy_string(to, from, max);
}

} // namespace qeltrace

#endif
