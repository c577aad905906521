/* A process that ends while one of its calls through the tracing proxy
 * (first argument) is still in the real kernel library, the wider one:
 *   stop_in_call PROXY hang   a thread's kcall_45 never returns; the
 *                             process exits
 *   stop_in_call PROXY fault  the gate, given a block that cannot be
 *                             read, faults in the real library; the
 *                             process is killed at once, as by a crash */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <kcall/kcall.h>

static DWORD WINAPI hang(void *unused)
{
    (void)unused;
    kcall_45(0xB10C);
    return 0;
}

static LONG WINAPI killed(EXCEPTION_POINTERS *fault)
{
    (void)fault;
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

int main(int argc, char **argv)
{
    HMODULE proxy;
    if (argc != 3)
        return 2;
    proxy = LoadLibraryA(argv[1]);
    if (proxy == NULL) {
        printf("cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    if (strcmp(argv[2], "hang") == 0) {
        HANDLE started = CreateEventA(NULL, TRUE, FALSE, "qel-call-hangs");
        CloseHandle(CreateThread(NULL, 0, hang, NULL, 0, NULL));
        WaitForSingleObject(started, INFINITE);
        printf("exiting with a call in the kernel\n");
        return 0;
    }
    SetUnhandledExceptionFilter(killed);
    ((int32_t(*)(void *))GetProcAddress(proxy, "syscall_entry"))((void *)0x10);
    return 0;
}
