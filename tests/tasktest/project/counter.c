/* A task for the task tests: makes a mailbox, waits on it for a word and
 * says what it got. Built a second time with another timeout, as a task
 * changed since its golden trace was written. */
#include <stdio.h>

#include <hostbind/hostbind.h>
#include <kcall/kcall.h>

#ifndef COUNTER_TIMEOUT
#define COUNTER_TIMEOUT 100
#endif

int32_t __stdcall QELMivoCounterMain(void);

int32_t __stdcall QELMivoCounterMain(void)
{
    ObjectId mailbox;
    uint32_t word = 0;
    char line[64];
    int32_t rc = kcall_2("Counter", 4, &mailbox);
    if (rc != 0)
        return rc;
    rc = kcall_7(mailbox, COUNTER_TIMEOUT, &word);
    if (rc != 0)
        return rc;
    snprintf(line, sizeof line, "counter: word %u\n", (unsigned)word);
    forward_OutputDebugString(line);
    return 0;
}
