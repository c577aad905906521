/* The pass-through forwarders. Each enters its export by a jump, so the
 * caller's argument list stays where the caller put it, whatever it holds,
 * and the export returns straight to the caller. Once the cell is filled a
 * stub is one test and one jump; before that it asks its resolver, ordinary
 * code in forwarders.cpp, which answers in EDX:EAX: the entry in EAX, or
 * null in EAX and the stub's result in EDX. The resolver is a plain call
 * without arguments, made with the stack aligned as at any call site, and
 * leaves the stack as it found it.
 *
 * PASS_THROUGH name, cell: forward_<name>, entering through `cell`. */

.macro PASS_THROUGH name, cell
    .text
    .globl _forward_\name
    .def _forward_\name; .scl 2; .type 32; .endef
    .p2align 4
_forward_\name:
    movl _\cell, %eax
    testl %eax, %eax
    jz 1f
    jmp *%eax
1:
    subl $12, %esp
    call _forward_\name\()_resolving
    addl $12, %esp
    testl %eax, %eax
    jz 2f
    jmp *%eax
2:
    movl %edx, %eax
    ret
.endm

PASS_THROUGH free, g_pFree
PASS_THROUGH OutputDebugString, g_pOutputDebugString
PASS_THROUGH localtime, g_pLocaltime
PASS_THROUGH mktime, g_pMktime
