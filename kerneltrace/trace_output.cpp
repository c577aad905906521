#include "kerneltrace/trace_output.h"

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "kerneltrace/trace_text.h"

namespace qeltrace {
namespace {

HANDLE g_output = INVALID_HANDLE_VALUE;
bool g_ownsOutput = false;
TraceFormat g_format = TraceFormat::Text;
CRITICAL_SECTION g_writing;
bool g_open = false;

// An environment variable, or the empty string when it is unset.
bool read_variable(const char *name, char (&value)[MAX_PATH])
{
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value) {
        value[0] = '\0';
        return length != 0; // set, but longer than a path can be
    }
    return true;
}

} // namespace

void open_trace_output()
{
    InitializeCriticalSection(&g_writing);
    g_open = true;
    g_output = GetStdHandle(STD_ERROR_HANDLE);

    char format[MAX_PATH];
    read_variable("QEL_TRACE_FORMAT", format);
    const bool json = strcmp(format, "json") == 0;
    if (json)
        g_format = TraceFormat::Json;

    char path[MAX_PATH];
    if (read_variable("QEL_TRACE", path) && path[0] != '\0') {
        const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            g_output = file;
            g_ownsOutput = true;
        } else {
            write_trace_message(
                "cannot write the trace to %s (error %lu); tracing to standard error", path,
                GetLastError());
        }
    }
    if (!json && format[0] != '\0' && strcmp(format, "text") != 0)
        write_trace_message("QEL_TRACE_FORMAT=%s is neither text nor json; tracing as text",
                            format);
}

void close_trace_output()
{
    if (!g_open)
        return;
    g_open = false;
    if (g_ownsOutput)
        CloseHandle(g_output);
    g_ownsOutput = false;
    g_output = GetStdHandle(STD_ERROR_HANDLE);
    DeleteCriticalSection(&g_writing);
}

TraceFormat trace_format()
{
    return g_format;
}

void write_trace(const char *text, size_t length)
{
    EnterCriticalSection(&g_writing);
    DWORD written = 0;
    WriteFile(g_output, text, static_cast<DWORD>(length), &written, nullptr);
    LeaveCriticalSection(&g_writing);
}

void write_trace_message(const char *format, ...)
{
    char message[2 * MAX_PATH];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    TraceText line;
    if (g_format == TraceFormat::Json) {
        line.append("{\"event\":\"message\",\"message\":");
        line.append_json_string(message);
        line.append("}\n");
    } else {
        line.appendf("libqelorkid.dll: %s\n", message);
    }
    write_trace(line.text(), line.length());
}

} // namespace qeltrace
