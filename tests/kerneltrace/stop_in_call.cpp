/* A call through the tracing proxy (first argument) that the real kernel
 * library, the wider one, holds while the process ends, or for longer than
 * the trace's reader waits:
 *   stop_in_call PROXY hang   a thread's kcall_45 never returns; the
 *                             process exits
 *   stop_in_call PROXY fault  the gate, given a block that cannot be
 *                             read, faults in the real library; the
 *                             process is killed at once, as by a crash
 *   stop_in_call PROXY late   a kcall_45 the real library holds for
 *                             1.5 s; the process exits after it returns
 * Each ends once every thread is under way, the trace's reading thread
 * among them (thread_starts.h: Wine's fault ending a process while a thread
 * still starts). */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <kcall/kcall.h>

#include "standin/host/thread_starts.h"

static DWORD WINAPI hang(void *)
{
    kcall_45(0xB10C);
    return 0;
}

static LONG WINAPI killed(EXCEPTION_POINTERS *)
{
    qelhost::wait_for_thread_starts();
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

int main(int argc, char **argv)
{
    HMODULE proxy;
    if (argc != 3)
        return 2;
    proxy = LoadLibraryA(argv[1]);
    if (proxy == nullptr) {
        printf("cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    if (strcmp(argv[2], "hang") == 0) {
        HANDLE started = CreateEventA(nullptr, TRUE, FALSE, "qel-call-hangs");
        CloseHandle(CreateThread(nullptr, 0, hang, nullptr, 0, nullptr));
        WaitForSingleObject(started, INFINITE);
        printf("exiting with a call in the kernel\n");
        qelhost::wait_for_thread_starts();
        return 0;
    }
    if (strcmp(argv[2], "late") == 0)
        return kcall_45(0x1A7E) == 77 ? 0 : 1;
    SetUnhandledExceptionFilter(killed);
    reinterpret_cast<int32_t (*)(void *)>(reinterpret_cast<void *>(
        GetProcAddress(proxy, "syscall_entry")))(reinterpret_cast<void *>(0x10));
    return 0;
}
