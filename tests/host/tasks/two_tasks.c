/* A module with two task entries: the host runs one only when told which. */
#include <kcall/kcall.h>

int32_t __stdcall QELMivoFirstMain(void);
int32_t __stdcall QELMivoSecondMain(void);

int32_t __stdcall QELMivoFirstMain(void)
{
    return kcall_50(1);
}

int32_t __stdcall QELMivoSecondMain(void)
{
    return kcall_50(2) == 0 ? 47 : 0;
}
