#include "standin/host/replay.h"

#include <stdio.h>

#include <algorithm>
#include <functional>

#include "standin/host/script.h"
#include "standin/host/services.h"
#include "trace/arguments.h"
#include "trace/entries.h"
#include "trace/event.h"
#include "trace/json.h"
#include "trace/names.h"

namespace qelhost {

namespace {

using qeltrace::Json;

struct Fault {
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
    if (value.real != static_cast<double>(value.number))
        throw Fault{"a number with a fraction where the trace writes a word: " +
                    std::to_string(value.real)};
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
            throw Fault{std::string(what) +
                        " that a script cannot hold: " + qeltrace::text_string(text)};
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

bool is_true(const Json &event, const char *key)
{
    const Json *value = event.get(key);
    return value != nullptr && value->type == Json::Bool && value->boolean;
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
                                : qeltrace::find_call(name);
    if (row == nullptr)
        throw Fault{"no call of the catalog is " + qeltrace::text_string(name)};
    if (name != row->name && name != qeltrace::call_name(row->number))
        throw Fault{"the trace names call " + std::to_string(row->number) + " " + name +
                    ": give --to-script the names file the trace was made with (--names FILE)"};
    Expectation expect = {{0, ""}, {qeltrace::call_name(row->number), row->number}, {}, false, {},
                          1};
    expect.args = arguments_of(event, name, [&](const std::string &key, bool &text, bool &pointer) {
        const QelField *field =
            qel_field_named(row, qeltrace::catalog_key(row->number, key).c_str(), 0);
        text = field && field->kind == QEL_KIND_NAME;
        pointer = field && field->kind == QEL_KIND_POINTER;
    });
    for (NamedPattern &arg : expect.args)
        arg.name = qeltrace::catalog_key(row->number, arg.name);
    expect.reply.code = static_cast<int32_t>(word_of(*event.get("result")));
    const auto &replies = member(event, "reply", Json::Object).members;
    if (!replies.empty())
        expect.reply.words.assign((row->reply_size > 12 ? row->reply_size - 12 : 0) / 4, 0);
    for (const auto &item : replies) {
        const std::string key = qeltrace::catalog_key(row->number, item.first);
        const QelField *field = qel_field_named(row, key.c_str(), 1);
        if (field == nullptr)
            throw Fault{name + " has no reply named " + qeltrace::text_string(item.first)};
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
    const qeltrace::Entry *entry = qeltrace::find_entry(name.c_str());
    if (entry == nullptr)
        throw Fault{"no stand-in entry named " + qeltrace::text_string(name)};
    Expectation expect = {{0, ""}, {name, -1}, {}, false, {}, 1};
    expect.args = arguments_of(event, name, [&](const std::string &key, bool &text, bool &pointer) {
        for (uint32_t i = 0; i < entry->count; ++i)
            if (key == entry->params[i].name) {
                text = entry->params[i].kind == qeltrace::ValueKind::String;
                pointer = entry->params[i].kind == qeltrace::ValueKind::Pointer;
            }
    });
    // What a service the host carries out returned (memory, a converted
    // time) belonged to the recorded run: the host's own service answers,
    // with memory of this one.
    expect.ownResult = serves(name);
    if (!expect.ownResult)
        expect.reply.code = static_cast<int32_t>(word_of(*event.get("result")));
    return expect;
}

// One call of the trace as an expectation, read back as the script will
// read it, so that a trace that would make a script the host refuses is
// refused here, at its own line.
Expectation expectation_of(const Json &event)
{
    const std::string kind = member(event, "event", Json::String).text;
    const std::string name = script_word(member(event, "name", Json::String).text, "a call's name");
    if (event.get("result") == nullptr)
        throw Fault{"a call without its result"};
    const Expectation expect =
        kind == "kcall" ? kernel_expectation(event, name) : entry_expectation(event, name);
    Script script;
    std::string error;
    if (!read_script("", expectation_text(expect), script, error))
        throw Fault{error.substr(error.find(": error: ") + 9)}; // its words alone
    return expect;
}

bool is_call(const std::string &kind)
{
    return kind == "kcall" || kind == "interrupt" || kind == "service";
}

// A module's calls in the recorded order, each an expectation or a comment
// in its place.
struct Step {
    bool comment;
    std::string text; // the comment
    Expectation expect;
};

struct ModulePart {
    std::string module;
    std::vector<Step> steps;
};

// A call whose start the trace recorded apart from its end: where its
// step goes, and its arguments, which the end does not repeat.
struct Started {
    uint32_t thread;
    size_t part;
    size_t step;
    Json event;
    std::string where;
};

class Converter {
  public:
    explicit Converter(std::vector<std::string> &said) : notes(said) {}

    void take(const Json &event, const std::string &where)
    {
        const std::string kind = member(event, "event", Json::String).text;
        if (kind == "result") {
            comment(part_of(event), member(event, "name", Json::String).text + " returned " +
                                        std::to_string(static_cast<int32_t>(
                                            word_of(member(event, "result", Json::Number)))));
            return;
        }
        if (!is_call(kind))
            return; // the host's and the proxy's own events
        const uint32_t thread = word_of(member(event, "thread", Json::Number));
        const std::string name = member(event, "name", Json::String).text;
        if (is_true(event, "unfinished")) {
            ModulePart &part = part_of(event);
            comment(part, name + " never returned: not replayed");
            started.push_back({thread, static_cast<size_t>(&part - parts.data()),
                               part.steps.size() - 1, event, where});
            return;
        }
        if (kind == "kcall" && event.get("mark")) {
            const std::string mark = member(event, "mark", Json::String).text;
            notes.push_back(where + ": " + name + " is shown raw (" + mark + "): not replayed");
            comment(part_of(event), name + " " + qeltrace::text_string(mark) + ": not replayed");
            return;
        }
        if (!is_true(event, "resumed")) {
            part_of(event).steps.push_back({false, "", expectation_of(event)});
            return;
        }
        for (size_t i = started.size(); i-- > 0;) {
            if (started[i].thread != thread)
                continue;
            Json whole = event;
            for (auto &item : whole.members)
                if (item.first == "args")
                    item.second = member(started[i].event, "args", Json::Object);
            parts[started[i].part].steps[started[i].step] = {false, "", expectation_of(whole)};
            started.erase(started.begin() + static_cast<long>(i));
            return;
        }
        throw Fault{"the end of a call whose start the trace does not hold"};
    }

    // The script, its parts by module name (the same for every run, however
    // the tasks' threads took turns), each run of one expectation in a row
    // written once with `times`.
    Script script()
    {
        std::sort(parts.begin(), parts.end(),
                  [](const ModulePart &a, const ModulePart &b) { return a.module < b.module; });
        for (const Started &call : started)
            notes.push_back(call.where + ": " + member(call.event, "name", Json::String).text +
                            " never returned: not replayed");
        Script script;
        for (const ModulePart &recorded : parts) {
            Part part;
            part.module = recorded.module;
            bool afterComment = true;
            for (const Step &step : recorded.steps) {
                std::vector<Expectation> &expected = part.expectations;
                if (step.comment)
                    part.comments.push_back({expected.size(), step.text});
                else if (!afterComment && expected.back().times < kMostTimes &&
                         same(expected.back(), step.expect))
                    ++expected.back().times;
                else
                    expected.push_back(step.expect);
                afterComment = step.comment;
            }
            script.parts.push_back(part);
        }
        return script;
    }

    std::vector<ModulePart> parts;

  private:
    static constexpr int kMostTimes = 1000000; // as the script reads `times`

    static bool same(Expectation a, const Expectation &b)
    {
        a.times = b.times;
        return expectation_text(a) == expectation_text(b);
    }

    ModulePart &part_of(const Json &event)
    {
        const std::string module =
            script_word(member(event, "module", Json::String).text, "a module's name");
        for (ModulePart &part : parts)
            if (part.module == module)
                return part;
        parts.push_back({module, {}});
        return parts.back();
    }

    static void comment(ModulePart &part, const std::string &text)
    {
        part.steps.push_back({true, text, {}});
    }

    std::vector<std::string> &notes;
    std::vector<Started> started;
};

} // namespace

bool script_from_trace(const std::string &file, const std::string &text, std::string &script,
                       std::vector<std::string> &notes, std::string &error)
{
    Converter converter(notes);
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::string where = file + ":" + std::to_string(number);
        try {
            Json event;
            std::string why;
            if (!qeltrace::parse_json(line, event, why))
                throw Fault{"not a JSON line of a trace (" + why + ")"};
            if (event.type != Json::Object)
                throw Fault{"not a trace event"};
            converter.take(event, where);
        } catch (const Fault &fault) {
            error = where + ": error: " + fault.message;
            return false;
        }
    }
    const std::vector<ModulePart> &parts = converter.parts;
    if (parts.size() == 1 && parts[0].module == "libqelorkid.dll")
        notes.push_back(file + " names the kernel library as the module of every call: it is "
                               "the host's trace of a run through the tracing proxy, whose own "
                               "trace (QEL_TRACE) names the task modules");
    script = write_script(converter.script(),
                          {"The run recorded in " + file + ", replayed: each call expected with",
                           "its recorded arguments (pointers any but null), answered as it was."});
    return true;
}

} // namespace qelhost
