// An output format's writer: the trace's events and its owner's lines in
// that format. Each format has one, listed once in trace/formats.inc; the
// reader hands every event to the writer of the format at the time.
#ifndef TRACE_WRITER_H
#define TRACE_WRITER_H

#include "trace/private.h"

#include <stdint.h>

#include <memory>
#include <string>

#include "trace/event.h"
#include "trace/trace.h" // QelOrigin, QelTraceFormat

namespace qeltrace {

class Writer {
  public:
    virtual ~Writer() = default;
    // What comes before the events; `pid` and `process` name the process.
    virtual std::string opening(uint32_t pid, const std::string &process);
    // An event, appended to `out`; one without a time of its own is at
    // `now` (microseconds since the trace's start).
    virtual void event(const Event &event, double now, std::string &out) = 0;
    // Lines of the trace's owner, whole, at `now`: JSON lines in a format
    // whose row says so, else text. As they stand, unless the format says.
    virtual std::string owner_lines(const std::string &lines, double now);
    // What comes after the events (a format that holds its lines writes
    // them here).
    virtual std::string closing();
};

// The writer of `format` (a QelTraceFormat; an unknown one as text);
// `time`: text lines show timestamps and durations.
std::unique_ptr<Writer> make_writer(uint32_t format, bool time);

// Each format's own (trace/format_NAME.cpp).
#define QEL_FORMAT(name, value, json, about)                                                       \
    std::unique_ptr<Writer> make_##name##_writer(bool time);
#include "trace/formats.inc"
#undef QEL_FORMAT

} // namespace qeltrace

#endif
