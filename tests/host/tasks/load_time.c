/* A task whose DllMain makes a kernel call while the module loads. */
#include <windows.h>

#include <kcall/kcall.h>

int32_t __stdcall QELMivoLoadTimeMain(void);

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    (void)module;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        kcall_45(9);
    return TRUE;
}

int32_t __stdcall QELMivoLoadTimeMain(void)
{
    return kcall_45(10);
}
