// The task: one kernel call on the calling task. Nothing runs at load.
#include <windows.h>

#include "eqrf/task.h"
#include "kcall/kcall.h"

extern "C" {

int32_t task_body(void)
{
    return kcall_5(g_selfId);
}

int32_t __stdcall QELMivoEqrfMain(void)
{
    task_body(); // the code stays readable in g_lastResult
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/)
{
    return TRUE;
}
}
