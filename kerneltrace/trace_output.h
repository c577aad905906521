// Where the trace goes: the file QEL_TRACE names, or standard error; in text
// or, with QEL_TRACE_FORMAT=json, JSON lines. Safe from any thread: each
// write is whole lines at once, never mixed with another thread's.
#ifndef KERNELTRACE_TRACE_OUTPUT_H
#define KERNELTRACE_TRACE_OUTPUT_H

#include <stddef.h>

namespace qeltrace {

enum class TraceFormat { Text, Json };

// Reads the environment and opens the destination. A file that cannot be
// written is reported, and the trace goes to standard error instead.
void open_trace_output();
void close_trace_output(); // once opened; again, it does nothing

TraceFormat trace_format();

// Writes `length` bytes of whole lines in one piece.
void write_trace(const char *text, size_t length);

// A message of the proxy's own about its set-up, in the trace's format.
void write_trace_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qeltrace

#endif
