#include "kerneltrace/trace_output.h"

#include <windows.h>

#include <errno.h>
#include <io.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "trace/event.h"
#include "trace/sink.h"

namespace kerneltrace {
namespace {

const char kWho[] = "libqelorkid.dll";

FILE *g_output = nullptr;
bool g_ownsOutput = false;
QelTraceSettings g_settings = {};
std::string g_records;
std::string g_filter;
// Said before the trace runs: its first lines, or, when it never runs, all.
std::vector<std::string> g_early;
LPTOP_LEVEL_EXCEPTION_FILTER g_watchedBefore = nullptr;

// An environment variable of any length, or the empty string when unset.
std::string read_variable(const char *name)
{
    std::string value(GetEnvironmentVariableA(name, nullptr, 0), '\0');
    if (value.empty())
        return value;
    const DWORD length = GetEnvironmentVariableA(name, &value[0], static_cast<DWORD>(value.size()));
    value.resize(length < value.size() ? length : 0);
    return value;
}

// A decimal number from 1 to `most`, or 0.
uint32_t read_number(const std::string &text, uint32_t most)
{
    if (text.empty() || text.size() > 7 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const uint32_t number = static_cast<uint32_t>(std::stoul(text));
    return number <= most ? number : 0;
}

uint32_t read_limit(const std::string &text)
{
    return read_number(text, 4096);
}

uint32_t read_count(const std::string &text)
{
    return read_number(text, 1u << 20);
}

std::string formatted(const char *format, va_list arguments)
{
    va_list again;
    va_copy(again, arguments);
    std::string text(static_cast<size_t>(vsnprintf(nullptr, 0, format, arguments)) + 1, '\0');
    vsnprintf(&text[0], text.size(), format, again);
    va_end(again);
    text.pop_back();
    return text;
}

// A process that faults ends without running its exit functions: the
// trace is written first, the call the fault came in shown as started, then
// the process's watch from before the proxy, if any, has its turn.
LONG WINAPI finish_at_fault(EXCEPTION_POINTERS *fault)
{
    qeltrace_finish(g_trace);
    return g_watchedBefore ? g_watchedBefore(fault) : EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

QelTrace *g_trace = nullptr;

void open_trace_output()
{
    g_output = stderr;
    const std::string format = read_variable("QEL_TRACE_FORMAT");
    const int32_t named = format.empty() ? 0 : qeltrace_format_named(format.c_str());
    g_settings.format = named < 0 ? 0u : static_cast<uint32_t>(named); // unknown: as text
    if (named < 0) {
        char formats[256];
        qeltrace_format_list(formats, sizeof formats, ", ", " or ");
        g_early.push_back("QEL_TRACE_FORMAT=" + format + " is not " + formats +
                          "; tracing as text");
    }

    const std::string path = read_variable("QEL_TRACE");
    std::string records;
    if (!path.empty()) {
        if (FILE *file = fopen(path.c_str(), "wb")) {
            g_output = file;
            g_ownsOutput = true;
            // The records beside the trace: what a process that crashes
            // leaves behind, for qelhost --decode.
            records = path + ".records";
        } else {
            g_early.push_back("cannot write the trace to " + path + " (" + strerror(errno) +
                              "); tracing to standard error");
        }
    }
    const std::string strings = read_variable("QEL_TRACE_STRINGS");
    const uint32_t limit = read_limit(strings);
    if (!strings.empty() && limit == 0)
        g_early.push_back("QEL_TRACE_STRINGS=" + strings +
                          " is not a number of bytes from 1 to 4096; showing 64");

    const std::string mode = read_variable("QEL_TRACE_MODE");
    const int32_t namedMode = mode.empty() ? 0 : qeltrace_mode_named(mode.c_str());
    g_settings.mode = namedMode < 0 ? 0u : static_cast<uint32_t>(namedMode);
    if (namedMode < 0)
        g_early.push_back("QEL_TRACE_MODE=" + mode +
                          " is not lossless, discard or flight; tracing lossless");

    const std::string capacity = read_variable("QEL_TRACE_RECORDS");
    g_settings.capacity = read_count(capacity);
    if (!capacity.empty() && g_settings.capacity == 0)
        g_early.push_back("QEL_TRACE_RECORDS=" + capacity +
                          " is not a number of records from 1 to 1048576; keeping 65536");
    g_settings.summary = !read_variable("QEL_TRACE_SUMMARY").empty();
    g_filter = read_variable("QEL_TRACE_FILTER");
    g_settings.time = !read_variable("QEL_TRACE_TIME").empty();
    g_settings.text_limit = limit;
    g_records = records;
    g_settings.records = g_records.empty() ? nullptr : g_records.c_str();
    g_settings.who = kWho;
}

void start_trace()
{
    g_trace = qeltrace_start(g_output, &g_settings);
    if (g_trace == nullptr)
        return;
    char why[256];
    // The names first: the filter may name calls by them.
    const std::string names = read_variable("QEL_TRACE_NAMES");
    if (!names.empty() && qeltrace_read_names(names.c_str(), why, sizeof why) != 0)
        g_early.push_back(std::string(why) + "; tracing without names");
    if (!g_filter.empty() && qeltrace_set_filter(g_trace, g_filter.c_str(), why, sizeof why) != 0)
        g_early.push_back("QEL_TRACE_FILTER=" + g_filter + ": " + why + "; tracing every call");
    for (const std::string &message : g_early)
        qeltrace_message(g_trace, kWho, message.c_str());
    g_early.clear();
    g_watchedBefore = SetUnhandledExceptionFilter(finish_at_fault);
}

void close_trace_output(bool exiting)
{
    if (g_output == nullptr)
        return;
    std::string lines;
    for (const std::string &message : g_early) {
        qeltrace::Event event = {};
        event.event = "message";
        event.name = kWho;
        event.args.push_back({"text", qeltrace::string_value(message), false});
        // Said before any trace began: as JSON lines in every format but text.
        lines += qeltrace_format_json(g_settings.format) ? qeltrace::render_json(event)
                                                         : qeltrace::render_text(event);
    }
    g_early.clear();
    fflush(g_output);
    qeltrace::Sink(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(g_output))), kWho).write(lines);
    if (!exiting && g_trace != nullptr) {
        // Unloaded: the watch from before is back, unless another took its place.
        const LPTOP_LEVEL_EXCEPTION_FILTER watch = SetUnhandledExceptionFilter(g_watchedBefore);
        if (watch != finish_at_fault)
            SetUnhandledExceptionFilter(watch);
    }
    qeltrace_close(g_trace, exiting);
    g_trace = nullptr;
    if (g_ownsOutput)
        fclose(g_output);
    g_ownsOutput = false;
    g_output = nullptr;
}

void write_trace_message(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string message = formatted(format, arguments);
    va_end(arguments);
    if (g_trace != nullptr)
        qeltrace_message(g_trace, kWho, message.c_str());
    else
        g_early.push_back(message);
}

} // namespace kerneltrace
