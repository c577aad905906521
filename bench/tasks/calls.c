/* The host bench's task: QEL_BENCH_THREADS threads (1 to 64) share
 * QEL_BENCH_CALLS calls of kcall_45, started together and making them as
 * fast as they go. Thread t's i-th call passes t * 2^24 + i, so that a
 * trace shows whose call each is and in what order. Returns 1 when a call
 * fails or a thread cannot start. */
#include <windows.h>

#include <stdlib.h>

#include <hostbind/hostbind.h>
#include <kcall/kcall.h>

enum { kMostThreads = 64 };

static volatile LONG g_ready;
static volatile LONG g_go;
static volatile LONG g_failed;
static uint32_t g_each;

static uint32_t setting(const char *name, uint32_t unset)
{
    char text[16];
    const DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
    return length > 0 && length < sizeof text ? (uint32_t)strtoul(text, NULL, 10) : unset;
}

static DWORD WINAPI calls(LPVOID parameter)
{
    const uint32_t first = (uint32_t)(uintptr_t)parameter << 24;
    InterlockedIncrement(&g_ready);
    while (!g_go)
        YieldProcessor();
    for (uint32_t i = 0; i < g_each; ++i)
        if (kcall_45(first + i) != 0)
            InterlockedExchange(&g_failed, 1);
    return 0;
}

QELBIND_TASK_ENTRY(QELMivoCallsMain)
{
    const uint32_t threads = setting("QEL_BENCH_THREADS", 1);
    HANDLE started[kMostThreads];
    uint32_t count = 0;
    if (threads == 0 || threads > kMostThreads)
        return 1;
    g_each = setting("QEL_BENCH_CALLS", 1000) / threads;
    while (count < threads &&
           (started[count] = CreateThread(NULL, 0, calls, (LPVOID)(uintptr_t)count, 0, NULL)))
        ++count;
    while (g_ready != (LONG)count)
        Sleep(0);
    g_go = 1;
    WaitForMultipleObjects(count, started, TRUE, INFINITE);
    for (uint32_t t = 0; t < count; ++t)
        CloseHandle(started[t]);
    return g_failed || count != threads;
}
