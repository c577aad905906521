#include "standin/host/runner.h"

#include <stdio.h>
#include <string.h>

#include "standin/host/checker.h"
#include "standin/host/ending.h"
#include "standin/host/report.h"
#include "standin/host/thread_starts.h"
#include "standin/host/timeout.h"
#include "standin/recorder/recorder.h"
#include "trace/trace.h"

namespace qelhost {

namespace {

const char *exception_name(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "access violation";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW:
        return "integer overflow";
    case EXCEPTION_STACK_OVERFLOW:
        return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION:
        return "privileged instruction";
    case EXCEPTION_BREAKPOINT:
        return "breakpoint";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        return "array bounds exceeded";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return "misaligned data";
    case EXCEPTION_IN_PAGE_ERROR:
        return "page not readable";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
        return "floating-point exception";
    default:
        return "exception";
    }
}

// "fault.dll+0x135a", or the bare address outside every module.
std::string where(const void *address, const QelOrigin &origin)
{
    char text[MAX_PATH + 32];
    HMODULE module = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module) &&
        strcmp(origin.module, "?") != 0)
        snprintf(text, sizeof text, "%s+0x%x", origin.module,
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(address) -
                                       reinterpret_cast<uintptr_t>(module)));
    else
        snprintf(text, sizeof text, "0x%08x (in no module)",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(address)));
    return text;
}

// Who watched for faults before the host: the kernel library may.
LPTOP_LEVEL_EXCEPTION_FILTER g_watchedBefore = nullptr;

// A task that faults ends the run as a failed task does, saying where.
LONG WINAPI report_fault(EXCEPTION_POINTERS *fault)
{
    Ending ending;
    const FaultPlace place = fault_place(*fault->ExceptionRecord, ending.origin);
    ending.text = place.text();
    ending.members = {{"code", json_string(place.code)},
                      {"exception", json_string(place.name)},
                      {"at", json_string(place.at)}};
    Shown call;
    if (!call_in_progress(call).empty()) {
        ending.text += ", during " + call.text;
        ending.members.push_back({"during", call.json});
    }
    if (g_watchedBefore != nullptr)
        g_watchedBefore(fault); // the kernel library's: a tracing proxy writes its trace
    ending.note = "a task faulted: " + ending.text;
    end_run("fault", {ending}, kNonZero);
}

// The entry called with the scratch registers clear: an export whose
// address is not a function's start (a damaged export table) then faults
// at its first write through them, where leftovers of the host's own
// would let it run on, or loop, through whatever memory they point to.
int32_t call_entry(TaskEntry entry)
{
    int32_t result;
    __asm__ volatile("pushl %1\n\t"
                     "xorl %%eax, %%eax\n\t"
                     "xorl %%ecx, %%ecx\n\t"
                     "xorl %%edx, %%edx\n\t"
                     "call *(%%esp)\n\t"
                     "addl $4, %%esp"
                     : "=a"(result)
                     : "r"(entry)
                     : "ecx", "edx", "memory", "cc");
    return result;
}

thread_local const Task *t_task = nullptr;

DWORD WINAPI run_task(void *parameter)
{
    Task &task = *static_cast<Task *>(parameter);
    t_task = &task;
    QelOrigin origin;
    qeltrace_origin_of(reinterpret_cast<const void *>(task.entry), &origin);
    entry_began(origin.module, task.exportName);
    task.result = call_entry(task.entry);
    entry_returned();
    task.returned = true;
    standin_trace_result(reinterpret_cast<const void *>(task.entry), task.exportName.c_str(),
                         task.result);
    return 0;
}

void report_ended(const Task &task, HANDLE thread)
{
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    QelOrigin origin;
    qeltrace_origin_of(reinterpret_cast<const void *>(task.entry), &origin);
    origin.thread = GetThreadId(thread);
    report(&origin, "ended",
           task.exportName + " ended its thread (exit code " + std::to_string(code) +
               ") without returning",
           {{"name", json_string(task.exportName)}, {"exit_code", std::to_string(code)}});
}

} // namespace

std::string FaultPlace::text() const
{
    return "exception " + code + " (" + name + ") at " + at;
}

FaultPlace fault_place(const EXCEPTION_RECORD &record, QelOrigin &origin)
{
    qeltrace_origin_of(record.ExceptionAddress, &origin);
    char code[16];
    snprintf(code, sizeof code, "0x%08lx", record.ExceptionCode);
    return {code, exception_name(record.ExceptionCode), where(record.ExceptionAddress, origin)};
}

void end_run(const char *event, const std::vector<Ending> &endings, Status status)
{
    standin_trace_flush(1); // with the calls the tasks were in
    for (const Ending &ending : endings)
        report(ending.origin.thread != 0 ? &ending.origin : nullptr, event, ending.text,
               ending.members);
    const QelOrigin *on =
        endings.empty() || endings.front().origin.thread == 0 ? nullptr : &endings.front().origin;
    write_end(event, status, on);
    fflush(nullptr);
    for (const Ending &ending : endings)
        fprintf(stderr, "qelhost: %s\n", ending.note.c_str());
    fflush(stderr);
    wait_for_thread_starts(); // the other tasks' threads, and any they started
    TerminateProcess(GetCurrentProcess(), status);
    for (;;)
        Sleep(INFINITE);
}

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
    for (HANDLE thread : threads)
        ResumeThread(thread);
    for (size_t i = 0; i < threads.size(); ++i) {
        WaitForSingleObject(threads[i], INFINITE);
        entry_returned(GetThreadId(threads[i])); // or ended its thread
        if (!tasks[i].returned)
            report_ended(tasks[i], threads[i]);
        CloseHandle(threads[i]);
    }
    return true;
}

const Task *task_of_this_thread()
{
    return t_task;
}

void watch_faults()
{
    g_watchedBefore = SetUnhandledExceptionFilter(report_fault);
}

} // namespace qelhost
