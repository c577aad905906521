/*
 * Collects trace events and ready-made lines into text that leaves out threads, times and pointer
 * values. Both ways in mask the line and file it under its module, or apart when it has none; an
 * event that resumes a call rewrites the line its start left, found through the thread. take()
 * joins everything and leaves the object empty.
 */
#include "trace/trace.h"
#include "trace/stable.h"

#include <algorithm>

namespace qeltrace {

namespace {

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The line with each pointer outside its quoted text masked.
std::string masked(const std::string &line)
{
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // An escaped character is copied along with its backslash, so that an escaped quote does
        // not end the quoted text.
        if (quoted && c == '\\' && i + 1 < line.size()) {
            out += c;
            out += line[++i];
            continue;
        }
        quoted = c == '"' ? !quoted : quoted;
        // Exactly eight lower-case digits make a pointer: 0x0012ab40 becomes *, while 0x12 or a
        // run of nine digits stays as it is.
        const bool pointer =
            !quoted && line.compare(i, 2, "0x") == 0 && i + 10 <= line.size() &&
            std::all_of(line.begin() + static_cast<long>(i) + 2,
                        line.begin() + static_cast<long>(i) + 10,
                        [](char h) { return is_hex(h) && !(h >= 'A' && h <= 'F'); }) &&
            (i + 10 == line.size() || !is_hex(line[i + 10]));
        if (pointer && line.compare(i, 10, "0x00000000") != 0) {
            out += '*';
            // With the loop's own step this skips ten characters, the whole of 0x and its digits.
            i += 9;
            continue;
        }
        out += c;
    }
    return out;
}

// The event's line, without its thread and times.
std::string line_of(const Event &event)
{
    Event plain = event;
    plain.origin = nullptr;
    std::string line = render_text(plain, false);
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    return masked(line);
}

} // namespace

void StableForm::put(const std::string &module, const std::string &line)
{
    if (module.empty())
        rest_.push_back(line);
    else
        modules_[module].push_back("[" + module + "] " + line);
}

void StableForm::add(const Event &event)
{
    if (event.origin == nullptr) {
        put("", line_of(event));
        return;
    }
    const std::string module = event.origin->module;
    std::vector<std::string> &lines = modules_[module];
    const auto open = started_.find(event.origin->thread);
    // Lines are only appended until take(), so the index kept at the start still finds the call's
    // line. The arguments come from the start, the rest from the resumed event. A resumed event
    // with no matching start falls through and gets a line of its own.
    if (event.phase == Event::Resumed && open != started_.end() && open->second.module == module) {
        Event whole = event;
        whole.phase = Event::Complete;
        whole.args = open->second.event.args;
        lines[open->second.at] = "[" + module + "] " + line_of(whole);
        started_.erase(open);
        return;
    }
    if (event.phase == Event::Started) {
        // The index is that of the line put() appends below, so it is taken before that call.
        Open call = {module, lines.size(), event};
        call.event.origin = nullptr;
        started_[event.origin->thread] = call;
    }
    put(module, line_of(event));
}

void StableForm::add_lines(const std::string &lines)
{
    for (size_t start = 0; start < lines.size();) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        std::string line = lines.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // "[MODULE THREAD] ...": the module's, without the thread.
        const size_t close = line[0] == '[' ? line.find("] ") : std::string::npos;
        // For "[core 12] text" close is 8 and space is 5: the module is "core", and the text
        // begins at 10. Taking the last space before the bracket lets a module's name hold spaces
        // itself. Without digits up to the bracket, the line belongs to no module.
        const size_t space = line.rfind(' ', close);
        if (close != std::string::npos && space != std::string::npos && space > 1 &&
            line.find_first_not_of("0123456789", space + 1) == close)
            put(line.substr(1, space - 1), masked(line.substr(close + 2)));
        else
            put("", masked(line));
    }
}

std::string StableForm::take()
{
    std::string text;
    for (const auto &module : modules_)
        for (const std::string &line : module.second)
            text += line + "\n";
    for (const std::string &line : rest_)
        text += line + "\n";
    // The open calls hold indexes into these vectors, so they must be dropped together with the
    // lines.
    modules_.clear();
    rest_.clear();
    started_.clear();
    return text;
}

} // namespace qeltrace
