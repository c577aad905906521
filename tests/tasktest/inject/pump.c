/* A pump's task: takes a buffer for its report, makes its mailbox, waits
 * there for the word that chooses a valve, opens it and reports it to the
 * controller. Built with PUMP_FIXED it frees the buffer and gives up on
 * every error the kernel answers; without, an error from the mailbox leaks
 * the buffer and one from the wait leaves no valve to open. */
#include <stdio.h>

#include <hostbind/hostbind.h>
#include <kcall/kcall.h>

struct Valve {
    const char *name;
    uint32_t opened;
};

static struct Valve valves[2] = {{"inlet", 0}, {"outlet", 0}};
struct Valve *g_chosen; /* the valve the last word chose */

int32_t __stdcall QELMivoPumpMain(void);

int32_t __stdcall QELMivoPumpMain(void)
{
    char *report = forward_malloc(64);
    ObjectId mailbox;
    uint32_t word = 0;
    uint32_t reply = 0;
    int32_t rc = kcall_2("PumpMbx", 8, &mailbox);
    if (rc != 0) {
#ifdef PUMP_FIXED
        forward_free(report);
#endif
        return rc;
    }
    rc = kcall_7(mailbox, 100, &word);
#ifdef PUMP_FIXED
    if (rc != 0) {
        forward_free(report);
        return rc;
    }
#endif
    if (rc == 0)
        g_chosen = &valves[word % 2];
    g_chosen->opened += 1;
    snprintf(report, 64, "pump: %s valve opened\n", g_chosen->name);
    forward_OutputDebugString(report);
    rc = kcall_8(1, g_chosen->opened, &reply);
    forward_free(report);
    return rc;
}
