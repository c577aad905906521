#include "kerneltrace/trace_output.h"

#include <windows.h>

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "trace/event.h"

namespace kerneltrace {
namespace {

FILE *g_output = nullptr;
bool g_ownsOutput = false;
uint32_t g_format = QEL_TRACE_TEXT;
QelTrace *g_trace = nullptr;

// An environment variable, or the empty string when it is unset or longer
// than a path can be.
void read_variable(const char *name, char (&value)[MAX_PATH])
{
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value)
        value[0] = '\0';
}

} // namespace

void open_trace_output()
{
    g_output = stderr;
    char format[MAX_PATH];
    read_variable("QEL_TRACE_FORMAT", format);
    const bool json = strcmp(format, "json") == 0;
    if (json)
        g_format = QEL_TRACE_JSON;

    char path[MAX_PATH];
    read_variable("QEL_TRACE", path);
    if (path[0] != '\0') {
        if (FILE *file = fopen(path, "wb")) {
            g_output = file;
            g_ownsOutput = true;
        } else {
            write_trace_message("cannot write the trace to %s (%s); tracing to standard error",
                                path, strerror(errno));
        }
    }
    if (!json && format[0] != '\0' && strcmp(format, "text") != 0)
        write_trace_message("QEL_TRACE_FORMAT=%s is neither text nor json; tracing as text",
                            format);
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
    char message[2 * MAX_PATH];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (g_format == QEL_TRACE_JSON) {
        qeltrace::Event event = {};
        event.event = "message";
        event.name = "libqelorkid.dll";
        event.args.push_back({"text", qeltrace::string_value(message), false});
        fputs(qeltrace::render_json(event).c_str(), g_output);
    } else {
        fprintf(g_output, "libqelorkid.dll: %s\n", message);
    }
    fflush(g_output);
}

} // namespace kerneltrace
