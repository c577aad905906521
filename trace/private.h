/* Taken in first by every header of the trace that is its own, not its
 * public interface (trace.h, catalog.h, record.h, the list of entries,
 * traced_entries.h, and system_error.h, the words of a failed Windows call
 * that the host and the proxy print as the trace does): those build with
 * QELTRACE_OWN, given to the trace's own sources alone
 * (trace/CMakeLists.txt), and any other code that takes one in does not
 * build. */
#ifndef TRACE_PRIVATE_H
#define TRACE_PRIVATE_H

#ifndef QELTRACE_OWN
#error "a header of the trace's own: include trace/trace.h, trace/catalog.h or trace/record.h"
#endif

#endif
