// The timeline page: a page of HTML that draws the trace itself, in any
// browser (its style and script: timeline_page.cpp). The events are held
// in the page as one short line each, which its script reads. Names and
// details (an event's JSON line, without its times) are written where
// first met and named by number after, so that a run of a million calls,
// mostly alike, makes a page of tens of megabytes. The page holds
// kPageCalls calls; it counts those past that, and says so.
//
// The page's lines, each a letter, numbers and at most one JSON text last:
//   P PROCESS                  the process's name
//   T THREAD MODULE            a thread's track, named after its module
//   N ID TEXT                  a name (of a call, an event or a category)
//   D ID JSON                  details: an event's JSON line, without times
//   X THREAD START DUR NAME CATEGORY SEQ DETAILS    a call that returned
//   B THREAD START NAME CATEGORY SEQ DETAILS        a call not ended
//   E THREAD END NAME CATEGORY SEQ DETAILS          the end of a B
//   I THREAD AT NAME CATEGORY DETAILS               an instant (thread 0:
//                                                   the whole process's),
//                                                   or a call whose end
//                                                   was lost
//   L LEFT HELD                calls left out, and how many the page holds
// Times are nanoseconds since the trace's start; NAME, CATEGORY and DETAILS
// the IDs of lines before.
#include <set>
#include <unordered_map>

#include "trace/timeline.h"
#include "trace/timeline_page.h"

namespace qeltrace {

namespace {

const uint64_t kPageCalls = 1u << 20;

// Distinct details kept to be named again: a run's calls are mostly alike;
// past this many, a new one is written each time.
const size_t kKeptDetails = 1u << 16;

std::string number(int64_t value)
{
    return std::to_string(value);
}

// A line as it stands inside the page: no "<" that could end its script
// element (JSON strings hold it as \u003c).
std::string in_page(const std::string &line)
{
    std::string out;
    for (char c : line)
        out += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return out;
}

class PageWriter : public Timeline {
    std::string head(uint32_t pid, const std::string &process) override;
    std::string drawn(const Event &event, double now) override;
    std::string owner_instant(const std::string &line, double now) override;
    std::string tail() override;
    std::string name(const std::string &text, std::string &out);
    std::string details(const std::string &json, std::string &out);

    std::unordered_map<std::string, uint32_t> names_;
    std::unordered_map<std::string, uint32_t> details_;
    uint32_t detailsMade_ = 0;
    std::set<uint32_t> tracks_; // threads whose track is named
    uint64_t calls_ = 0;
    uint64_t left_ = 0;
};

// The page's start: its style, its controls and the process's name.
std::string PageWriter::head(uint32_t, const std::string &process)
{
    names_.clear();
    details_.clear();
    detailsMade_ = 0;
    tracks_.clear();
    calls_ = left_ = 0;
    return kPageHead + in_page("P " + json_string(process) + "\n");
}

std::string PageWriter::name(const std::string &text, std::string &out)
{
    auto found = names_.find(text);
    if (found == names_.end()) {
        found = names_.emplace(text, static_cast<uint32_t>(names_.size())).first;
        out += in_page("N " + number(found->second) + " " + json_string(text) + "\n");
    }
    return number(found->second);
}

std::string PageWriter::details(const std::string &json, std::string &out)
{
    auto found = details_.find(json);
    if (found != details_.end())
        return number(found->second);
    const uint32_t id = detailsMade_++;
    if (details_.size() < kKeptDetails)
        details_.emplace(json, id);
    out += in_page("D " + number(id) + " " + json + "\n");
    return number(id);
}

std::string PageWriter::drawn(const Event &event, double now)
{
    const bool call = is_call(event);
    if (call && calls_ >= kPageCalls) {
        ++left_;
        return "";
    }
    std::string out;
    const uint32_t thread = event.origin ? event.origin->thread : 0;
    if (event.origin && tracks_.insert(thread).second)
        out += in_page("T " + number(thread) + " " + json_string(event.origin->module) + "\n");
    // The times are the line's own; the details, without them, are alike
    // for calls alike.
    Event untimed = event;
    untimed.timed = false;
    std::string json = render_json(untimed);
    json.pop_back(); // its line's end
    const std::string ids = " " + name(event.name, out) + " " + name(event.event, out);
    const std::string shown = " " + details(json, out);
    const std::string seq = " " + number(event.seq);
    const int64_t start = nanoseconds(event.timed ? event.ts : now);
    if (!call || event.phase == Event::EndLost)
        return out + "I " + number(thread) + " " + number(start) + ids + shown + "\n";
    ++calls_;
    if (event.phase == Event::Started)
        return out + "B " + number(thread) + " " + number(start) + ids + seq + shown + "\n";
    const int64_t end = event.timed ? nanoseconds(event.ts + event.dur) : start;
    if (event.phase == Event::Resumed)
        return out + "E " + number(thread) + " " + number(end) + ids + seq + shown + "\n";
    return out + "X " + number(thread) + " " + number(start) + " " + number(end - start) + ids +
           seq + shown + "\n";
}

// A line of the trace's owner (its events' JSON lines, or a message).
std::string PageWriter::owner_instant(const std::string &line, double now)
{
    const OwnerEvent event = owner_event(line);
    std::string out;
    const std::string ids = " " + name(event.name, out) + " " + name("host", out);
    const std::string shown = " " + details(event.args, out);
    return out + "I " + number(event.thread) + " " + number(nanoseconds(now)) + ids + shown + "\n";
}

// The page's end: how many calls it left out, and the script that draws.
std::string PageWriter::tail()
{
    return "L " + number(static_cast<int64_t>(left_)) + " " +
           number(static_cast<int64_t>(kPageCalls)) + "\n" + kPageTail;
}

} // namespace

std::unique_ptr<Writer> make_html_writer(bool)
{
    return std::unique_ptr<Writer>(new PageWriter);
}

} // namespace qeltrace
