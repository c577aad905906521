// The host's own trace at full speed: qelhost runs a task whose threads
// make a million kcall_45 calls as fast as they go, its trace in lossless
// mode to a file, once from one thread and once shared by sixteen. The
// wall time per call is the trace's own, from the first call's start to the
// last one's end; every call counted in the trace. The fastest of a few
// runs of each, in alternation. Run: tools/bench.
#include <windows.h>

#include <stdio.h>

#include <string>

#include "bench/files.h"

namespace {

constexpr uint32_t kCalls = 1000000;
constexpr int kRuns = 2;

struct Run {
    double ns = 1e12; // wall time per call
    uint64_t shown = 0;
    bool ran = true;
};

// qelhost's status, running `command` with its output where nothing reads it.
DWORD run_host(std::string command)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE none = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = start.hStdOutput = start.hStdError = none;
    PROCESS_INFORMATION process = {};
    DWORD status = 1;
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                       &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(none);
    return status;
}

// One run of the task with `threads` threads, kept in `best` when faster.
void measure(const std::string &folder, const std::string &trace, uint32_t threads, Run &best)
{
    SetEnvironmentVariableA("QEL_BENCH_THREADS", std::to_string(threads).c_str());
    SetEnvironmentVariableA("QEL_BENCH_CALLS", std::to_string(kCalls).c_str());
    const std::string command = "\"" + folder + "qelhost.exe\" --trace-mode lossless --time -o \"" +
                                trace + "\" --export _QELMivoCallsMain@0 \"" + folder +
                                "tasks\\bench_calls.dll\"";
    if (const DWORD status = run_host(command)) {
        fprintf(stderr, "qelhost ended with status %lu: %s\n", status, command.c_str());
        best.ran = false;
        return;
    }
    const qelbench::Shown shown = qelbench::calls_shown(trace, "kcall_45");
    const double ns = (shown.last - shown.first) * 1e9 / kCalls;
    if (ns < best.ns)
        best = {ns, shown.calls, best.ran};
    DeleteFileA(trace.c_str());
}

} // namespace

int main()
{
    const std::string folder = qelbench::own_folder();
    const std::string trace = qelbench::temp_path("qelhost-trace-bench.txt");
    Run one, sixteen;
    for (int run = 0; run < kRuns; ++run) {
        measure(folder, trace, 1, one);
        measure(folder, trace, 16, sixteen);
    }
    const bool spreadMet = one.ran && sixteen.ran && sixteen.ns <= 2.0 * one.ns;
    printf("%-26s 1 thread %7.2f ns  16 threads %7.2f ns  ratio %.3f  target <= 2.00  %s\n",
           "host trace, wall/call", one.ns, sixteen.ns, sixteen.ns / one.ns,
           spreadMet ? "met" : "MISSED");
    const bool whole = one.shown == kCalls && sixteen.shown == kCalls;
    printf("%-26s in the trace %llu of %u (1 thread), %llu of %u (16 threads)  %s\n",
           "host trace, lossless", static_cast<unsigned long long>(one.shown), kCalls,
           static_cast<unsigned long long>(sixteen.shown), kCalls, whole ? "met" : "MISSED");
    return spreadMet && whole ? 0 : 1;
}
