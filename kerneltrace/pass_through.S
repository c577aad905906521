/* The traced pass-through services. Their argument lists are the task's own:
 * the proxy never knows how many words they hold or who removes them. So a
 * stub leaves the arguments where the caller put them and jumps into the
 * real entry, having put the address of `return_hook` in place of the
 * caller's return address (pass_through_enter keeps the caller's one and a
 * copy of the leading argument words). The entry returns into the hook,
 * with the stack as the caller expects it after the call, whichever side
 * removes the arguments; the hook traces the result and returns to the
 * caller. ECX and EDX reach the entry as the caller set them, EAX and EDX
 * reach the caller as the entry set them. The C helpers are called with the
 * stack aligned to 16 bytes.
 *
 * Each PASS entry of the list of traced entries gets its stub traced_<name>,
 * which hands its own address to pass_through_enter to say which it is. */

.macro TRACED_PASS name
    .text
    .globl _traced_\name
    .def _traced_\name; .scl 2; .type 32; .endef
    .p2align 4
_traced_\name:
    pushl %ecx
    pushl %edx
    pushl %ebx
    movl %esp, %ebx
    andl $-16, %esp
    subl $8, %esp
    leal 12(%ebx), %eax          /* the caller's return address */
    pushl %eax
    pushl $_traced_\name
    call _traced_pass_through_enter
    movl %ebx, %esp
    popl %ebx
    popl %edx
    popl %ecx
    jmp *%eax
.endm

/* The gate's wrapper is the trace's own, written where the records are
 * (qeltrace_traced_gate, which the proxy's start points at the real gate):
 * traced_<name> jumps into it, leaving the caller's return address and the
 * block where they are. */
.macro TRACED_GATE name
    .text
    .globl _traced_\name
    .def _traced_\name; .scl 2; .type 32; .endef
    .p2align 4
_traced_\name:
    jmp _qeltrace_traced_gate
.endm

/* The other entries have wrappers in C, or none. */
.macro TRACED_FIXED name
.endm
.macro TRACED_NONE name
.endm

#define QEL_TRACED_ENTRY(name, library, klass, wrap, result, params) TRACED_##wrap name
#include "trace/traced_entries.h"

    .text
    .globl _traced_pass_through_return
    .def _traced_pass_through_return; .scl 2; .type 32; .endef
    .p2align 4
_traced_pass_through_return:
    subl $4, %esp                /* room for the caller's return address */
    pushl %eax
    pushl %edx
    pushl %ecx
    pushl %ebx
    movl %esp, %ebx
    andl $-16, %esp
    subl $12, %esp
    pushl %eax
    call _traced_pass_through_leave
    movl %eax, 16(%ebx)
    movl %ebx, %esp
    popl %ebx
    popl %ecx
    popl %edx
    popl %eax
    ret
