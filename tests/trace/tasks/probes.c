/* Tasks that hand the simulator pointers it cannot read, and strings
 * longer than a trace shows. */
#include <windows.h>

#include <string.h>

#include <hostbind/hostbind.h>
#include <kcall/kcall.h>

int32_t __stdcall QELMivoBadStringsMain(void);
int32_t __stdcall QELMivoBadBlockMain(void);

static char g_long[20000];

int32_t __stdcall QELMivoBadStringsMain(void)
{
    const char *nowhere = (const char *)0x10;
    memset(g_long, 'a', sizeof g_long - 1);
    forward_OutputDebugString(nowhere);
    forward_OutputDebugString(g_long);
    intr_disable(nowhere);
    intr_enable(g_long);
    return 0;
}

/* The kernel library's gate given a block that cannot be read. */
int32_t __stdcall QELMivoBadBlockMain(void)
{
    typedef int32_t (*Gate)(void *block);
    Gate gate = (Gate)GetProcAddress(GetModuleHandleA("libqelorkid.dll"), "syscall_entry");
    return gate((void *)0x10);
}
