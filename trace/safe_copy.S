/* Copies that may read through bad pointers. Each has one instruction that
 * reads the source (qel_*_load); an access fault there is turned, by the
 * vectored handler of safe_read.cpp, into a jump to the copy's qel_*_fault,
 * which returns -1. Plain cdecl functions. */

    .text
    .globl _qel_copy_words
    .globl _qel_copy_words_load
    .globl _qel_copy_words_fault
    .def _qel_copy_words; .scl 2; .type 32; .endef
    .p2align 4
/* int32_t qel_copy_words(uint32_t *to, const void *from, uint32_t count),
 * the arguments in EAX, EDX and ECX (regparm(3)): 0 or -1. Both pointers at
 * their ends, the count run up from -count to 0: four instructions a word,
 * on the traced threads' path. */
_qel_copy_words:
    pushl %ebx
    leal (%eax,%ecx,4), %ebx
    leal (%edx,%ecx,4), %eax
    negl %ecx
    jz 2f
_qel_copy_words_load:
    movl (%eax,%ecx,4), %edx
    movl %edx, (%ebx,%ecx,4)
    incl %ecx
    jnz _qel_copy_words_load
2:  xorl %eax, %eax
    popl %ebx
    ret
_qel_copy_words_fault:
    movl $-1, %eax
    popl %ebx
    ret

    .globl _qel_copy_string
    .globl _qel_copy_string_load
    .globl _qel_copy_string_fault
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
