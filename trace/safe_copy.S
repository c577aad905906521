/* The string's copy, which may read through a bad pointer, and the bounds
 * of the table of reading instructions that may fault (safe_read.h): an
 * access fault at one is turned, by the vectored handler of safe_read.cpp,
 * into a jump to where the table says. */

    .section .rdata$qelfix_a,"dr"
    .p2align 2
    .globl _qel_fault_fixes
_qel_fault_fixes:
    .long _qel_copy_string_load, _qel_copy_string_fault
    .section .rdata$qelfix_z,"dr"
    .globl _qel_fault_fixes_end
_qel_fault_fixes_end:

    .text
    .globl _qel_copy_string
    .def _qel_copy_string; .scl 2; .type 32; .endef
    .p2align 4
/* int32_t qel_copy_string(char *to, const void *from, uint32_t max):
 * the length before the NUL, max without one, or -1 */
_qel_copy_string:
    pushl %esi
    pushl %edi
    movl 12(%esp), %edi
    movl 16(%esp), %esi
    movl 20(%esp), %ecx
    xorl %eax, %eax
1:  cmpl %ecx, %eax
    jae 2f
_qel_copy_string_load:
    movb (%esi,%eax), %dl
    testb %dl, %dl
    jz 2f
    movb %dl, (%edi,%eax)
    incl %eax
    jmp 1b
_qel_copy_string_fault:
    movl $-1, %eax
2:  popl %edi
    popl %esi
    ret
