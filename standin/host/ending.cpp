#include "standin/host/ending.h"

#include <windows.h>

#include "standin/host/runner.h"
#include "standin/recorder/recorder.h"

namespace qelhost {

namespace {

bool g_summary = false;
volatile LONG g_begun = 0;
volatile LONG g_ended = 0; // end_run begun
volatile LONG g_done = 0;  // and done
HANDLE g_mainThread = nullptr;
DWORD g_mainThreadId = 0;

// What ExitProcess was given: the exit code of the threads it ended, the
// host's main thread among them unless it was the one that called it.
bool exit_code(DWORD &code)
{
    return GetCurrentThreadId() != g_mainThreadId && g_mainThread != nullptr &&
           GetExitCodeThread(g_mainThread, &code) && code != STILL_ACTIVE;
}

void end_trace(StandinEnding ending)
{
    ending.summary = g_summary;
    standin_trace_end(&ending);
}

// Once the run has begun, an end of the process that write_end did not
// make is an ExitProcess: the host's own exits write their end, and its
// TerminateProcess tells no one.
void on_process_end()
{
    if (!g_begun || InterlockedExchange(&g_ended, 1) != 0)
        return;
    DWORD code = 0;
    const Task *task = task_of_this_thread();
    QelOrigin origin = {};
    qeltrace_origin_of(task ? reinterpret_cast<const void *>(task->entry) : nullptr, &origin);
    StandinEnding ending = {};
    ending.how = "exit";
    ending.status = kNonZero;
    ending.thread = origin.thread;
    ending.module = origin.module;
    ending.has_exit_code = exit_code(code);
    ending.exit_code = static_cast<int32_t>(code);
    ending.exiting = 1;
    end_trace(ending);
    TerminateProcess(GetCurrentProcess(), kNonZero);
}

} // namespace

void run_begins(bool summary)
{
    g_summary = summary;
    g_mainThreadId = GetCurrentThreadId();
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_mainThread,
                    THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0);
    standin_on_process_end(on_process_end);
    InterlockedExchange(&g_begun, 1);
}

int run_not_made(int status)
{
    InterlockedExchange(&g_ended, 1);
    InterlockedExchange(&g_done, 1);
    return status;
}

int write_end(const char *how, int status, const QelOrigin *origin)
{
    if (InterlockedExchange(&g_ended, 1) != 0) {
        // Another thread ends the run: the process ends once it has.
        while (!g_done)
            Sleep(1);
        return status;
    }
    StandinEnding ending = {};
    ending.how = how;
    ending.status = status;
    ending.thread = origin ? origin->thread : 0;
    ending.module = origin ? origin->module : nullptr;
    end_trace(ending);
    InterlockedExchange(&g_done, 1);
    return status;
}

} // namespace qelhost
