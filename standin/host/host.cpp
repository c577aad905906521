// Stand-in simulator host: has the kernel library loaded, as the real host
// does, loads task modules, answers their kernel calls from a script,
// checks them against its expectations and traces every call they make
// while each runs on a thread of its own.
//
//   qelhost [--export NAME] [--script FILE] [--strict] [--json] [-o FILE]
//           [--no-kernel | --kernel PATH] MODULE.dll...
//   qelhost --layout N|all
//
// Exit status: 0 when every export returned 0 and the script's checks
// held, 4 when they did not, 3 when an export returned anything else,
// faulted, ended its thread or called ExitProcess, 1 when a library cannot be loaded or lacks
// its export (or has it as data) or the trace cannot be written, 2 for a
// usage or script fault (nothing runs then), 5 when the run outlasted
// --timeout.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <new>
#include <string>

#include "standin/host/checker.h"
#include "standin/host/dll_load.h"
#include "standin/host/ending.h"
#include "standin/host/export_table.h"
#include "standin/host/exports.h"
#include "standin/host/failures.h"
#include "standin/host/files.h"
#include "standin/host/inject.h"
#include "standin/host/options.h"
#include "standin/host/replay.h"
#include "standin/host/report.h"
#include "standin/host/runner.h"
#include "standin/host/script.h"
#include "standin/host/services.h"
#include "standin/host/sweep.h"
#include "standin/host/thread_starts.h"
#include "standin/host/timeout.h"
#include "standin/recorder/recorder.h"
#include "trace/catalog.h"
#include "standin/host/trace_names.h"
#include "trace/trace.h"

using qelhost::kAllZero;
using qelhost::kCheckFailed;
using qelhost::kLoadFault;
using qelhost::kNonZero;
using qelhost::kUsageFault;

namespace {

std::string own_folder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// A number from `low` to `high`, in decimal.
bool read_number(const std::string &text, uint32_t low, uint32_t high, uint32_t &number)
{
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    number = static_cast<uint32_t>(std::stoul(text));
    return number >= low && number <= high;
}

// The message shows the values given as they were typed, but no byte of
// them reaches the terminal as a control.
int usage_fault(const std::string &message)
{
    fprintf(stderr, "qelhost: %s\n%s", qelhost::escaped(message).c_str(), qelhost::usage().c_str());
    return kUsageFault;
}

int show_layout(const std::string &which)
{
    if (which == "all") {
        for (uint32_t i = 0; i < qel_catalog_count(); ++i) {
            if (i > 0)
                printf("\n");
            qeltrace_print_layout(stdout, qel_catalog_at(i)->number);
        }
        return kAllZero;
    }
    int32_t call = 0;
    std::string error;
    if (!qelhost::read_call_number(which, call, error))
        return usage_fault("--layout " + which + ": " + error +
                           " (qelhost --layout all shows every call)");
    qeltrace_print_layout(stdout, call);
    return kAllZero;
}

// Named relative to the working folder, which the loader's search leaves
// out once the common libraries' folder is set.
std::string full_path(const std::string &path)
{
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

// Scripts are small: a larger file is a mistake, such as a device's name.
const uint64_t kScriptLimit = 16u << 20;

// The script that replays a recorded run, given to `write` piece by
// piece, what it cannot replay said on standard error; a script larger
// than `limit` refused. A trace too large for the host's memory is said
// as such, not taken for a task's failure.
bool replay_script(const std::string &trace, uint64_t limit,
                   const std::function<void(const std::string &)> &write)
{
    std::string error;
    std::vector<std::string> notes;
    try {
        if (!qelhost::script_from_trace(trace, limit, write, notes, error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
    } catch (const std::bad_alloc &) {
        fprintf(stderr, "%s: its script is larger than the host's memory holds\n", trace.c_str());
        return false;
    }
    for (const std::string &note : notes)
        fprintf(stderr, "qelhost: %s\n", note.c_str());
    return true;
}

// The real kernel library's name behind the tracing proxy.
const char kRealKernel[] = "libqelorkid-real.dll";

// A tracing proxy loads the real library as it loads. The stand-in kernel
// behind it sees the proxy as the caller of every call, and cannot see the
// task beyond it: the proxy's own trace names the task modules.
void say_if_proxy()
{
    HMODULE real = GetModuleHandleA(kRealKernel);
    char path[MAX_PATH];
    if (real == nullptr || GetModuleFileNameA(real, path, sizeof path) == 0)
        return;
    fprintf(stderr,
            "qelhost: the kernel library is a tracing proxy in front of %s: this trace names "
            "the proxy, libqelorkid.dll, as the module of every call into the kernel library; "
            "the proxy's trace (QEL_TRACE) names the task modules\n",
            path);
}

// The name the task module loads its kernel library by.
const char kKernelName[] = "libqelorkid.dll";

std::string base_name(const std::string &path)
{
    return path.substr(path.find_last_of("\\/:") + 1);
}

// The kernel library, refused unless it is one the task module can use.
int load_kernel(const qelhost::Options &options)
{
    if (options.noKernel) {
        fprintf(stderr, "qelhost: no kernel library\n");
        return kAllZero;
    }
    const std::string kernel = options.kernel.empty()
                                   ? own_folder() + "kernels\\full\\" + kKernelName
                                   : full_path(options.kernel);
    const std::string name = base_name(kernel);
    auto refuse = [&](const std::string &why) {
        fprintf(stderr, "qelhost: cannot load the kernel library %s: %s\n", kernel.c_str(),
                why.c_str());
        return kLoadFault;
    };
    if (GetFileAttributesA(qelhost::file_path(kernel).c_str()) == INVALID_FILE_ATTRIBUTES)
        return refuse("no such file");
    if (_stricmp(name.c_str(), kKernelName) != 0)
        return refuse(std::string("it is named ") + name + ", but the task module loads its " +
                      "kernel library by the name " + kKernelName);
    const bool realLoaded = GetModuleHandleA(kRealKernel) != nullptr;
    std::string why;
    HMODULE library = qelhost::load_dll(kernel, why);
    if (library == nullptr)
        return refuse(why);
    if (GetProcAddress(library, "syscall_entry") == nullptr)
        return refuse("it has no syscall_entry, so it is no kernel library");
    fprintf(stderr, "qelhost: kernel library %s\n", kernel.c_str());
    if (!realLoaded)
        say_if_proxy();
    return kAllZero;
}

// Every module and its export.
int load_modules(const qelhost::Options &options, std::vector<qelhost::Task> &tasks)
{
    for (const std::string &module : options.modules) {
        std::string error;
        HMODULE handle = qelhost::load_dll(full_path(module), error);
        if (handle == nullptr) {
            fprintf(stderr, "qelhost: cannot load the task module %s: %s\n", module.c_str(),
                    error.c_str());
            return kLoadFault;
        }
        qelhost::Task task = {};
        if (!qelhost::task_export(handle, options.exportName, task, error)) {
            fprintf(stderr, "qelhost: %s %s\n", module.c_str(), error.c_str());
            return kLoadFault;
        }
        fprintf(stderr, "qelhost: task module %s, running %s\n", module.c_str(),
                qelhost::shown(task.exportName).c_str());
        qelhost::take_over_exit(handle);
        tasks.push_back(task);
    }
    return kAllZero;
}

// The trace's destination: standard output, or the file named by -o.
FILE *open_output(const std::string &path)
{
    if (path.empty())
        return stdout;
    FILE *out = fopen(qelhost::file_path(path).c_str(), "wb");
    if (out == nullptr)
        fprintf(stderr, "qelhost: cannot write the trace to %s: %s\n", path.c_str(),
                qelhost::system_error(GetLastError()).c_str());
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // Whatever way the run ends, threads a task started are under way first.
    atexit(qelhost::wait_for_thread_starts);
    // Lines end in LF alone, the trace's and the host's own notes alike, as
    // the tracing proxy's do.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    qelhost::Options options;
    std::string error;
    if (!qelhost::read_options(argc, argv, options, error))
        return usage_fault(error);
    if (options.help) {
        qelhost::print_help(stdout);
        return kAllZero;
    }
    if (options.version) {
        printf("qelhost %s\n", qeltrace_version());
        return kAllZero;
    }
    char why[256];
    // The names are the trace's, read once: the stand-ins' trace is this one.
    if (!options.names.empty() &&
        qeltrace_read_names(options.names.c_str(), why, sizeof why) != 0) {
        fprintf(stderr, "%s\n", why);
        return kUsageFault;
    }
    if (!options.layout.empty())
        return show_layout(options.layout);
    if (!options.decode.empty()) {
        const int decoded =
            qeltrace_decode(options.decode.c_str(), stdout, options.traceFormat, options.time);
        return decoded == 0 ? kAllZero : decoded == -2 ? kLoadFault : kUsageFault;
    }
    const int32_t traceMode =
        options.traceMode.empty() ? 0 : qeltrace_mode_named(options.traceMode.c_str());
    if (traceMode < 0)
        return usage_fault("--trace-mode " + options.traceMode +
                           ": not lossless, discard or flight");
    if (!options.leaks.empty() && options.leaks != "report" && options.leaks != "fail")
        return usage_fault("--leaks " + options.leaks + ": not report or fail");
    uint32_t stringLimit = 0;
    if (!options.stringLimit.empty() && !read_number(options.stringLimit, 1, 4096, stringLimit))
        return usage_fault("--string-limit " + options.stringLimit +
                           ": not a number of bytes from 1 to 4096");
    uint32_t timeout = 0;
    if (!options.timeout.empty() && !read_number(options.timeout, 1, 86400, timeout))
        return usage_fault("--timeout " + options.timeout +
                           ": not a number of seconds from 1 to 86400");

    qelhost::Injection injection;
    if (!options.inject.empty() && !qelhost::read_injection(options.inject, injection, error))
        return usage_fault("--inject " + options.inject + ": " + error);
    if (options.injectEach)
        return qelhost::sweep(options);

    if (!options.toScript.empty()) {
        if (!replay_script(options.toScript, kScriptLimit, [](const std::string &text) {
                fwrite(text.data(), 1, text.size(), stdout);
            }))
            return kUsageFault;
        if (fflush(stdout) != 0) {
            fprintf(stderr, "qelhost: cannot write the script\n");
            return kLoadFault;
        }
        return kAllZero;
    }

    qelhost::Script script;
    qelhost::Part common;
    script.parts.push_back(common);
    if (!options.script.empty() || !options.replay.empty()) {
        std::string text;
        std::string name = options.script;
        if (!options.replay.empty()) {
            if (!replay_script(options.replay, UINT64_MAX,
                               [&text](const std::string &piece) { text += piece; }))
                return kUsageFault;
            name = options.replay + " (replayed)";
        } else if (!qelhost::read_file(options.script, kScriptLimit, text, error)) {
            fprintf(stderr, "%s: cannot read the script: %s\n", options.script.c_str(),
                    error.c_str());
            return kUsageFault;
        }
        try {
            if (!qelhost::read_script(name, text, script, error)) {
                fprintf(stderr, "%s\n", error.c_str());
                return kUsageFault;
            }
        } catch (const std::bad_alloc &) {
            fprintf(stderr, "%s: larger than the host's memory holds\n", name.c_str());
            return kUsageFault;
        }
    }
    FILE *out = open_output(options.output);
    if (out == nullptr)
        return kUsageFault;

    if (timeout != 0 && !qelhost::start_timeout(timeout)) {
        fprintf(stderr, "qelhost: cannot start the timeout's thread: %s\n",
                qelhost::system_error(GetLastError()).c_str());
        return kLoadFault;
    }
    // The stand-in common libraries, where the module looks for them by name.
    SetDllDirectoryA((own_folder() + "common\\both").c_str());
    if (const int status = load_kernel(options))
        return status;
    // The trace and the script are in place before the modules load, for
    // what their DllMain asks.
    standin_set_recording(0); // the trace is the host's record: no journal to grow
    // The stable form, which golden traces compare, keeps texts whole. Each
    // record holds the limit's bytes, all of the ring made at once: the
    // other formats keep the display's limit unless told otherwise.
    if (stringLimit == 0 && options.traceFormat == QEL_TRACE_STABLE)
        stringLimit = QEL_TRACE_TEXT_MOST;
    standin_trace_settings(options.time, stringLimit);
    standin_trace_mode(static_cast<uint32_t>(traceMode));
    standin_trace_to(out, static_cast<int>(options.traceFormat));
    if (!options.filter.empty() && standin_trace_filter(options.filter.c_str(), why, sizeof why))
        return usage_fault("--trace " + options.filter + ": " + why);
    qelhost::report_to(out, qeltrace_format_json(options.traceFormat) != 0);
    qelhost::start_checks(script, options.strict);
    if (!options.inject.empty())
        qelhost::inject(injection);
    qelhost::watch_faults();
    qelhost::run_begins(options.summary);
    std::vector<qelhost::Task> tasks;
    if (const int status = load_modules(options, tasks))
        return qelhost::run_not_made(status);

    if (!qelhost::run_together(tasks)) {
        fprintf(stderr, "qelhost: cannot start the task threads: %s\n",
                qelhost::system_error(GetLastError()).c_str());
        return qelhost::run_not_made(kLoadFault);
    }
    const bool leaksFail = options.leaks == "fail";
    const bool checksFailed = qelhost::finish_checks();
    const bool leaked = qelhost::report_leaks(leaksFail);
    const bool failed = checksFailed || (leaksFail && leaked);
    bool allZero = true;
    for (const qelhost::Task &task : tasks)
        allZero = allZero && task.returned && task.result == 0;
    const int status = failed ? kCheckFailed : allZero ? kAllZero : kNonZero;
    qelhost::write_end(failed ? "checks failed" : allZero ? "passed" : "failed", status);
    if (standin_trace_flush(0) != 0)
        return kLoadFault; // said on standard error
    fflush(out);
    qelhost::print_failures();
    return status;
}
