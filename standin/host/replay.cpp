#include "standin/host/replay.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_set>

#include "standin/host/file_lines.h"

#include "standin/host/script.h"
#include "standin/host/services.h"
#include "standin/host/trace_names.h"
#include "trace/catalog.h"
#include "trace/json.h"
#include "trace/trace.h"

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

const Json &member(const Json &event, const char *key, Json::Type type)
{
    const Json *found = event.get(key);
    if (found == nullptr || found->type != type)
        throw Fault{std::string("an event without ") + key + " of its kind"};
    return *found;
}

// A recorded number as the 32-bit word it was.
uint32_t word_of(const Json &value)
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
    return static_cast<uint32_t>(value.number);
}

// A name the script takes as it stands (a module, a call, an argument): one
// token of printable characters that the script reads as nothing else.
const std::string &script_word(const std::string &text, const char *what)
{
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f || c == '#' || c == '"' || c == '=' || c == '{' || c == '}')
            throw Fault{std::string(what) + " that a script cannot hold: " + text_string(text)};
    if (text.empty())
        throw Fault{std::string(what) + " that is empty"};
    return text;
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

// A mark the trace writes as true when it applies ("unfinished",
// "resumed"), and leaves out otherwise: false is no mark.
bool is_true(const Json &event, const char *key)
{
    const Json *value = event.get(key);
    if (value == nullptr)
        return false;
    if (value->type != Json::Bool)
        throw Fault{std::string(key) + " that is not true or false"};
    return value->boolean;
}

// How a recorded value reads as a pattern: `text` for an argument that is
// text (a name or a string), `pointer` for one that is a pointer, which
// matches any pointer but the null one, which the task would not pass in
// place of a real one without a change.
Pattern pattern_of(const Json &value, bool text, bool pointer)
{
    Pattern pattern;
    switch (value.type) {
    case Json::Number:
        pattern.kind = Pattern::Word;
        pattern.word = word_of(value);
        return pattern;
    case Json::String:
        if (text) {
            pattern.kind = Pattern::Text;
            pattern.text = value.text;
        } else if (pointer && value.text == "0x00000000") {
            pattern.kind = Pattern::Word;
        }
        return pattern;
    case Json::Null:
        pattern.kind = Pattern::Null;
        return pattern;
    case Json::Array:
        pattern.kind = Pattern::Words;
        for (const Json &item : value.items)
            pattern.words.push_back(pattern_of(item, false, false));
        return pattern;
    default:
        throw Fault{"a value of a kind the trace never writes"};
    }
}

// The recorded arguments; `kind` says of each whether it is text or a
// pointer. A text cut at the trace's limit cannot be replayed: any
// pattern of it would pass a changed text.
std::vector<NamedPattern>
arguments_of(const Json &event, const std::string &call,
             const std::function<void(const std::string &, bool &, bool &)> &kind)
{
    std::vector<NamedPattern> args;
    for (const auto &item : member(event, "args", Json::Object).members) {
        const std::string &name = script_word(item.first, "an argument's name");
        if (marked(event, "cut", name))
            throw Fault{"the trace holds the first " + std::to_string(item.second.text.size()) +
                        " bytes of " + call + "'s " + name +
                        " only, cut at its string limit: a script of it would pass any text "
                        "that starts so; record the run with a larger --string-limit (through "
                        "the proxy, QEL_TRACE_STRINGS)"};
        bool text = false, pointer = false;
        kind(name, text, pointer);
        Pattern any;
        args.push_back({name, marked(event, "unreadable", name)
                                  ? any
                                  : pattern_of(item.second, text, pointer)});
    }
    return args;
}

// A kernel call of the trace, by its number, as an expectation; its
// arguments and replies by the names that call `number` has here.
Expectation kernel_expectation(const Json &event, const std::string &name)
{
    const Json *number = event.get("call");
    const QelCall *row = number ? qel_catalog_find(static_cast<int32_t>(word_of(*number)))
                                : qeltrace_find_call(name.c_str());
    if (row == nullptr)
        throw Fault{"no call of the catalog is " + text_string(name)};
    if (name != row->name && name != call_name(row->number))
        throw Fault{"the trace names call " + std::to_string(row->number) + " " + name +
                    ": give --to-script the names file the trace was made with (--names FILE)"};
    Expectation expect = {{0, ""}, {call_name(row->number), row->number}, {}, false, {}, 1};
    expect.args = arguments_of(event, name, [&](const std::string &key, bool &text, bool &pointer) {
        const QelField *field = qel_field_named(row, catalog_key(row->number, key).c_str(), 0);
        text = field && field->kind == QEL_KIND_NAME;
        pointer = field && field->kind == QEL_KIND_POINTER;
    });
    for (NamedPattern &arg : expect.args)
        arg.name = catalog_key(row->number, arg.name);
    expect.reply.code = static_cast<int32_t>(word_of(*event.get("result")));
    const auto &replies = member(event, "reply", Json::Object).members;
    if (!replies.empty())
        expect.reply.words.assign((row->reply_size > 12 ? row->reply_size - 12 : 0) / 4, 0);
    for (const auto &item : replies) {
        const std::string key = catalog_key(row->number, item.first);
        const QelField *field = qel_field_named(row, key.c_str(), 1);
        if (field == nullptr)
            throw Fault{name + " has no reply named " + text_string(item.first)};
        const Pattern words = pattern_of(item.second, false, false);
        const std::vector<Pattern> each =
            words.kind == Pattern::Words ? words.words : std::vector<Pattern>{words};
        if (words.kind != Pattern::Word && words.kind != Pattern::Words)
            throw Fault{"a reply that is not a number or words: " + item.first};
        for (size_t w = 0; w < each.size(); ++w) {
            const size_t at = (field->offset - 12) / 4 + w;
            if (at >= expect.reply.words.size() || w >= field->size / 4)
                throw Fault{"more words than " + item.first + " holds"};
            expect.reply.words[at] = each[w].word;
        }
    }
    return expect;
}

Expectation entry_expectation(const Json &event, const std::string &name)
{
    QelEntryInfo entry;
    if (!find_entry(name, entry))
        throw Fault{"no stand-in entry named " + text_string(name)};
    Expectation expect = {{0, ""}, {name, -1}, {}, false, {}, 1};
    expect.args = arguments_of(event, name, [&](const std::string &key, bool &text, bool &pointer) {
        for (uint32_t i = 0; i < entry.count; ++i)
            if (key == entry.params[i].name) {
                text = entry.params[i].kind == QEL_VALUE_STRING;
                pointer = entry.params[i].kind == QEL_VALUE_POINTER;
            }
    });
    // What a service the host carries out returned (memory, a converted
    // time) belonged to the recorded run: the host's own service answers,
    // with memory of this one.
    expect.ownResult = serves(name.c_str());
    if (!expect.ownResult)
        expect.reply.code = static_cast<int32_t>(word_of(*event.get("result")));
    return expect;
}

// One call of the trace as an expectation (read back apart, with others:
// Converter::read_back).
Expectation expectation_of(const Json &event)
{
    const std::string kind = member(event, "event", Json::String).text;
    const std::string name = script_word(member(event, "name", Json::String).text, "a call's name");
    if (event.get("result") == nullptr)
        throw Fault{"a call without its result"};
    return kind == "kcall" ? kernel_expectation(event, name) : entry_expectation(event, name);
}

bool is_call(const std::string &kind)
{
    return kind == "kcall" || kind == "interrupt" || kind == "service";
}

// The trace's lines are at most this long: a line of a call holds its
// strings, each at most 4096 bytes, escaped.
const size_t kLineLimit = 1u << 20;
// Lines the script reader took already, not read again.
const size_t kCheckedLines = 1u << 16;
// What `times` may say, as the script reads it.
const int kMostTimes = 1000000;
// Lines of the script read back at once, and their bytes.
const size_t kReadAtOnce = 4096;
const size_t kReadAtOnceBytes = 1u << 20;

// A line of a module's part: an expectation or a comment.
struct Step {
    bool comment;
    std::string text; // the comment
    Expectation expect;
};

// A call whose start the trace recorded apart from its end: its step is
// where it started, made of its start's arguments and its end.
struct Started {
    uint32_t thread;
    size_t ordinal; // among the trace's starts
    Json event;
    std::string where;
};

// A module's steps as the script's writer writes them: a run of one
// expectation in a row once, with `times`; whole lines given to `out`.
class Runs {
  public:
    explicit Runs(const std::function<void(const std::string &)> &out) : out_(out) {}
    void add(const Step &step)
    {
        if (step.comment) {
            flush();
            out_(comment_line(step.text));
            return;
        }
        if (held_ && last_.times < kMostTimes && same(last_, step.expect)) {
            ++last_.times;
            return;
        }
        flush();
        last_ = step.expect;
        held_ = true;
    }
    void flush()
    {
        if (held_)
            out_(expectation_text(last_) + "\n");
        held_ = false;
    }

  private:
    static bool same(Expectation a, const Expectation &b)
    {
        a.times = b.times;
        return expectation_text(a) == expectation_text(b);
    }

    std::function<void(const std::string &)> out_;
    Expectation last_;
    bool held_ = false;
};

// The script made in readings of the trace: the first checks every event,
// reads each expectation back as the script's reader will, and joins each
// call's start to its end; the second measures the script; then one writes
// each module's part, in the order of their names (the same for every
// run, however the tasks' threads took turns).
class Converter {
  public:
    Converter(const std::string &file, std::vector<std::string> &notes) : file_(file), notes_(notes)
    {
    }

    // The first reading; of two faults, the one of the earlier line said.
    void check(const Json &event, const std::string &where)
    {
        try {
            std::string module;
            Step step;
            if (step_of(event, where, module, step) && !step.comment)
                read_back(step.expect, where);
        } catch (const Fault &) {
            read_back();
            throw;
        }
    }

    // The expectations made since the last time, read as the script's
    // reader reads them, in one module's part; one it refuses is refused
    // by the trace's line that made it.
    void read_back()
    {
        if (unread_.empty())
            return;
        std::string text = "module a.dll\n";
        for (const auto &line : unread_)
            text += line.first + "\n";
        const std::vector<std::pair<std::string, std::string>> lines = std::move(unread_);
        unread_.clear();
        unreadBytes_ = 0;
        Script script;
        std::string error;
        if (!read_script("", text, script, error)) {
            const size_t at = static_cast<size_t>(atoi(error.c_str() + 1)) - 2;
            throw Refused{lines[at].second + ": " + error.substr(error.find(": ") + 2)};
        }
    }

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
        checking_ = false;
    }

    // A later reading: the event's step in its module's part, if it has one.
    bool step(const Json &event, std::string &module, Step &out)
    {
        return step_of(event, "", module, out);
    }

    // Before each later reading.
    void again() { starts_ = 0; }

    std::vector<std::string> heading() const
    {
        return {"The run recorded in " + file_ + ", replayed: each call expected with",
                "its recorded arguments (pointers any but null), answered as it was."};
    }
    const std::vector<std::string> &parts() const { return parts_; }

  private:
    // The step an event makes, in `module`'s part; false for an event that
    // makes none. In the first reading, the starts and ends are joined.
    bool step_of(const Json &event, const std::string &where, std::string &module, Step &out)
    {
        const std::string kind = member(event, "event", Json::String).text;
        if (kind != "result" && !is_call(kind))
            return false; // the host's and the proxy's own events
        module = module_of(event);
        const std::string name = script_word(member(event, "name", Json::String).text,
                                             kind == "result" ? "a task's entry" : "a call's name");
        if (kind == "result") {
            out = {true,
                   name + " returned " +
                       std::to_string(
                           static_cast<int32_t>(word_of(member(event, "result", Json::Number)))),
                   {}};
            return true;
        }
        const uint32_t thread = word_of(member(event, "thread", Json::Number));
        if (is_true(event, "unfinished")) {
            if (checking_) {
                open_.push_back({thread, ended_.size(), event, where});
                ended_.emplace_back();
                out = {true, "", {}};
                return true;
            }
            if (starts_ == ended_.size())
                throw Fault{"a start the first reading did not see: the trace changed meanwhile"};
            const std::pair<bool, Expectation> &ended = ended_[starts_++];
            out = ended.first ? Step{false, "", ended.second}
                              : Step{true, name + " never returned: not replayed", {}};
            return true;
        }
        if (kind == "kcall" && event.get("mark")) {
            const std::string mark = member(event, "mark", Json::String).text;
            if (checking_)
                notes_.push_back(where + ": " + name + " is shown raw (" + mark +
                                 "): not replayed");
            out = {true, name + " " + text_string(mark) + ": not replayed", {}};
            return true;
        }
        if (!is_true(event, "resumed")) {
            out = {false, "", expectation_of(event)};
            return true;
        }
        if (!checking_)
            return false; // written where it started
        for (size_t i = open_.size(); i-- > 0;) {
            if (open_[i].thread != thread)
                continue;
            Json whole = event;
            for (auto &item : whole.members)
                if (item.first == "args")
                    item.second = member(open_[i].event, "args", Json::Object);
            ended_[open_[i].ordinal] = {true, expectation_of(whole)};
            read_back(ended_[open_[i].ordinal].second, where);
            open_.erase(open_.begin() + static_cast<long>(i));
            return false;
        }
        throw Fault{"the end of a call whose start the trace does not hold"};
    }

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
        const auto named = modules_.find(folded(module));
        if (named != modules_.end())
            return named->second;
        if (!checking_)
            throw Fault{"a module the first reading did not see: the trace changed meanwhile"};
        Script script;
        std::string error;
        if (!read_script("", "module " + module + "\n", script, error))
            throw Fault{error.substr(error.find(": error: ") + 9)}; // its words alone
        modules_.emplace(folded(module), module);
        return module;
    }

    // An expectation's line, read back with others (the reader costs less
    // a line for many lines at once); a line seen before, once.
    void read_back(const Expectation &expect, const std::string &where)
    {
        std::string line = expectation_text(expect);
        if (checked_.count(line))
            return;
        if (checked_.size() < kCheckedLines)
            checked_.insert(line);
        unreadBytes_ += line.size();
        unread_.emplace_back(std::move(line), where);
        if (unread_.size() == kReadAtOnce || unreadBytes_ > kReadAtOnceBytes)
            read_back();
    }

    std::string file_;
    std::vector<std::string> &notes_;
    bool checking_ = true;                       // the first reading
    std::map<std::string, std::string> modules_; // folded: as first named
    std::vector<std::string> parts_;
    std::vector<Started> open_;                       // starts not yet ended
    std::vector<std::pair<bool, Expectation>> ended_; // by start: ended, as what
    size_t starts_ = 0;
    std::unordered_set<std::string> checked_;
    std::vector<std::pair<std::string, std::string>> unread_; // a line, where it comes from
    size_t unreadBytes_ = 0;
};

// The trace's metadata line, {"event":"trace","name":..,"version":..}: the
// first of a trace's lines, of a version whose lines this host reads (its
// own major version). A trace without one, cut by hand, reads as this
// version's; one further down is two traces joined, whose calls would be
// replayed as one run.
void check_metadata(const Json &event, bool first)
{
    if (member(event, "event", Json::String).text != "trace")
        return;
    if (!first)
        throw Fault{"the trace's metadata line, which only a trace's first line is: two traces "
                    "joined into one file?"};
    member(event, "name", Json::String);
    const std::string version = member(event, "version", Json::String).text;
    const std::string own = qeltrace_version();
    if (version.substr(0, version.find('.')) != own.substr(0, own.find('.')))
        throw Fault{"a trace of version " + text_string(version) +
                    ": qelhost reads the traces of its own major version (qelhost --version)"};
}

// One reading of the trace: each event given to `each` with where it
// stands ("FILE:LINE").
bool read_events(FileLines &lines, const std::string &file,
                 const std::function<void(const Json &, const std::string &)> &each,
                 std::string &error)
{
    std::string line;
    std::string why;
    bool first = true;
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
            check_metadata(event, first);
            first = false;
            each(event, where);
        } catch (const Fault &fault) {
            error = where + ": error: " + fault.message;
            return false;
        } catch (const Refused &refused) {
            error = refused.message;
            return false;
        }
    }
    if (why.empty())
        return true;
    error = file + ":" + std::to_string(lines.number() + 1) + ": error: a line " + why +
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
    const auto each_line = [&](const std::function<void(const std::string &, const Step &)> &emit) {
        converter.again();
        if (!lines.rewind(why)) {
            error = file + ": cannot read the trace: " + why;
            return false;
        }
        return read_events(
            lines, file,
            [&](const Json &event, const std::string &) {
                std::string module;
                Step step;
                if (converter.step(event, module, step))
                    emit(module, step);
            },
            error);
    };
    const std::string heading = heading_lines(converter.heading());
    uint64_t size = heading.size();
    std::map<std::string, Runs> measured;
    for (const std::string &part : converter.parts()) {
        size += part_line(part).size();
        measured.emplace(part, Runs([&](const std::string &text) { size += text.size(); }));
    }
    if (!each_line(
            [&](const std::string &module, const Step &step) { measured.at(module).add(step); }))
        return false;
    for (auto &part : measured)
        part.second.flush();
    if (size > limit) {
        error = file + ": its script would be larger than " + size_text(limit) +
                ", which a script may be: replay the trace itself (--replay " + file + ")";
        return false;
    }
    write(heading);
    for (const std::string &part : converter.parts()) {
        write(part_line(part));
        Runs runs(write);
        if (!each_line([&](const std::string &module, const Step &step) {
                if (module == part)
                    runs.add(step);
            }))
            return false;
        runs.flush();
    }
    return true;
}

} // namespace qelhost
