/* A task for the task tests that never ends: it makes a mailbox, then
 * spins, as a task stuck in a loop does. */
#include <kcall/kcall.h>

int32_t __stdcall QELMivoSpinnerMain(void);

int32_t __stdcall QELMivoSpinnerMain(void)
{
    ObjectId mailbox;
    volatile int spinning = 1;
    kcall_2("Spinner", 4, &mailbox);
    while (spinning) {
    }
    return 0;
}
