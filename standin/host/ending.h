// How a run ends, whichever way it ends: the trace's last event says how,
// after the summary when one is asked for, and every format is left whole.
#ifndef STANDIN_HOST_ENDING_H
#define STANDIN_HOST_ENDING_H

#include <stdint.h>

namespace qelhost {

// From here on the tasks may run (their modules' DllMain among them): a
// process that ends before end_run is a task's ExitProcess, ended with
// kNonZero after its "end" event ("exit", with the task's exit code).
void run_begins(bool summary);

// Ends the trace with the event "end": `how` the run ended, `status` the
// host's exit status, on `thread` (0: none) in the module at `caller`.
// Once; returns `status`.
int end_run(const char *how, int status, uint32_t thread = 0, const void *caller = nullptr);

// Nothing ran after all (a module not loaded, no thread made): the trace
// ends as it began, without an end, and the process's end is no task's.
// Returns `status`.
int run_not_made(int status);

} // namespace qelhost

#endif
