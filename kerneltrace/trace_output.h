// Where the proxy's trace goes: the file QEL_TRACE names (its records in
// QEL_TRACE.records while it runs), or standard error; as text or, with
// QEL_TRACE_FORMAT=json, JSON lines; text lines with timestamps and
// durations when QEL_TRACE_TIME is set; QEL_TRACE_STRINGS bytes of a string;
// a ring of QEL_TRACE_RECORDS records, in QEL_TRACE_MODE (lossless, discard or
// flight); only the calls QEL_TRACE_FILTER names;
// a summary at the end when QEL_TRACE_SUMMARY is set; the names of the file
// QEL_TRACE_NAMES names.
#ifndef KERNELTRACE_TRACE_OUTPUT_H
#define KERNELTRACE_TRACE_OUTPUT_H

#include "trace/trace.h"

namespace kerneltrace {

// Reads the environment and opens the destination. A file that cannot be
// written is reported, and the trace goes to standard error instead.
void open_trace_output();
// Once the proxy can load: the trace runs, its messages so far first.
void start_trace();
// Writes what is left and closes; again, it does nothing. `exiting`: the
// process is ending.
void close_trace_output(bool exiting);

// The trace every traced entry writes its events to (null for none), read
// inline by the wrappers.
extern QelTrace *g_trace;
inline QelTrace *trace()
{
    return g_trace;
}

// A message of the proxy's own about its set-up, in the trace's format;
// before the trace runs, written when it starts or the proxy gives up.
void write_trace_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kerneltrace

#endif
