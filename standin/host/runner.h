// Running tasks as the simulator does: each export on a thread of its own.
#ifndef STANDIN_HOST_RUNNER_H
#define STANDIN_HOST_RUNNER_H

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "trace/trace.h"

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
enum Status {
    kAllZero = 0,
    kLoadFault = 1,
    kUsageFault = 2,
    kNonZero = 3,
    kCheckFailed = 4,
    kTimedOut = 5
};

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

// An exception as the host names it: its code, the code's name, and where
// ("fault.dll+0x135a", or the bare address outside every module, whose
// module `origin` is then "?").
struct FaultPlace {
    std::string code; // "0xc0000005"
    std::string name; // "access violation"
    std::string at;
    std::string text() const; // "exception CODE (NAME) at AT"
};
FaultPlace fault_place(const EXCEPTION_RECORD &record, QelOrigin &origin);

// One event of a run that ends at once, and its note on standard error.
struct Ending {
    QelOrigin origin = {}; // thread 0: an event of no module's
    std::string text;
    std::vector<std::pair<std::string, std::string>> members;
    std::string note; // after "qelhost: "
};

// Writes the calls still under way, then each ending's event, to the
// trace, and its note to standard error; ends the process with `status`.
[[noreturn]] void end_run(const char *event, const std::vector<Ending> &endings, Status status);

} // namespace qelhost

#endif
