// Where the proxy's trace goes: the file QEL_TRACE names, or standard error;
// as text or, with QEL_TRACE_FORMAT=json, JSON lines.
#ifndef KERNELTRACE_TRACE_OUTPUT_H
#define KERNELTRACE_TRACE_OUTPUT_H

#include "trace/trace.h"

namespace kerneltrace {

// Reads the environment and opens the destination. A file that cannot be
// written is reported, and the trace goes to standard error instead.
void open_trace_output();
// Once opened; again, it does nothing.
void close_trace_output();

// The trace every traced entry writes its events to.
QelTrace *trace();

// A message of the proxy's own about its set-up, in the trace's format.
void write_trace_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kerneltrace

#endif
