/* A kernel library with exports that the binding never uses, at ordinals of
 * its own choosing: a host-only function, a host-only variable and a
 * __stdcall function under its decorated name; and a traced entry that it
 * forwards itself, to the C runtime; a traced pass-through service that
 * removes its own arguments; a call that never returns, and one that
 * returns late. */
#include <windows.h>

#include <stdint.h>

#include "kcall/kcall.h"

int32_t host_only_word = 7;

int32_t host_only_call(int32_t x)
{
    return 3 * x + host_only_word;
}

int32_t __stdcall HostOnlyStd(int32_t a, int32_t b)
{
    return a - b;
}

/* Call 45 with the word 0xB10C never returns: it says so by the event
 * "qel-call-hangs" and waits for good. With 0x1A7E it returns after 1.5 s,
 * longer than the trace's reader waits for an end before it shows the call
 * started. */
int32_t syscall_entry(struct KernelRequest *block)
{
    const uint32_t *words = (const uint32_t *)block;
    if (words[0] == 45 && words[3] == 0xB10C) {
        SetEvent(CreateEventA(NULL, TRUE, FALSE, "qel-call-hangs"));
        Sleep(INFINITE);
    }
    if (words[0] == 45 && words[3] == 0x1A7E)
        Sleep(1500);
    block->code = 77;
    return 77;
}

/* A pass-through service whose arguments the callee removes. */
int32_t __stdcall WiderMktime(int32_t a, int32_t b)
{
    return a * 10 + b;
}
