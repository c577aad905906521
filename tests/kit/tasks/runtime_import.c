/*
 * A task that calls pthread_self besides making its kernel call.
 */
#include <pthread.h>

#include <kcall/kcall.h>

int32_t __stdcall QELMivoThreadMain(void);

int32_t __stdcall QELMivoThreadMain(void)
{
    return (int32_t)(pthread_self() == 0) + kcall_5(g_selfId);
}
