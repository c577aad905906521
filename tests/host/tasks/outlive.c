/* Tasks that misbehave in time or in output: two whose threads run on
 * after they have returned, one making kernel calls and one idle; three
 * that never return, one of them stuck in a call, one looping without a
 * call while another of its threads is stuck in one, and one that takes
 * its time; and two that print to standard output, a few lines or a lot. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <hostbind/hostbind.h>
#include <kcall/kcall.h>

int32_t __stdcall QELMivoLingerMain(void);
int32_t __stdcall QELMivoThreadsLeftMain(void);
int32_t __stdcall QELMivoHangMain(void);
int32_t __stdcall QELMivoStuckMain(void);
int32_t __stdcall QELMivoSpinMain(void);
int32_t __stdcall QELMivoSlowMain(void);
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

static DWORD WINAPI sleep_on(LPVOID unused)
{
    (void)unused;
    Sleep(INFINITE);
    return 0;
}

/* Starts `count` threads running `routine`: 0, or 1 when one cannot start. */
static int32_t start_threads(int count, LPTHREAD_START_ROUTINE routine)
{
    for (int i = 0; i < count; ++i) {
        HANDLE thread = CreateThread(NULL, 0, routine, NULL, 0, NULL);
        if (thread == NULL)
            return 1;
        CloseHandle(thread);
    }
    return 0;
}

int32_t __stdcall QELMivoLingerMain(void)
{
    const int32_t failed = start_threads(4, call_on);
    Sleep(50);
    return failed;
}

int32_t __stdcall QELMivoThreadsLeftMain(void)
{
    return start_threads(16, sleep_on);
}

int32_t __stdcall QELMivoHangMain(void)
{
    kcall_45(3);
    for (;;)
        Sleep(10);
    return 0;
}

static HANDLE g_stopped; /* set once a thread is stopped for good */

/* An access violation stops the thread that met it for good. */
static LONG CALLBACK stop_for_good(EXCEPTION_POINTERS *exception)
{
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        if (g_stopped != NULL)
            SetEvent(g_stopped);
        for (;;)
            Sleep(INFINITE);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

/* Stuck inside a call: the runtime reads its time where no memory is. */
int32_t __stdcall QELMivoStuckMain(void)
{
    AddVectoredExceptionHandler(1, stop_for_good);
    return forward_localtime((const int32_t *)16) == 0 ? 1 : 0;
}

static DWORD WINAPI stuck_on(LPVOID unused)
{
    (void)unused;
    return (DWORD)QELMivoStuckMain();
}

/* Loops for good without a call of its own, once another of its threads
 * is stuck inside one. */
int32_t __stdcall QELMivoSpinMain(void)
{
    g_stopped = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (g_stopped == NULL || start_threads(1, stuck_on) != 0 ||
        WaitForSingleObject(g_stopped, INFINITE) != WAIT_OBJECT_0)
        return 1;
    for (;;)
        Sleep(10);
    return 0;
}

/* Returns after half a second. */
int32_t __stdcall QELMivoSlowMain(void)
{
    Sleep(500);
    return kcall_45(6);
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
