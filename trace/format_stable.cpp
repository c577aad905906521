// The stable form of a trace: what a run of the same tasks under the same
// script writes every time, for a golden trace to be compared with. The
// text form's lines,
//   - without the thread ("[module]") and without times;
//   - a call shown started and, after other lines, resumed, as one line
//     where it started, as it reads when nothing came between;
//   - each pointer (0x and eight hex digits, outside quoted text) as *, but
//     for a null one, which stays 0x00000000;
//   - each module's lines together, in the order made, the modules by name;
//     the lines of no module (the host's own) last.
// Held until the trace ends, then written whole.
#include <algorithm>
#include <map>
#include <vector>

#include "trace/writer.h"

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
        if (quoted && c == '\\' && i + 1 < line.size()) {
            out += c;
            out += line[++i];
            continue;
        }
        quoted = c == '"' ? !quoted : quoted;
        const bool pointer =
            !quoted && line.compare(i, 2, "0x") == 0 && i + 10 <= line.size() &&
            std::all_of(line.begin() + static_cast<long>(i) + 2,
                        line.begin() + static_cast<long>(i) + 10,
                        [](char h) { return is_hex(h) && !(h >= 'A' && h <= 'F'); }) &&
            (i + 10 == line.size() || !is_hex(line[i + 10]));
        if (pointer && line.compare(i, 10, "0x00000000") != 0) {
            out += '*';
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

class StableWriter : public Writer {
  public:
    void event(const Event &event, double, std::string &) override { add(event); }
    // Lines of the trace's owner, whole; those that begin "[MODULE THREAD] "
    // belong to that module.
    std::string owner_lines(const std::string &lines, double) override;
    // Every line so far, in the stable order, then none.
    std::string closing() override;

  private:
    void add(const Event &event);
    void put(const std::string &module, const std::string &line);

    std::map<std::string, std::vector<std::string>> modules_; // by name
    std::vector<std::string> rest_;
    // A call shown started, by its thread: where its line is.
    struct Open {
        std::string module;
        size_t at;
        Event event;
    };
    std::map<uint32_t, Open> started_;
};

void StableWriter::put(const std::string &module, const std::string &line)
{
    if (module.empty())
        rest_.push_back(line);
    else
        modules_[module].push_back("[" + module + "] " + line);
}

void StableWriter::add(const Event &event)
{
    if (event.origin == nullptr) {
        put("", line_of(event));
        return;
    }
    const std::string module = event.origin->module;
    std::vector<std::string> &lines = modules_[module];
    const auto open = started_.find(event.origin->thread);
    if (event.phase == Event::Resumed && open != started_.end() && open->second.module == module) {
        Event whole = event;
        whole.phase = Event::Complete;
        whole.args = open->second.event.args;
        lines[open->second.at] = "[" + module + "] " + line_of(whole);
        started_.erase(open);
        return;
    }
    if (event.phase == Event::Started) {
        Open call = {module, lines.size(), event};
        call.event.origin = nullptr;
        started_[event.origin->thread] = call;
    }
    put(module, line_of(event));
}

std::string StableWriter::owner_lines(const std::string &lines, double)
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
        const size_t space = line.rfind(' ', close);
        if (close != std::string::npos && space != std::string::npos && space > 1 &&
            line.find_first_not_of("0123456789", space + 1) == close)
            put(line.substr(1, space - 1), masked(line.substr(close + 2)));
        else
            put("", masked(line));
    }
    return "";
}

std::string StableWriter::closing()
{
    std::string text;
    for (const auto &module : modules_)
        for (const std::string &line : module.second)
            text += line + "\n";
    for (const std::string &line : rest_)
        text += line + "\n";
    modules_.clear();
    rest_.clear();
    started_.clear();
    return text;
}

} // namespace

std::unique_ptr<Writer> make_stable_writer(bool)
{
    return std::unique_ptr<Writer>(new StableWriter);
}

} // namespace qeltrace
