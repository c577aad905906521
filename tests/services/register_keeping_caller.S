/* A caller that holds known values in every register the Windows x86
 * calling convention makes the callee keep, calls a function with three
 * arguments on the stack, and checks those registers and the stack pointer
 * after the return.
 *
 * uint32_t call_keeping_registers(void *function, int32_t *result)
 *
 * Stores the function's EAX in *result; returns 0, or one bit for each that
 * came back changed: 1 EBX, 2 ESI, 4 EDI, 8 EBP, 16 ESP. */

    .data
    .p2align 2
stack_before_call:
    .long 0

    .text
    .globl _call_keeping_registers
    .def _call_keeping_registers; .scl 2; .type 32; .endef
    .p2align 4
_call_keeping_registers:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %ecx           /* function */
    pushl $0x33333333
    pushl $0x22222222
    pushl $0x11111111
    movl %esp, stack_before_call
    movl $0xB0B0B0B0, %ebx
    movl $0x51515151, %esi
    movl $0xD1D1D1D1, %edi
    movl $0xE0E0E0E0, %ebp
    call *%ecx
    xorl %ecx, %ecx
    cmpl $0xB0B0B0B0, %ebx
    je 1f
    orl $1, %ecx
1:  cmpl $0x51515151, %esi
    je 2f
    orl $2, %ecx
2:  cmpl $0xD1D1D1D1, %edi
    je 3f
    orl $4, %ecx
3:  cmpl $0xE0E0E0E0, %ebp
    je 4f
    orl $8, %ecx
4:  cmpl stack_before_call, %esp
    je 5f
    orl $16, %ecx
5:  movl stack_before_call, %esp  /* whatever the function did to it */
    addl $12, %esp
    movl 24(%esp), %edx           /* result */
    movl %eax, (%edx)
    movl %ecx, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
