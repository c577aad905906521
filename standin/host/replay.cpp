#include "standin/host/replay.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "standin/host/file_lines.h"
#include "standin/host/script.h"
#include "standin/host/services.h"
#include "trace/entries.h"
#include "trace/json.h"

namespace qelhost {

namespace {

using qeltrace::Json;

struct Fault {
    std::string message;
};

// A fault found later than the line it belongs to: its message whole.
struct Refused {
    std::string message;
};

// A string as the script reads it: quoted, with \" \\ and \xNN.
std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        char escaped[8];
        if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (c < 0x20 || c >= 0x7f)
            out += (snprintf(escaped, sizeof escaped, "\\x%02x", c), escaped);
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

const Json &member(const Json &event, const char *key, Json::Type type)
{
    const Json *found = event.get(key);
    if (found == nullptr || found->type != type)
        throw Fault{std::string("an event without ") + key + " of its kind"};
    return *found;
}

std::string number_text(const Json &value)
{
    if (value.type != Json::Number)
        throw Fault{"a value that is not a number where the trace writes one"};
    if (value.real != static_cast<double>(value.number)) {
        char shown[32];
        snprintf(shown, sizeof shown, "%.15g", value.real);
        throw Fault{std::string("a number with a fraction where the trace writes a word: ") +
                    shown};
    }
    if (value.number < -2147483648LL || value.number > 4294967295LL)
        throw Fault{"a number no 32-bit word holds: " + std::to_string(value.number)};
    return std::to_string(value.number);
}

// A name the script takes as it stands (a module, a call, an argument): one
// token of printable characters that the script reads as nothing else.
const std::string &script_word(const std::string &text, const char *what)
{
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f || c == '#' || c == '"' || c == '=' || c == '{' || c == '}')
            throw Fault{std::string(what) + " that a script cannot hold: " + quoted(text)};
    if (text.empty())
        throw Fault{std::string(what) + " that is empty"};
    return text;
}

// A pointer matches any pointer but the null one, which the task would not
// pass in place of a real one without a change.
std::string pointer_text(const Json &value)
{
    return value.text == "0x00000000" ? value.text : "*";
}

// An argument's value as recorded; `text` says whether a string is the
// argument's own text (a name or text) rather than a pointer.
std::string value_text(const Json &value, bool text)
{
    switch (value.type) {
    case Json::Number:
        return number_text(value);
    case Json::String:
        return text ? quoted(value.text) : pointer_text(value);
    case Json::Null:
        return "null";
    case Json::Array: {
        std::string out = "{";
        for (size_t i = 0; i < value.items.size(); ++i)
            out += (i ? ", " : "") + number_text(value.items[i]);
        return out + "}";
    }
    default:
        throw Fault{"a value of a kind the trace never writes"};
    }
}

bool is_text_param(const qeltrace::Entry *entry, const std::string &name)
{
    if (entry == nullptr) // a kernel call: its name is its one text
        return name == "name";
    for (uint32_t i = 0; i < entry->count; ++i)
        if (name == entry->params[i].name)
            return entry->params[i].kind == qeltrace::ValueKind::String;
    return false;
}

// Whether the trace lists the item under `mark` ("cut", "unreadable"): a
// text cut short or read through a pointer it could not read.
bool marked(const Json &event, const char *mark, const std::string &key)
{
    const Json *list = event.get(mark);
    if (list != nullptr)
        for (const Json &item : list->items)
            if (item.text == key)
                return true;
    return false;
}

std::string items_text(const Json &event, const char *key, const qeltrace::Entry *entry)
{
    std::string out;
    for (const auto &item : member(event, key, Json::Object).members) {
        const bool unknown =
            marked(event, "cut", item.first) || marked(event, "unreadable", item.first);
        out += " " + script_word(item.first, "an argument's name") + "=" +
               (unknown ? "*" : value_text(item.second, is_text_param(entry, item.first)));
    }
    return out;
}

// The script's line for one call of the trace.
std::string line_of(const Json &event, std::vector<std::string> &notes, const std::string &where)
{
    const std::string kind = member(event, "event", Json::String).text;
    const std::string name = script_word(member(event, "name", Json::String).text, "a call's name");
    const Json *result = event.get("result");
    if (result == nullptr)
        throw Fault{"a call without its result"};
    if (kind == "kcall") {
        if (event.get("mark")) {
            const std::string mark = member(event, "mark", Json::String).text;
            notes.push_back(where + ": " + name + " is shown raw (" + mark + "): not replayed");
            return "# " + name + " " + quoted(mark) + ": not replayed";
        }
        const std::string args = items_text(event, "args", nullptr);
        return "expect " + name + args + " -> " + number_text(*result) +
               items_text(event, "reply", nullptr);
    }
    const qeltrace::Entry *entry = qeltrace::find_entry(name.c_str());
    if (entry == nullptr)
        throw Fault{"no stand-in entry named " + quoted(name)};
    // What a service the host carries out returned (memory, a converted
    // time) belonged to the recorded run: the host's own service answers,
    // with memory of this one.
    const std::string answer = serves(name) ? "*" : number_text(*result);
    return "expect " + name + items_text(event, "args", entry) + " -> " + answer;
}

bool is_call(const std::string &kind)
{
    return kind == "kcall" || kind == "interrupt" || kind == "service";
}

// A mark the trace writes as true when it applies ("unfinished",
// "resumed"), and leaves out otherwise.
bool flag(const Json &event, const char *key)
{
    const Json *found = event.get(key);
    if (found == nullptr)
        return false;
    if (found->type != Json::Bool)
        throw Fault{std::string(key) + " that is not true or false"};
    return found->boolean;
}

// The trace's lines are at most this long: a line of a call holds its
// strings, each at most 4096 bytes, escaped.
const size_t kLineLimit = 1u << 20;
// Lines the script reader took already, not read again.
const size_t kCheckedLines = 1u << 16;
// What `times` may say.
const size_t kTimesLimit = 1000000;
// Lines of the script read back at once, and their bytes.
const size_t kReadAtOnce = 4096;
const size_t kReadAtOnceBytes = 1u << 20;

// A call whose start the trace recorded apart from its end: its line is
// written where it started, made of its start's arguments and its end.
struct Started {
    uint32_t thread;
    size_t ordinal; // among the trace's starts
    Json event;
    std::string where;
};

// Each module's lines, a run of one line in a row written once with
// `times`; whole lines given to `out`.
class Runs {
  public:
    explicit Runs(const std::function<void(const std::string &)> &out) : out_(out) {}
    void add(const std::string &line)
    {
        if (same_ > 0 && line == last_ && line[0] != '#' && same_ < kTimesLimit) {
            ++same_;
            return;
        }
        flush();
        last_ = line;
        same_ = 1;
    }
    void flush()
    {
        if (same_ > 0)
            out_(last_ + (same_ > 1 ? " times " + std::to_string(same_) : "") + "\n");
        same_ = 0;
    }

  private:
    std::function<void(const std::string &)> out_;
    std::string last_;
    size_t same_ = 0;
};

// The script made in readings of the trace: the first checks every event
// and joins each call's start to its end; the second measures the script;
// then one writes each module's part, in the order of their names (the
// same for every run, however the tasks' threads took turns).
class Converter {
  public:
    Converter(const std::string &file, std::vector<std::string> &notes) : file_(file), notes_(notes)
    {
    }

    // The first reading: every line the script would have, read back by
    // the script reader; of two faults, the one of the earlier line said.
    void check(const Json &event, const std::string &where)
    {
        try {
            check_event(event, where);
        } catch (const Fault &) {
            read_back();
            throw;
        }
    }

  private:
    void check_event(const Json &event, const std::string &where)
    {
        const std::string kind = member(event, "event", Json::String).text;
        if (kind != "result" && !is_call(kind))
            return; // the host's and the proxy's own events
        const std::string module = module_of(event);
        if (kind == "result") {
            result_line(event);
            return;
        }
        const uint32_t thread = static_cast<uint32_t>(member(event, "thread", Json::Number).number);
        if (flag(event, "unfinished")) {
            script_word(member(event, "name", Json::String).text, "a call's name");
            open_.push_back({thread, ended_.size(), event, where});
            ended_.emplace_back();
            return;
        }
        if (!flag(event, "resumed")) {
            read_back(line_of(event, notes_, where), where);
            return;
        }
        for (size_t i = open_.size(); i-- > 0;) {
            if (open_[i].thread != thread)
                continue;
            Json whole = event;
            for (auto &item : whole.members)
                if (item.first == "args")
                    item.second = member(open_[i].event, "args", Json::Object);
            ended_[open_[i].ordinal] = line_of(whole, notes_, where);
            read_back(ended_[open_[i].ordinal], where);
            open_.erase(open_.begin() + static_cast<long>(i));
            return;
        }
        throw Fault{"the end of a call whose start the trace does not hold"};
    }

  public:
    void checked()
    {
        for (const Started &call : open_)
            notes_.push_back(call.where + ": " + member(call.event, "name", Json::String).text +
                             " never returned: not replayed");
        if (modules_.size() == 1 && modules_.begin()->second == "libqelorkid.dll")
            notes_.push_back(file_ + " names the kernel library as the module of every call: it "
                                     "is the host's trace of a run through the tracing proxy, "
                                     "whose own trace (QEL_TRACE) names the task modules");
        for (const auto &module : modules_)
            parts_.push_back(module.second);
        std::sort(parts_.begin(), parts_.end());
    }

    // The later readings: the event's line in its module's part, if it
    // has one; the module's name in `module`.
    bool line(const Json &event, std::string &module, std::string &out)
    {
        const std::string kind = member(event, "event", Json::String).text;
        if (kind != "result" && !is_call(kind))
            return false;
        const auto named = modules_.find(folded(member(event, "module", Json::String).text));
        if (named == modules_.end())
            throw Fault{"a module the first reading did not see: the trace changed meanwhile"};
        module = named->second;
        if (kind == "result") {
            out = result_line(event);
            return true;
        }
        if (flag(event, "unfinished")) {
            if (starts_ == ended_.size())
                throw Fault{"a start the first reading did not see: the trace changed meanwhile"};
            out = ended_[starts_++];
            if (out.empty())
                out = "# " + member(event, "name", Json::String).text +
                      " never returned: not replayed";
            return true;
        }
        if (flag(event, "resumed"))
            return false;              // written where it started
        std::vector<std::string> said; // said in the first reading
        out = line_of(event, said, "");
        return true;
    }

    // Before each later reading.
    void again() { starts_ = 0; }

    std::string heading() const
    {
        return "# The run recorded in " + file_ +
               ", replayed: each call expected with\n"
               "# its recorded arguments (pointers any but null), answered as it was.\n";
    }
    const std::vector<std::string> &parts() const { return parts_; }

  private:
    // Windows names a module alike whatever the case of its letters, as
    // the script does: one part for each, named as the trace first does.
    static std::string folded(const std::string &name)
    {
        std::string out = name;
        for (char &c : out)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return out;
    }

    std::string module_of(const Json &event)
    {
        const std::string module =
            script_word(member(event, "module", Json::String).text, "a module's name");
        if (modules_.emplace(folded(module), module).second)
            read_module(module);
        return module;
    }

    std::string result_line(const Json &event)
    {
        return "# " + script_word(member(event, "name", Json::String).text, "a task's entry") +
               " returned " + number_text(member(event, "result", Json::Number));
    }

  public:
    // The lines of the script made since the last time, read as the script
    // reader reads them, in one module's part; a line it refuses is
    // refused by the trace's line that made it.
    void read_back()
    {
        if (unread_.empty())
            return;
        std::string text = "module a.dll\n";
        for (const auto &line : unread_)
            text += line.first + "\n";
        Script script;
        std::string error;
        if (!read_script("", text, script, error)) {
            const size_t at = static_cast<size_t>(atoi(error.c_str() + 1)) - 2;
            const std::string said = error.substr(error.find(' ') + 1);
            error = unread_[at].second + ": a call the script cannot hold (" + said +
                    "): " + unread_[at].first;
            unread_.clear();
            unreadBytes_ = 0;
            throw Refused{error};
        }
        unread_.clear();
        unreadBytes_ = 0;
    }

  private:
    // A line of the script, read back with others (read_script costs less
    // a line for many lines at once); a line seen before, once.
    void read_back(const std::string &line, const std::string &where)
    {
        if (checked_.count(line))
            return;
        if (checked_.size() < kCheckedLines)
            checked_.insert(line);
        unread_.emplace_back(line, where);
        unreadBytes_ += line.size();
        if (unread_.size() == kReadAtOnce || unreadBytes_ > kReadAtOnceBytes)
            read_back();
    }

    // A module's name, read back at once: the script reader reads its own
    // line for it.
    void read_module(const std::string &module)
    {
        Script script;
        std::string error;
        if (!read_script("", "module " + module + "\n", script, error))
            throw Fault{"a call the script cannot hold (" + error.substr(error.find(' ') + 1) +
                        "): module " + module};
    }

    std::string file_;
    std::vector<std::string> &notes_;
    std::map<std::string, std::string> modules_; // folded: as first named
    std::vector<std::string> parts_;
    std::vector<Started> open_;      // starts not yet ended
    std::vector<std::string> ended_; // by start: its line, "" when never ended
    size_t starts_ = 0;
    std::unordered_set<std::string> checked_;
    std::vector<std::pair<std::string, std::string>> unread_; // a line, where it comes from
    size_t unreadBytes_ = 0;
};

// One reading of the trace: each event given to `each` with where it
// stands ("FILE:LINE").
bool read_events(FileLines &lines, const std::string &file,
                 const std::function<void(const Json &, const std::string &)> &each,
                 std::string &error)
{
    std::string line;
    std::string why;
    while (lines.next(line, why)) {
        if (line.empty())
            continue;
        const std::string where = file + ":" + std::to_string(lines.number());
        try {
            Json event;
            if (!qeltrace::parse_json(line, event, why))
                throw Fault{"not a JSON line of a trace (" + why + ")"};
            if (event.type != Json::Object)
                throw Fault{"not a trace event"};
            each(event, where);
        } catch (const Fault &fault) {
            error = where + ": " + fault.message;
            return false;
        } catch (const Refused &refused) {
            error = refused.message;
            return false;
        }
    }
    if (why.empty())
        return true;
    error = file + ":" + std::to_string(lines.number() + 1) + ": a line " + why +
            ", which no trace writes";
    return false;
}

std::string size_text(uint64_t bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

} // namespace

bool script_from_trace(const std::string &file, uint64_t limit,
                       const std::function<void(const std::string &)> &write,
                       std::vector<std::string> &notes, std::string &error)
{
    FileLines lines(kLineLimit);
    std::string why;
    if (!lines.open(file, why)) {
        error = file + ": cannot read the trace: " + why;
        return false;
    }
    Converter converter(file, notes);
    if (!read_events(
            lines, file,
            [&](const Json &event, const std::string &where) { converter.check(event, where); },
            error))
        return false;
    try {
        converter.read_back();
    } catch (const Refused &refused) {
        error = refused.message;
        return false;
    }
    converter.checked();
    // Each module's part: its lines, by `emit`, in readings of the trace.
    const auto each_line =
        [&](const std::function<void(const std::string &, const std::string &)> &emit) {
            converter.again();
            if (!lines.rewind(why)) {
                error = file + ": cannot read the trace: " + why;
                return false;
            }
            return read_events(
                lines, file,
                [&](const Json &event, const std::string &) {
                    std::string module;
                    std::string line;
                    if (converter.line(event, module, line))
                        emit(module, line);
                },
                error);
        };
    uint64_t size = converter.heading().size();
    std::map<std::string, Runs> measured;
    for (const std::string &part : converter.parts()) {
        size += 8 + part.size() + 1;
        measured.emplace(part, Runs([&](const std::string &text) { size += text.size(); }));
    }
    if (!each_line([&](const std::string &module, const std::string &line) {
            measured.at(module).add(line);
        }))
        return false;
    for (auto &part : measured)
        part.second.flush();
    if (size > limit) {
        error = file + ": its script would be larger than " + size_text(limit) +
                ", which a script may be: replay the trace itself (--replay " + file + ")";
        return false;
    }
    write(converter.heading());
    for (const std::string &part : converter.parts()) {
        write("\nmodule " + part + "\n");
        Runs runs(write);
        if (!each_line([&](const std::string &module, const std::string &line) {
                if (module == part)
                    runs.add(line);
            }))
            return false;
        runs.flush();
    }
    return true;
}

} // namespace qelhost
