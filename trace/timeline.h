// What the two timelines, the Trace Event Format's array
// (format_tef.cpp) and the page that draws itself (format_html.cpp), have
// in common: a writer closed once, each line of the trace's owner an
// instant, calls drawn with their durations.
#ifndef TRACE_TIMELINE_H
#define TRACE_TIMELINE_H

#include "trace/private.h"

#include <stdint.h>

#include <string>

#include "trace/event.h"
#include "trace/writer.h"

namespace qeltrace {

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

// A timeline's writer: its end written once, the events after it left
// out (they would make the timeline unreadable); each line of the owner's
// an instant at its moment.
class Timeline : public Writer {
  public:
    std::string opening(uint32_t pid, const std::string &process) final;
    void event(const Event &event, double now, std::string &out) final;
    std::string owner_lines(const std::string &lines, double now) final;
    std::string closing() final;

  protected:
    // The format's own: its start, an event, an owner's line, its end.
    virtual std::string head(uint32_t pid, const std::string &process) = 0;
    virtual std::string drawn(const Event &event, double now) = 0;
    virtual std::string owner_instant(const std::string &line, double now) = 0;
    virtual std::string tail() = 0;

  private:
    bool closed_ = false;
};

} // namespace qeltrace

#endif
