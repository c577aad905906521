// The trace as a timeline: the Trace Event Format's JSON array, which trace
// viewers load, or one page of HTML that draws it by itself. The array is
// written as the trace goes: its opening, then one line per event, each
// starting with a comma, then its closing.
#ifndef TRACE_TIMELINE_H
#define TRACE_TIMELINE_H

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

// A JSON line of the trace's owner ({"event":"fault",...}) as an instant
// event at `now`; any other line as an instant with the line as its text.
std::string tef_owner_line(const std::string &line, uint32_t pid, double now);

// What comes before the events and after them, for `format`
// (QEL_TRACE_TEF or QEL_TRACE_HTML); `process` names the process's track.
std::string timeline_opening(uint32_t format, uint32_t pid, const std::string &process);
std::string timeline_closing(uint32_t format);

// An event line as it stands inside the page: no "<" that could end its
// script element (JSON strings hold it as \u003c).
std::string in_page(const std::string &line);

} // namespace qeltrace

#endif
