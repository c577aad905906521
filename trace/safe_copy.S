/* Copies that may read through bad pointers. Each reads the source only
 * at its qel_*_load instruction or between its qel_*_loads labels; an
 * access fault there is turned, by the vectored handler of safe_read.cpp,
 * into a jump to the copy's qel_*_fault, which returns -1. */

    .text
    .globl _qel_copy_words
    .globl _qel_copy_words_loads
    .globl _qel_copy_words_loads_end
    .globl _qel_copy_words_fault
    .def _qel_copy_words; .scl 2; .type 32; .endef
    .p2align 4
/* int32_t qel_copy_words(uint32_t *to, const void *from, uint32_t count),
 * the arguments in EAX, EDX and ECX (regparm(3)), count at most 18 (a
 * block's words): 0 or -1. A jump into a line of copies, one per word, last
 * word first: two instructions a word and no loop, on the traced threads'
 * path. Each reading instruction lies between qel_copy_words_loads and
 * qel_copy_words_loads_end. */
_qel_copy_words:
    jmp *1f(,%ecx,4)
    .section .rdata,"dr"
    .p2align 2
1:
    .long 2f
    .long 30f
    .long 31f
    .long 32f
    .long 33f
    .long 34f
    .long 35f
    .long 36f
    .long 37f
    .long 38f
    .long 39f
    .long 310f
    .long 311f
    .long 312f
    .long 313f
    .long 314f
    .long 315f
    .long 316f
    .long 317f
    .text
_qel_copy_words_loads:
317:
    movl 68(%edx), %ecx
    movl %ecx, 68(%eax)
316:
    movl 64(%edx), %ecx
    movl %ecx, 64(%eax)
315:
    movl 60(%edx), %ecx
    movl %ecx, 60(%eax)
314:
    movl 56(%edx), %ecx
    movl %ecx, 56(%eax)
313:
    movl 52(%edx), %ecx
    movl %ecx, 52(%eax)
312:
    movl 48(%edx), %ecx
    movl %ecx, 48(%eax)
311:
    movl 44(%edx), %ecx
    movl %ecx, 44(%eax)
310:
    movl 40(%edx), %ecx
    movl %ecx, 40(%eax)
39:
    movl 36(%edx), %ecx
    movl %ecx, 36(%eax)
38:
    movl 32(%edx), %ecx
    movl %ecx, 32(%eax)
37:
    movl 28(%edx), %ecx
    movl %ecx, 28(%eax)
36:
    movl 24(%edx), %ecx
    movl %ecx, 24(%eax)
35:
    movl 20(%edx), %ecx
    movl %ecx, 20(%eax)
34:
    movl 16(%edx), %ecx
    movl %ecx, 16(%eax)
33:
    movl 12(%edx), %ecx
    movl %ecx, 12(%eax)
32:
    movl 8(%edx), %ecx
    movl %ecx, 8(%eax)
31:
    movl 4(%edx), %ecx
    movl %ecx, 4(%eax)
30:
    movl 0(%edx), %ecx
    movl %ecx, 0(%eax)
_qel_copy_words_loads_end:
2:  xorl %eax, %eax
    ret
_qel_copy_words_fault:
    movl $-1, %eax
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
