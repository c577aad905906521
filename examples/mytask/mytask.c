/* An example task: makes a mailbox by name, asks it for a word, reads the
 * clock, looks at the floating-point status and says what it saw. */
#include <stdio.h>

#include <hostbind/hostbind.h>
#include <kcall/kcall.h>

/* The task's entry, exported by the module as _QELMivoMytaskMain@0. */
QELBIND_TASK_ENTRY(QELMivoMytaskMain)
{
    ObjectId mailbox;
    uint32_t word = 0;
    ClockRecord now;
    uint32_t fpStatus = 0;
    char line[128];
    int32_t rc;

    /* Created by name; the kernel's identifier comes back in `mailbox`. */
    rc = kcall_2("MyMbx", 8, &mailbox);
    if (rc != 0)
        return rc;
    rc = kcall_7(mailbox, 100, &word);
    if (rc != 0)
        return rc;
    rc = kcall_44(&now);
    if (rc != 0)
        return rc;
    rc = MivoXfst(&fpStatus);
    if (rc != 0)
        return rc;

    snprintf(line, sizeof line, "mytask: word %u, %04d-%02d-%02d %02d:%02d:%02d, fp status 0x%x\n",
             (unsigned)word, (int)now.year + 1900, (int)now.month + 1, (int)now.day, (int)now.hour,
             (int)now.minute, (int)now.second, (unsigned)fpStatus);
    forward_OutputDebugString(line);
    return 0;
}
