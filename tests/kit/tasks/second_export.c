/*
 * A task whose module also exports helper, which its entry calls.
 */
#include <kcall/kcall.h>

__declspec(dllexport) int32_t helper(void);
int32_t __stdcall QELMivoTwoMain(void);

int32_t helper(void)
{
    return kcall_5(g_selfId);
}

int32_t __stdcall QELMivoTwoMain(void)
{
    return helper();
}
