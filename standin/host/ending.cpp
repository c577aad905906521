#include "standin/host/ending.h"

#include <windows.h>

#include "standin/host/runner.h"
#include "standin/recorder/recorder.h"

namespace qelhost {

namespace {

bool g_summary = false;
volatile LONG g_begun = 0;
volatile LONG g_ended = 0; // an end begun
volatile LONG g_done = 0;  // and written
HANDLE g_mainThread = nullptr;
DWORD g_mainThreadId = 0;

// Writes the end once; a thread that comes second waits for the first.
void end_once(StandinEnding ending)
{
    if (InterlockedExchange(&g_ended, 1) != 0) {
        while (!g_done && !ending.exiting)
            Sleep(1);
        return;
    }
    ending.summary = g_summary;
    standin_trace_end(&ending);
    InterlockedExchange(&g_done, 1);
}

// A task's ExitProcess(code), on the calling thread.
void end_by_exit(bool known, DWORD code, bool exiting)
{
    const Task *task = task_of_this_thread();
    QelOrigin origin = {};
    qeltrace_origin_of(task ? reinterpret_cast<const void *>(task->entry) : nullptr, &origin);
    StandinEnding ending = {};
    ending.how = "exit";
    ending.status = kNonZero;
    ending.thread = origin.thread;
    ending.module = origin.module;
    ending.has_exit_code = known;
    ending.exit_code = static_cast<int32_t>(code);
    ending.exiting = exiting;
    end_once(ending);
}

// A task module's own call of ExitProcess, taken over in its import table:
// the end is written while the trace's thread still runs.
void WINAPI exit_process_of_task(UINT code)
{
    end_by_exit(true, code, false);
    ExitProcess(kNonZero);
}

// Any other way into ExitProcess (the C runtime's exit, a module loaded
// later), told as the process detaches its libraries, the other threads
// gone: the end is written unless the trace's thread stopped in its work.
// What ExitProcess was given is the exit code of the threads it ended, the
// host's main thread among them unless it was the one that called it.
void on_process_end()
{
    if (!g_begun || g_ended)
        return; // the host's own end, or a task's taken over
    DWORD code = 0;
    const bool known = GetCurrentThreadId() != g_mainThreadId && g_mainThread != nullptr &&
                       GetExitCodeThread(g_mainThread, &code) && code != STILL_ACTIVE;
    end_by_exit(known, code, true);
    TerminateProcess(GetCurrentProcess(), kNonZero);
}

template <typename T> T *at(HMODULE module, DWORD offset)
{
    return reinterpret_cast<T *>(reinterpret_cast<char *>(module) + offset);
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

void take_over_exit(HMODULE module)
{
    const void *exit = reinterpret_cast<const void *>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "ExitProcess"));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(module);
    const auto *nt = at<const IMAGE_NT_HEADERS32>(module, static_cast<DWORD>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY &imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (exit == nullptr || imports.VirtualAddress == 0)
        return;
    // The loader has bound the module's imports: its import table is sound.
    for (auto *library = at<const IMAGE_IMPORT_DESCRIPTOR>(module, imports.VirtualAddress);
         library->Name != 0; ++library) {
        for (auto *slot = at<IMAGE_THUNK_DATA32>(module, library->FirstThunk);
             slot->u1.Function != 0; ++slot) {
            if (reinterpret_cast<const void *>(slot->u1.Function) != exit)
                continue;
            DWORD was = 0;
            if (VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was)) {
                slot->u1.Function = reinterpret_cast<DWORD>(&exit_process_of_task);
                VirtualProtect(slot, sizeof *slot, was, &was);
            }
        }
    }
}

int run_not_made(int status)
{
    InterlockedExchange(&g_ended, 1);
    InterlockedExchange(&g_done, 1);
    return status;
}

int write_end(const char *how, int status, const QelOrigin *origin)
{
    StandinEnding ending = {};
    ending.how = how;
    ending.status = status;
    ending.thread = origin ? origin->thread : 0;
    ending.module = origin ? origin->module : nullptr;
    end_once(ending);
    return status;
}

} // namespace qelhost
