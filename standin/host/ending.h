// How a run ends, whichever way it ends: the trace's last event says how,
// after the summary when one is asked for, and every format is left whole.
#ifndef STANDIN_HOST_ENDING_H
#define STANDIN_HOST_ENDING_H

#include <windows.h>

#include "trace/trace.h"

namespace qelhost {

// From here on the tasks may run (their modules' DllMain among them): a
// process that ends before write_end is a task's ExitProcess, ended with
// kNonZero after its "end" event ("exit", with the task's exit code).
void run_begins(bool summary);

// The task module's calls of ExitProcess end the run so, the trace's own
// thread still at work; the process ends as ExitProcess(kNonZero) does.
void take_over_exit(HMODULE module);

// Ends the trace with the event "end": `how` the run ended, `status` the
// host's exit status, on the thread of `origin` (null: none). Once; a
// thread that comes second waits for the first. Returns `status`.
int write_end(const char *how, int status, const QelOrigin *origin = nullptr);

// Nothing ran after all (a module not loaded, no thread made): the trace
// ends as it began, without an end, and the process's end is no task's.
// Returns `status`.
int run_not_made(int status);

} // namespace qelhost

#endif
