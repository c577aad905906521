// Running tasks as the simulator does: each export on a thread of its own.
#ifndef STANDIN_HOST_RUNNER_H
#define STANDIN_HOST_RUNNER_H

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace qelhost {

using TaskEntry = int32_t(__stdcall *)(void);

struct Task {
    std::string exportName;
    TaskEntry entry;
    int32_t result;
    bool returned; // false when the task ended its thread without returning
};

// The host's exit status: a run in which a task faulted ends as one in
// which a task returned non-zero.
enum Status { kAllZero = 0, kLoadFault = 1, kUsageFault = 2, kNonZero = 3, kCheckFailed = 4 };

// Starts every task's export at once, each on its own thread, and returns
// when all have ended; each result is traced as its export returns, and a
// thread that ends without its export returning is reported. A task that
// faults ends the process with kNonZero, after a fault event in the trace
// and a note on stderr that name the exception, where in which module it
// happened and the call in progress.
// Returns false when a thread cannot be made (nothing runs then).
bool run_together(std::vector<Task> &tasks);

// The task whose export runs on the calling thread, or null.
const Task *task_of_this_thread();

// From here on a fault anywhere in the process is reported as above.
void watch_faults();

} // namespace qelhost

#endif
