// The events as the timeline page holds them: one short line each, which
// the page's script reads (the format is described in page_lines.cpp).
// Names and details (an event's JSON line, without its times) are written
// where first met and named by number after, so that a run of a million
// calls, mostly alike, makes a page of tens of megabytes. The page holds
// kPageCalls calls; it counts those past that, and says so.
#ifndef TRACE_PAGE_LINES_H
#define TRACE_PAGE_LINES_H

#include "trace/private.h"

#include <stdint.h>

#include <set>
#include <string>
#include <unordered_map>

#include "trace/event.h"

namespace qeltrace {

const uint64_t kPageCalls = 1u << 20;

class PageLines {
  public:
    // The page's start: its style, its controls and the process's name.
    std::string opening(const std::string &process);
    // An event at its own time, or at `now` (microseconds) if it has none.
    std::string event(const Event &event, double now);
    // A line of the trace's owner (its events' JSON lines, or a message),
    // an instant at `now`.
    std::string owner_line(const std::string &line, double now);
    // The page's end: how many calls it left out, and the script that draws.
    std::string closing();

  private:
    std::string name(const std::string &text, std::string &out);
    std::string details(const std::string &json, std::string &out);

    std::unordered_map<std::string, uint32_t> names_;
    std::unordered_map<std::string, uint32_t> details_;
    uint32_t detailsMade_ = 0;
    std::set<uint32_t> tracks_; // threads whose track is named
    uint64_t calls_ = 0;
    uint64_t left_ = 0;
};

} // namespace qeltrace

#endif
