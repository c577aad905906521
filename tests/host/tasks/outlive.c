/* Tasks that misbehave in time or in output: one whose threads go on
 * making kernel calls after it has returned, one that never returns, and
 * two that print to standard output, a few lines or a lot. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <kcall/kcall.h>

int32_t __stdcall QELMivoLingerMain(void);
int32_t __stdcall QELMivoHangMain(void);
int32_t __stdcall QELMivoPrintMain(void);
int32_t __stdcall QELMivoFloodMain(void);

/* A call every millisecond or so, for good: the trace, which keeps every
 * one, stays of a size a test reads whatever the machine's load. */
static DWORD WINAPI call_on(LPVOID unused)
{
    (void)unused;
    for (;;) {
        kcall_5(g_selfId);
        Sleep(1);
    }
    return 0;
}

int32_t __stdcall QELMivoLingerMain(void)
{
    for (int i = 0; i < 4; ++i) {
        HANDLE thread = CreateThread(NULL, 0, call_on, NULL, 0, NULL);
        if (thread == NULL)
            return 1;
        CloseHandle(thread);
    }
    Sleep(50);
    return 0;
}

int32_t __stdcall QELMivoHangMain(void)
{
    kcall_45(3);
    for (;;)
        Sleep(10);
    return 0;
}

int32_t __stdcall QELMivoPrintMain(void)
{
    for (int i = 1; i <= 5; ++i)
        printf("outlive: line %d\n", i);
    return kcall_45(4);
}

/* 1 MiB in lines of 64 bytes, numbered. */
int32_t __stdcall QELMivoFloodMain(void)
{
    char line[65];
    for (int i = 0; i < 16384; ++i) {
        snprintf(line, sizeof line, "flood %08d %-47s\n", i, "");
        fputs(line, stdout);
    }
    return kcall_45(5);
}
