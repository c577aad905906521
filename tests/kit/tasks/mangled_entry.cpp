// A task in C++ whose entry was left with C++ linkage: its module cannot
// export it under the task's decorated name.
#include <kcall/kcall.h>

int32_t __stdcall QELMivoPumpMain(void);

int32_t __stdcall QELMivoPumpMain(void)
{
    return kcall_5(g_selfId);
}
