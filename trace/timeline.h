// The trace as a timeline: the Trace Event Format's JSON array, which trace
// viewers load (the page that draws a timeline by itself holds the events
// its own way: page_lines.h). The array is
// written as the trace goes: its opening, then one line per event, each
// starting with a comma, then its closing.
#ifndef TRACE_TIMELINE_H
#define TRACE_TIMELINE_H

#include "trace/private.h"

#include <stdint.h>

#include <string>

#include "trace/event.h"

namespace qeltrace {

// A call as a complete event ("X"), a call not ended as a begin ("B"), its
// end seen later as an end ("E"), anything else as an instant ("i"); an
// event without a time of its own at `now` (microseconds). Its args are the
// event's JSON line.
std::string render_tef(const Event &event, uint32_t pid, double now);

// The track of thread `thread` named after `module`.
std::string tef_thread_name(uint32_t pid, uint32_t thread, const std::string &module);

// Whether the event is a call (a kernel call, an interrupt-pair call or a
// service), drawn with its duration, rather than an instant.
bool is_call(const Event &event);

// Microseconds to the nanosecond: a call's end is rounded as its start is,
// so that calls one after the other on a thread never seem to overlap.
int64_t nanoseconds(double us);

// A line of the trace's owner: a JSON line's event, its thread (0: the
// whole process's) and the line as its args; any other line a "message"
// with the line as its text.
struct OwnerEvent {
    std::string name;
    uint32_t thread;
    std::string args;
};
OwnerEvent owner_event(const std::string &line);

// A JSON line of the trace's owner ({"event":"fault",...}) as an instant
// event at `now`; any other line as an instant with the line as its text.
std::string tef_owner_line(const std::string &line, uint32_t pid, double now);

// What comes before the events and after them; `process` names the
// process's track.
std::string tef_opening(uint32_t pid, const std::string &process);
std::string tef_closing();

// A line as it stands inside the page: no "<" that could end its script
// element (JSON strings hold it as \u003c).
std::string in_page(const std::string &line);

} // namespace qeltrace

#endif
