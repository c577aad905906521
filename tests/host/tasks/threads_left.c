/* A task that starts threads which run on after it has returned. */
#include <windows.h>

#include <kcall/kcall.h>

int32_t __stdcall QELMivoThreadsLeftMain(void);

static DWORD WINAPI run_on(LPVOID unused)
{
    (void)unused;
    Sleep(INFINITE);
    return 0;
}

int32_t __stdcall QELMivoThreadsLeftMain(void)
{
    for (int i = 0; i < 16; ++i) {
        HANDLE thread = CreateThread(NULL, 0, run_on, NULL, 0, NULL);
        if (thread == NULL)
            return 1;
        CloseHandle(thread);
    }
    return 0;
}
