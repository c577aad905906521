/* A task that cannot go on without its mailbox: when the kernel will not
 * make it, the task waits for ever. */
#include <windows.h>

#include <kcall/kcall.h>

int32_t __stdcall QELMivoHangMain(void);

int32_t __stdcall QELMivoHangMain(void)
{
    ObjectId mailbox;
    if (kcall_2("HangMbx", 8, &mailbox) != 0)
        for (;;)
            Sleep(1000);
    return 0;
}
