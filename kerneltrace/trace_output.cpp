#include "kerneltrace/trace_output.h"

#include <windows.h>

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "trace/event.h"

namespace kerneltrace {
namespace {

FILE *g_output = nullptr;
bool g_ownsOutput = false;
uint32_t g_format = QEL_TRACE_TEXT;
QelTrace *g_trace = nullptr;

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

} // namespace

void open_trace_output()
{
    g_output = stderr;
    const std::string format = read_variable("QEL_TRACE_FORMAT");
    const bool json = format == "json";
    if (json)
        g_format = QEL_TRACE_JSON;

    const std::string path = read_variable("QEL_TRACE");
    if (!path.empty()) {
        if (FILE *file = fopen(path.c_str(), "wb")) {
            g_output = file;
            g_ownsOutput = true;
        } else {
            write_trace_message("cannot write the trace to %s (%s); tracing to standard error",
                                path.c_str(), strerror(errno));
        }
    }
    if (!json && !format.empty() && format != "text")
        write_trace_message("QEL_TRACE_FORMAT=%s is neither text nor json; tracing as text",
                            format.c_str());
    g_trace = qeltrace_open(g_output, g_format);
}

void close_trace_output()
{
    if (g_trace == nullptr)
        return;
    qeltrace_close(g_trace);
    g_trace = nullptr;
    if (g_ownsOutput)
        fclose(g_output);
    g_ownsOutput = false;
}

QelTrace *trace()
{
    return g_trace;
}

// Written at load time only, before any traced call can run.
void write_trace_message(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string message(static_cast<size_t>(vsnprintf(nullptr, 0, format, arguments)) + 1, '\0');
    va_end(arguments);
    va_start(arguments, format);
    vsnprintf(&message[0], message.size(), format, arguments);
    va_end(arguments);
    message.pop_back();
    if (g_format == QEL_TRACE_JSON) {
        qeltrace::Event event = {};
        event.event = "message";
        event.name = "libqelorkid.dll";
        event.args.push_back({"text", qeltrace::string_value(message), false});
        fputs(qeltrace::render_json(event).c_str(), g_output);
    } else {
        fprintf(g_output, "libqelorkid.dll: %s\n", message.c_str());
    }
    fflush(g_output);
}

} // namespace kerneltrace
