/* A third task for the coverage tests: its error line runs only when the
 * kernel refuses its call, as its sweep of error answers makes it do. */
#include <kcall/kcall.h>

int32_t __stdcall QELMivoGuardMain(void);

int32_t __stdcall QELMivoGuardMain(void)
{
    ObjectId guard = {{0, 0, 0}};
    if (kcall_72(guard) != 0)
        return 1; /* the error's line */
    return 0;
}
