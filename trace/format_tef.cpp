// The trace as the Trace Event Format's JSON array, which trace viewers
// load: written as the trace goes, its opening, then one line per event,
// each starting with a comma, then its closing.
#include <stdio.h>

#include <set>

#include "trace/timeline.h"

namespace qeltrace {

namespace {

std::string microseconds(int64_t ns)
{
    char text[32];
    snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ns / 1000),
             static_cast<long long>(ns % 1000));
    return text;
}

std::string common(const char *phase, const std::string &name, const std::string &category,
                   uint32_t pid, uint32_t tid)
{
    std::string out = ",{\"ph\":\"" + std::string(phase) + "\",\"name\":" + json_string(name);
    if (!category.empty())
        out += ",\"cat\":" + json_string(category);
    return out + ",\"pid\":" + std::to_string(pid) + ",\"tid\":" + std::to_string(tid);
}

// A call as a complete event ("X"), a call not ended as a begin ("B"), its
// end seen later as an end ("E"), anything else, and a call whose end was
// lost, as an instant ("i"); an
// event without a time of its own at `now` (microseconds). Its args are the
// event's JSON line.
std::string render_tef(const Event &event, uint32_t pid, double now)
{
    std::string args = render_json(event);
    args.pop_back(); // its line's end
    const uint32_t tid = event.origin ? event.origin->thread : 0;
    const int64_t start = nanoseconds(event.timed ? event.ts : now);
    if (!is_call(event) || event.phase == Event::EndLost) {
        // On the thread's track, or across the process for the host's own;
        // a call whose end was lost where it started, not to the run's end.
        return common("i", event.name, event.event, pid, tid) + ",\"s\":\"" +
               (event.origin ? "t" : "p") + "\",\"ts\":" + microseconds(start) +
               ",\"args\":" + args + "}\n";
    }
    const int64_t end = event.timed ? nanoseconds(event.ts + event.dur) : start;
    std::string out;
    if (event.phase == Event::Started)
        out = common("B", event.name, event.event, pid, tid) + ",\"ts\":" + microseconds(start);
    else if (event.phase == Event::Resumed)
        out = common("E", event.name, event.event, pid, tid) + ",\"ts\":" + microseconds(end);
    else
        out = common("X", event.name, event.event, pid, tid) + ",\"ts\":" + microseconds(start) +
              ",\"dur\":" + microseconds(end - start);
    return out + ",\"args\":" + args + "}\n";
}

class TefWriter : public Timeline {
    // The first element, which every later one follows with a comma.
    std::string head(uint32_t pid, const std::string &process) override
    {
        pid_ = pid;
        named_.clear();
        return "[{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":" + std::to_string(pid) +
               ",\"tid\":0,\"args\":{\"name\":" + json_string(process) +
               ",\"version\":" + json_string(qeltrace_version()) + "}}\n";
    }
    // Before a thread's first event, its track named after its module.
    std::string drawn(const Event &event, double now) override
    {
        std::string out;
        if (event.origin && named_.insert(event.origin->thread).second)
            out = common("M", "thread_name", "", pid_, event.origin->thread) +
                  ",\"args\":{\"name\":" + json_string(event.origin->module) + "}}\n";
        return out + render_tef(event, pid_, now);
    }
    // A JSON line of the owner's ({"event":"fault",...}) as an instant;
    // any other line as an instant with the line as its text.
    std::string owner_instant(const std::string &line, double now) override
    {
        const OwnerEvent event = owner_event(line);
        return common("i", event.name, "host", pid_, event.thread) + ",\"s\":\"" +
               (event.thread ? "t" : "p") + "\",\"ts\":" + microseconds(nanoseconds(now)) +
               ",\"args\":" + event.args + "}\n";
    }
    std::string tail() override { return "]\n"; }

    uint32_t pid_ = 0;
    std::set<uint32_t> named_; // threads whose track is named
};

} // namespace

std::unique_ptr<Writer> make_tef_writer(bool)
{
    return std::unique_ptr<Writer>(new TefWriter);
}

} // namespace qeltrace
