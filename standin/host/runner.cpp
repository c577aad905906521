#include "standin/host/runner.h"

#include <stdio.h>
#include <string.h>

#include "standin/host/thread_starts.h"
#include "standin/recorder/recorder.h"
#include "trace/trace.h"

namespace qelhost {

namespace {

// A task that faults ends the run as a failed task does, saying where.
LONG WINAPI report_fault(EXCEPTION_POINTERS *fault)
{
    const EXCEPTION_RECORD &record = *fault->ExceptionRecord;
    QelOrigin origin;
    qeltrace_origin_of(record.ExceptionAddress, &origin);
    fflush(stdout);
    fprintf(stderr, "qelhost: a task faulted: exception 0x%08lx at 0x%08x in %s\n",
            record.ExceptionCode,
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(record.ExceptionAddress)),
            strcmp(origin.module, "?") != 0 ? origin.module : "an unknown module");
    fflush(stderr);
    wait_for_thread_starts(); // the other tasks' threads, and any they started
    TerminateProcess(GetCurrentProcess(), kNonZero);
    return EXCEPTION_EXECUTE_HANDLER;
}

DWORD WINAPI run_task(void *parameter)
{
    Task &task = *static_cast<Task *>(parameter);
    task.result = task.entry();
    standin_trace_result(reinterpret_cast<const void *>(task.entry), task.exportName.c_str(),
                         task.result);
    return 0;
}

} // namespace

bool run_together(std::vector<Task> &tasks)
{
    // Every thread is made first and held, so that none starts before all
    // can; a thread that cannot be made leaves the others held for good.
    std::vector<HANDLE> threads;
    for (Task &task : tasks) {
        HANDLE thread = CreateThread(nullptr, 0, run_task, &task, CREATE_SUSPENDED, nullptr);
        if (thread == nullptr)
            return false;
        threads.push_back(thread);
    }
    SetUnhandledExceptionFilter(report_fault);
    for (HANDLE thread : threads)
        ResumeThread(thread);
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return true;
}

} // namespace qelhost
