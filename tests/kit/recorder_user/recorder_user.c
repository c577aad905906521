/* The answers of examples/mytask/mytask.script, given from C: loads the
 * stand-in kernel, scripts it, runs the example task with the trace on,
 * then reads the journal back.
 *
 *   recorder_user KERNEL.dll TASK.dll */
#include <windows.h>

#include <stdio.h>

#include <standin/recorder/recorder.h>

int main(int argc, char **argv)
{
    static const uint32_t mailbox[] = {0x11, 0x22, 0x33};
    static const uint32_t word = 42;
    static const uint32_t now[] = {951795296, 789, 9}; /* 2000-02-29 12:34:56.789, offset 9 */
    HMODULE task;
    FARPROC entry;
    int32_t result;
    int i, calls = 0;

    if (argc != 3) {
        fprintf(stderr, "usage: recorder_user KERNEL.dll TASK.dll\n");
        return 2;
    }
    if (LoadLibraryA(argv[1]) == NULL) {
        fprintf(stderr, "recorder_user: cannot load %s\n", argv[1]);
        return 1;
    }
    standin_answer(2, 0, 20, mailbox, 3);
    standin_answer(7, 0, 12, &word, 1);
    standin_answer(44, 0, 12, now, 3);
    standin_answer_default(0);
    standin_set_return("internal_statusfp", 0x1f);
    standin_trace_to(stdout, 0);

    task = LoadLibraryA(argv[2]);
    entry = task ? GetProcAddress(task, "_QELMivoMytaskMain@0") : NULL;
    if (entry == NULL) {
        fprintf(stderr, "recorder_user: no task in %s\n", argv[2]);
        return 1;
    }
    result = ((int32_t(__stdcall *)(void))(void *)entry)();
    standin_trace_flush(0); /* the trace is written on a thread of its own */

    /* The journal holds the block of each kernel call as the task filled it. */
    for (i = 0; i < standin_event_count(); ++i) {
        uint32_t block[18];
        if (standin_event_block(i, block, sizeof block) < 12)
            continue; /* a line of text: the interrupt pair, a service */
        printf("recorder_user: call %u, %u bytes\n", (unsigned)block[0], (unsigned)block[1]);
        ++calls;
    }
    printf("recorder_user: %d kernel calls, the task returned %d\n", calls, (int)result);
    return result == 0 ? 0 : 1;
}
