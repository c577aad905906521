#include "standin/host/replay.h"

#include <stdio.h>

#include <algorithm>

#include "standin/host/services.h"
#include "trace/entries.h"
#include "trace/json.h"

namespace qelhost {

namespace {

using qeltrace::Json;

struct Fault {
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

struct ModulePart {
    std::string module;
    std::vector<std::string> lines;
};

// A call whose start the trace recorded apart from its end: where its
// line goes, and its arguments, which the end does not repeat.
struct Started {
    uint32_t thread;
    size_t part;
    size_t line;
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
            part_of(event).lines.push_back("# " + member(event, "name", Json::String).text +
                                           " returned " +
                                           number_text(member(event, "result", Json::Number)));
            return;
        }
        if (!is_call(kind))
            return; // the host's and the proxy's own events
        const uint32_t thread = static_cast<uint32_t>(member(event, "thread", Json::Number).number);
        if (event.get("unfinished")) {
            ModulePart &part = part_of(event);
            const std::string name = member(event, "name", Json::String).text;
            part.lines.push_back("# " + name + " never returned: not replayed");
            started.push_back({thread, static_cast<size_t>(&part - parts.data()),
                               part.lines.size() - 1, event, where});
            return;
        }
        if (!event.get("resumed")) {
            part_of(event).lines.push_back(line_of(event, notes, where));
            return;
        }
        for (size_t i = started.size(); i-- > 0;) {
            if (started[i].thread != thread)
                continue;
            Json whole = event;
            for (auto &item : whole.members)
                if (item.first == "args")
                    item.second = member(started[i].event, "args", Json::Object);
            parts[started[i].part].lines[started[i].line] = line_of(whole, notes, where);
            started.erase(started.begin() + static_cast<long>(i));
            return;
        }
        throw Fault{"the end of a call whose start the trace does not hold"};
    }

    // The script, its parts by module name (the same for every run, however
    // the tasks' threads took turns), each run of one line in a row written
    // once with `times`.
    std::string script(const std::string &file)
    {
        std::sort(parts.begin(), parts.end(),
                  [](const ModulePart &a, const ModulePart &b) { return a.module < b.module; });
        for (const Started &call : started)
            notes.push_back(call.where + ": " + member(call.event, "name", Json::String).text +
                            " never returned: not replayed");
        std::string text =
            "# The run recorded in " + file +
            ", replayed: each call expected with\n"
            "# its recorded arguments (pointers any but null), answered as it was.\n";
        for (const ModulePart &part : parts) {
            text += "\nmodule " + part.module + "\n";
            for (size_t i = 0; i < part.lines.size();) {
                size_t same = 1;
                while (part.lines[i][0] != '#' && i + same < part.lines.size() &&
                       part.lines[i + same] == part.lines[i])
                    ++same;
                text += part.lines[i] + (same > 1 ? " times " + std::to_string(same) : "") + "\n";
                i += same;
            }
        }
        return text;
    }

    std::vector<ModulePart> parts;

  private:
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
            error = where + ": " + fault.message;
            return false;
        }
    }
    const std::vector<ModulePart> &parts = converter.parts;
    if (parts.size() == 1 && parts[0].module == "libqelorkid.dll")
        notes.push_back(file + " names the kernel library as the module of every call: it is "
                               "the host's trace of a run through the tracing proxy, whose own "
                               "trace (QEL_TRACE) names the task modules");
    script = converter.script(file);
    return true;
}

} // namespace qelhost
