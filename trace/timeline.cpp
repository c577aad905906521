#include "trace/timeline.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "trace/json.h"
#include "trace/trace.h"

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

} // namespace

bool is_call(const Event &event)
{
    return strcmp(event.event, "kcall") == 0 || strcmp(event.event, "service") == 0 ||
           strcmp(event.event, "interrupt") == 0;
}

int64_t nanoseconds(double us)
{
    return llround(us * 1000);
}

std::string render_tef(const Event &event, uint32_t pid, double now)
{
    std::string args = render_json(event);
    args.pop_back(); // its line's end
    const uint32_t tid = event.origin ? event.origin->thread : 0;
    const int64_t start = nanoseconds(event.timed ? event.ts : now);
    if (!is_call(event)) {
        // On the thread's track, or across the process for the host's own.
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

std::string tef_thread_name(uint32_t pid, uint32_t thread, const std::string &module)
{
    return common("M", "thread_name", "", pid, thread) +
           ",\"args\":{\"name\":" + json_string(module) + "}}\n";
}

OwnerEvent owner_event(const std::string &line)
{
    OwnerEvent out = {"message", 0, "{\"text\":" + json_string(line) + "}"};
    Json object;
    std::string error;
    if (parse_json(line, object, error) && object.type == Json::Object) {
        const Json *event = object.get("event");
        const Json *thread = object.get("thread");
        if (event && event->type == Json::String)
            out.name = event->text;
        if (thread && thread->type == Json::Number)
            out.thread = static_cast<uint32_t>(thread->number);
        out.args = line;
    }
    return out;
}

std::string tef_owner_line(const std::string &line, uint32_t pid, double now)
{
    const OwnerEvent event = owner_event(line);
    return common("i", event.name, "host", pid, event.thread) + ",\"s\":\"" +
           (event.thread ? "t" : "p") + "\",\"ts\":" + microseconds(nanoseconds(now)) +
           ",\"args\":" + event.args + "}\n";
}

std::string tef_opening(uint32_t pid, const std::string &process)
{
    // The first element, which every later one follows with a comma.
    return "[{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":" + std::to_string(pid) +
           ",\"tid\":0,\"args\":{\"name\":" + json_string(process) +
           ",\"version\":" + json_string(qeltrace_version()) + "}}\n";
}

std::string tef_closing()
{
    return "]\n";
}

std::string in_page(const std::string &line)
{
    std::string out;
    for (char c : line)
        out += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return out;
}

} // namespace qeltrace
