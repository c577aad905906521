/* A task that reports a failure: one kernel call, then 47. */
#include <kcall/kcall.h>

int32_t __stdcall QELMivoFortySevenMain(void);

int32_t __stdcall QELMivoFortySevenMain(void)
{
    kcall_45(47);
    return 47;
}
