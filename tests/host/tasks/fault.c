/* A task that faults: one kernel call, then a write through a null pointer. */
#include <kcall/kcall.h>

int32_t __stdcall QELMivoFaultMain(void);

int32_t __stdcall QELMivoFaultMain(void)
{
    volatile uint32_t *nowhere = 0;
    kcall_45(1);
    *nowhere = 1;
    return 0;
}
