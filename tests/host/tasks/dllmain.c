/* A task whose DllMain, as the module loads, faults (FAULTS) or never
 * returns. */
#include <windows.h>

#include <kcall/kcall.h>

int32_t __stdcall QELMivoDllMainMain(void);

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    (void)module;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
#ifdef FAULTS
    *(volatile uint32_t *)0 = 1;
#else
    for (;;)
        Sleep(10);
#endif
    return TRUE;
}

int32_t __stdcall QELMivoDllMainMain(void)
{
    return 0;
}
