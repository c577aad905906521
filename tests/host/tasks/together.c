/* A task that returns 0 only when the task of its other copy runs at the
 * same time: each copy sets its own event and waits for the other's, as
 * long as a slow machine could need. Run one after the other, the first
 * copy gives up and returns 1. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

int32_t __stdcall QELMivoTogetherMain(void);

static HANDLE event_of(const char *copy)
{
    char name[64];
    snprintf(name, sizeof name, "qeltest_together_%lu_%s", GetCurrentProcessId(), copy);
    return CreateEventA(NULL, TRUE, FALSE, name);
}

int32_t __stdcall QELMivoTogetherMain(void)
{
    SetEvent(event_of(SELF));
    return WaitForSingleObject(event_of(OTHER), 20000) == WAIT_OBJECT_0 ? 0 : 1;
}
