/*
 * Keeps the rules that timeline formats share, leaving the drawing itself to the virtual methods
 * of the derived writer. A single flag orders the calls: opening clears it, events and owner lines
 * produce output only while it is clear, and closing sets it. The free functions beside the class
 * turn event names, times and owner lines into the values a timeline needs.
 */
#include "trace/timeline.h"

#include <math.h>
#include <string.h>

#include "trace/json.h"

namespace qeltrace {

bool is_call(const Event &event)
{
    // Names are compared by content, so the event's name must be a terminated string and not null.
    return strcmp(event.event, "kcall") == 0 || strcmp(event.event, "service") == 0 ||
           strcmp(event.event, "interrupt") == 0;
}

// Rounding both ends keeps neighbours apart: a call from 1.0006 to 2.0012 becomes 1001 to 2001,
// and one that starts at 2.0012 also starts at 2001. Rounding the length 1.0006 by itself would
// give 1001 and an end of 2002, one nanosecond into the next call.
int64_t nanoseconds(double us)
{
    return llround(us * 1000);
}

OwnerEvent owner_event(const std::string &line)
{
    // The plain-text answer is built first and stands unless the line proves to be a JSON object,
    // so a failed parse needs no handling of its own.
    OwnerEvent out = {"message", 0, "{\"text\":" + json_string(line) + "}"};
    Json object;
    std::string error;
    // Valid JSON that is not an object, such as a bare number or an array, is still treated as
    // text. The parse error is dropped because ordinary text is expected here.
    if (parse_json(line, object, error) && object.type == Json::Object) {
        const Json *event = object.get("event");
        const Json *thread = object.get("thread");
        // A missing or wrongly typed field keeps its default, so an object without an event string
        // is still named "message" and one without a numeric thread belongs to thread 0.
        if (event && event->type == Json::String)
            out.name = event->text;
        if (thread && thread->type == Json::Number)
            out.thread = static_cast<uint32_t>(thread->number);
        // The line is already a JSON object, so it serves as the args unchanged, with its event
        // and thread fields still in it.
        out.args = line;
    }
    return out;
}

std::string Timeline::opening(uint32_t pid, const std::string &process)
{
    // Clearing the flag lets the same writer begin another timeline after it has closed one.
    closed_ = false;
    return head(pid, process);
}

void Timeline::event(const Event &event, double now, std::string &out)
{
    // After closing, `out` is left as it was: whatever the caller had gathered in it stays, and
    // nothing is added.
    if (!closed_)
        out += drawn(event, now);
}

std::string Timeline::owner_lines(const std::string &lines, double now)
{
    std::string out;
    // Splits at line breaks: "a\n\nb" gives "a", an empty line and "b", each passed on with the
    // same `now`. A break at the very end adds no further line, and a last line without one is
    // still taken.
    for (size_t start = 0; !closed_ && start < lines.size();) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        out += owner_instant(lines.substr(start, end - start), now);
        // After a last line without a break this is one past the size, which the loop's test ends
        // on before anything is read there.
        start = end + 1;
    }
    return out;
}

std::string Timeline::closing()
{
    // A second call gives an empty string, so a caller may close again without writing the ending
    // twice.
    if (closed_)
        return "";
    closed_ = true;
    return tail();
}

} // namespace qeltrace
