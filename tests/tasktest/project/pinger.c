/* A second task for the task tests, run beside the counter: two kernel
 * calls of its own. */
#include <kcall/kcall.h>

int32_t __stdcall QELMivoPingerMain(void);

int32_t __stdcall QELMivoPingerMain(void)
{
    uint32_t reply = 0;
    const int32_t rc = kcall_8(1, 2, &reply);
    return rc != 0 ? rc : kcall_8(3, reply, &reply);
}
