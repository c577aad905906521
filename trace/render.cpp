// The two renderings of an event: a line for a person, a JSON object for a
// program. Both show the same items in the same order.
#include <stdio.h>
#include <string.h>

#include <charconv>

#include "trace/trace.h"
#include "trace/event.h"

namespace qeltrace {

Value signed_value(uint32_t word)
{
    return {Value::Signed, word, {}, {}};
}
Value unsigned_value(uint32_t word)
{
    return {Value::Unsigned, word, {}, {}};
}
Value bits_value(uint32_t word)
{
    return {Value::Bits, word, {}, {}};
}
Value pointer_value(uint32_t word)
{
    return {Value::Pointer, word, {}, {}};
}
Value string_value(std::string text)
{
    return {Value::String, 0, std::move(text), {}};
}
Value null_value()
{
    return {Value::Null, 0, {}, {}};
}
Value words_value(std::vector<uint32_t> words)
{
    return {Value::Words, 0, {}, std::move(words)};
}
Value marked(Value value, Value::Mark mark)
{
    value.mark = mark;
    return value;
}

namespace {

// Appended in place: a line is made of appends, not of temporaries.
void add_format(std::string &out, const char *pattern, uint32_t word)
{
    char text[24];
    out.append(text, static_cast<size_t>(snprintf(text, sizeof text, pattern, word)));
}

std::string format(const char *pattern, uint32_t word)
{
    std::string out;
    add_format(out, pattern, word);
    return out;
}

void add_hex(std::string &out, uint32_t word)
{
    add_format(out, "0x%08x", word);
}

std::string hex(uint32_t word)
{
    std::string out;
    add_hex(out, word);
    return out;
}

template <class Number> void add_number(std::string &out, Number number)
{
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

void add_decimal(std::string &out, uint32_t word)
{
    add_number(out, word);
}

// A word of unknown meaning in decimal: small negative values with their
// sign, every other value unsigned.
void add_text_word(std::string &out, uint32_t word)
{
    const int32_t value = static_cast<int32_t>(word);
    if (value < 0 && value > -65536)
        add_number(out, value);
    else
        add_number(out, word);
}

// Bytes outside printable ASCII, and those in `also`, as `escape` of their
// value, so that no byte of a user's reaches a terminal as a control; in a
// quoted string `"` and `\` behind a backslash as well.
std::string escaped(const std::string &text, const char *escape, bool quoted, const char *also = "")
{
    std::string out;
    for (unsigned char c : text) {
        if (quoted && (c == '"' || c == '\\')) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f || (*also != '\0' && strchr(also, c) != nullptr)) {
            out += format(escape, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string quoted(const std::string &text, const char *escape)
{
    return "\"" + escaped(text, escape, true) + "\"";
}

void add_joined(std::string &out, const std::vector<uint32_t> &words, const char *open,
                const char *separator, const char *close, void (*each)(std::string &, uint32_t))
{
    out += open;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i)
            out += separator;
        each(out, words[i]);
    }
    out += close;
}

std::string joined(const std::vector<uint32_t> &words, const char *open, const char *separator,
                   const char *close, void (*each)(std::string &, uint32_t))
{
    std::string out;
    add_joined(out, words, open, separator, close, each);
    return out;
}

void add_text_value(std::string &out, const Value &value)
{
    switch (value.type) {
    case Value::Signed:
        add_number(out, static_cast<int32_t>(value.word));
        break;
    case Value::Unsigned:
        add_text_word(out, value.word);
        break;
    case Value::Bits:
        add_format(out, "0x%x", value.word);
        break;
    case Value::Pointer:
        add_hex(out, value.word);
        if (value.mark == Value::Unreadable)
            out += " (unreadable)";
        break;
    case Value::String:
        out += text_string(value.text);
        if (value.mark == Value::Cut)
            out += "...";
        break;
    case Value::Null:
        out += "null";
        break;
    case Value::Words:
        add_joined(out, value.list, "{", ", ", "}", add_text_word);
        break;
    }
}

} // namespace

std::string text_value(const Value &value)
{
    std::string out;
    add_text_value(out, value);
    return out;
}

std::string json_value(const Value &value)
{
    switch (value.type) {
    case Value::Signed:
        return std::to_string(static_cast<int32_t>(value.word));
    case Value::Unsigned:
    case Value::Bits:
        return std::to_string(value.word);
    case Value::Pointer:
        return json_string(hex(value.word));
    case Value::String:
        return json_string(value.text);
    case Value::Null:
        return "null";
    case Value::Words:
        return joined(value.list, "[", ",", "]", add_decimal);
    }
    return "null";
}

namespace {

// The keys of the items whose value has `mark`: "cut" or "unreadable".
std::string json_marked(const std::vector<Item> &items, Value::Mark mark)
{
    std::string keys;
    for (const Item &item : items)
        if (item.value.mark == mark)
            keys += (keys.empty() ? "" : ",") + json_string(item.key);
    return keys.empty() ? ""
                        : std::string(",\"") + (mark == Value::Cut ? "cut" : "unreadable") +
                              "\":[" + keys + "]";
}

std::string json_object(const std::vector<Item> &items)
{
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + json_string(items[i].key) + ":" + json_value(items[i].value);
    return out + "}";
}

// Appended in place: a line is made of a few appends, not of temporaries.
// `notes`: what its owner's report says after an item, " [NOTE]".
void add_text_items(std::string &out, const std::vector<Item> &items, bool marks,
                    const std::vector<std::string> *notes = nullptr)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ", ";
        out += items[i].key;
        out += '=';
        add_text_value(out, items[i].value);
        if (marks && !items[i].copied)
            out += " (not copied)";
        if (notes && i < notes->size() && !(*notes)[i].empty()) {
            out += " [";
            out += (*notes)[i];
            out += ']';
        }
    }
}

std::string text_items(const std::vector<Item> &items, bool marks)
{
    std::string out;
    add_text_items(out, items, marks);
    return out;
}

// The origin as a text line begins, "[MODULE THREAD] ", and as JSON
// members, ',"thread":..,"module":..'; nothing without one.
void add_origin_text(std::string &out, const QelOrigin *origin)
{
    if (!origin)
        return;
    out += '[';
    out += origin->module;
    out += ' ';
    add_number(out, origin->thread);
    out += "] ";
}

std::string origin_json(const QelOrigin *origin)
{
    return origin ? ",\"thread\":" + std::to_string(origin->thread) +
                        ",\"module\":" + json_string(origin->module)
                  : "";
}

// A call's name and arguments, or, shown raw, its name, mark and words.
void add_call_text(std::string &out, const Event &event, const std::vector<std::string> *notes)
{
    out += event.name;
    if (event.mark.empty()) {
        out += '(';
        add_text_items(out, event.args, false, notes);
        out += ')';
        return;
    }
    out += " [";
    out += event.mark;
    out += ']';
    for (uint32_t word : event.raw) {
        out += ' ';
        add_text_word(out, word);
    }
}

bool is(const Event &event, const char *kind)
{
    return strcmp(event.event, kind) == 0;
}

std::string seconds(double us)
{
    char text[32];
    snprintf(text, sizeof text, "%.6f", us / 1e6);
    return text;
}

std::string microseconds(double us)
{
    char text[32];
    snprintf(text, sizeof text, "%.3f", us);
    return text;
}

// A call seen ended: neither shown started nor with its end lost.
bool ended(const Event &event)
{
    return event.phase != Event::Started && event.phase != Event::EndLost;
}

// How a call seen at its start only ends its text line.
const char *unended(const Event &event)
{
    return event.phase == Event::Started ? " <unfinished ...>" : " <end lost>";
}

// A call that ended has a duration; a task's result has its time only.
bool has_duration(const Event &event)
{
    return ended(event) && event.has_result && !is(event, "result");
}

} // namespace

std::string text_string(const std::string &text)
{
    return quoted(text, "\\x%02x");
}

std::string message_text(const std::string &text, const char *also)
{
    return escaped(text, "\\x%02x", false, also);
}

// JSON text is UTF-8: each byte stands for the character of its value.
std::string json_string(const std::string &text)
{
    return quoted(text, "\\u%04x");
}

std::string call_text(const Event &event, const std::vector<std::string> &notes)
{
    std::string text;
    add_call_text(text, event, &notes);
    return text;
}

std::string args_json(const Event &event)
{
    return json_object(event.args);
}

std::string render_owner(const QelOrigin *origin, const std::string &event, const std::string &text,
                         const Members &members, bool json)
{
    std::string line;
    if (!json) {
        add_origin_text(line, origin);
        return line + event + ": " + text + "\n";
    }
    line = "{\"event\":" + json_string(event) + origin_json(origin);
    for (const auto &member : members)
        line += "," + json_string(member.first) + ":" + member.second;
    return line + "}\n";
}

void add_text_line(std::string &line, const Event &event, bool time)
{
    if (time && event.timed) {
        line += seconds(event.ts);
        line += ' ';
    }
    add_origin_text(line, event.origin);
    if (is(event, "unused")) {
        // As the script line that gave it.
        line += "unused: " + event.name;
        const bool words = !event.args.back().value.list.empty();
        for (const Item &item : event.args) {
            if (!words && (item.key == "offset" || item.key == "words"))
                continue;
            line += item.key == "offset" ? " @" : " ";
            if (item.value.type == Value::Words)
                add_joined(line, item.value.list, "", " ", "", add_text_word);
            else
                add_text_value(line, item.value);
        }
    } else if (is(event, "message")) {
        line += event.name + ": " + message_text(event.args.front().value.text);
    } else if (is(event, "end")) {
        line += "end: " + event.name;
        if (!event.args.empty())
            line += " (" + text_items(event.args, false) + ")";
    } else if (is(event, "lost")) {
        line += "lost " + std::to_string(event.lost) + " events";
    } else if (is(event, "result")) {
        line += event.name + " returned " + text_value(event.result);
    } else if (!event.mark.empty()) {
        add_call_text(line, event, nullptr);
        line += ended(event) ? " = " + text_value(event.result) : unended(event);
    } else if (!ended(event)) {
        add_call_text(line, event, nullptr);
        line += unended(event);
    } else {
        if (event.phase == Event::Resumed) {
            line += "<... ";
            line += event.name;
            line += " resumed>";
        } else {
            add_call_text(line, event, nullptr);
        }
        line += " = ";
        add_text_value(line, event.result);
        if (!event.code_name.empty()) {
            line += " (";
            line += event.code_name;
            line += ')';
        }
        if (!event.reply.empty()) {
            line += " -> ";
            add_text_items(line, event.reply, true);
        }
    }
    if (time && event.timed && has_duration(event)) {
        line += " <";
        line += seconds(event.dur);
        line += '>';
    }
    line += '\n';
}

std::string render_text(const Event &event, bool time)
{
    std::string line;
    add_text_line(line, event, time);
    return line;
}

std::string render_json(const Event &event)
{
    std::string line = "{\"event\":" + json_string(event.event) + origin_json(event.origin);
    if (event.has_call)
        line += ",\"call\":" + std::to_string(event.call);
    line += ",\"name\":" + json_string(event.name);
    line += ",\"args\":" + json_object(event.args);
    const bool seen_end = ended(event);
    if (event.has_result && seen_end)
        line += ",\"result\":" + json_value(event.result);
    if (event.has_result && seen_end && !event.code_name.empty())
        line += ",\"code\":" + json_string(event.code_name);
    if (event.has_reply && seen_end) {
        line += ",\"reply\":" + json_object(event.reply);
        std::string copied = "[";
        for (const Item &item : event.reply)
            if (item.copied)
                copied += (copied.size() > 1 ? "," : "") + json_string(item.key);
        line += ",\"copied\":" + copied + "]";
    }
    if (!event.mark.empty()) {
        line += ",\"mark\":" + json_string(event.mark);
        line += ",\"raw\":" + json_value(words_value(event.raw));
    }
    line += json_marked(event.args, Value::Cut) + json_marked(event.args, Value::Unreadable);
    if (is(event, "lost"))
        line += ",\"count\":" + std::to_string(event.lost);
    if (!seen_end)
        line += ",\"unfinished\":true";
    if (event.phase == Event::EndLost)
        line += ",\"end_lost\":true";
    if (event.phase == Event::Resumed)
        line += ",\"resumed\":true";
    if (event.timed) {
        line += ",\"seq\":" + std::to_string(event.seq) + ",\"ts\":" + microseconds(event.ts);
        if (has_duration(event))
            line += ",\"dur\":" + microseconds(event.dur);
    }
    return line + "}\n";
}

std::string json_opening(const std::string &process)
{
    return "{\"event\":\"trace\",\"name\":" + json_string(process) +
           ",\"version\":" + json_string(qeltrace_version()) + "}\n";
}

} // namespace qeltrace
