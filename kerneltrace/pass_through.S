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
 * TRACED_PASS_THROUGH name, service: traced_<name>, service number as in
 * pass_through_frames.cpp. */

.macro TRACED_PASS_THROUGH name, service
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
    pushl $\service
    call _traced_pass_through_enter
    movl %ebx, %esp
    popl %ebx
    popl %edx
    popl %ecx
    jmp *%eax
.endm

TRACED_PASS_THROUGH internal_free, 0
TRACED_PASS_THROUGH internal_OutputDebugString, 1
TRACED_PASS_THROUGH internal_localtime, 2
TRACED_PASS_THROUGH internal_mktime, 3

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
