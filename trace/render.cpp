// The two renderings of an event: a line for a person, a JSON object for a
// program. Both show the same items in the same order.
#include <stdio.h>
#include <string.h>

#include <charconv>

#include "trace/trace.h"
#include "trace/event.h"

namespace qeltrace {

// The word is kept as its raw 32 bits; the sign is applied only when the value is rendered, so
// 0xffffffff shows as -1 in both renderings.
Value signed_value(uint32_t word)
{
    return {Value::Signed, word, {}, {}};
}
Value unsigned_value(uint32_t word)
{
    return {Value::Unsigned, word, {}, {}};
}
// A value that text shows in hex without padding and JSON as a plain number: 0x1f in the one is 31
// in the other.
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
// Takes a copy and returns it marked, so it can wrap one of the makers above. Text shows Cut only
// on a String and Unreadable only on a Pointer; JSON lists the item's key by its mark, whatever
// the type.
Value marked(Value value, Value::Mark mark)
{
    value.mark = mark;
    return value;
}

namespace {

// Appended in place: a line is made of appends, not of temporaries.
void add_format(std::string &out, const char *pattern, uint32_t word)
{
    // snprintf returns the length the full text would need, and that many bytes are appended, so a
    // pattern must give at most 23 characters. The longest used here, "0x%08x", gives ten.
    char text[24];
    out.append(text, static_cast<size_t>(snprintf(text, sizeof text, pattern, word)));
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
    // to_chars writes no terminator, so the end it returns sets the length. A 64-bit integer takes
    // at most 20 characters, sign included.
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
    // 0xfffffffe shows as -2 and 0xffff0001 as -65535, but 0xffff0000, which is -65536, already
    // shows as 4294901760.
    const int32_t value = static_cast<int32_t>(word);
    if (value < 0 && value > -65536)
        add_number(out, value);
    else
        add_number(out, word);
}

// Bytes outside printable ASCII, and those in `also`, as `escape` of their
// value, so that no byte of a user's reaches a terminal as a control; in a
// quoted string `"` and `\` behind a backslash as well.
void add_escaped(std::string &out, const std::string &text, const char *escape, bool quoted,
                 const char *also = "")
{
    // Read as unsigned char, so that byte 0x80 formats as 80 and not as a sign-extended ffffff80.
    // The loop goes by the string's size, so a zero byte inside it is escaped too; the test below
    // 0x20 catches it before strchr, which would match it with the terminator of `also`.
    for (unsigned char c : text) {
        if (quoted && (c == '"' || c == '\\')) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f || (*also != '\0' && strchr(also, c) != nullptr)) {
            add_format(out, escape, c);
        } else {
            out += static_cast<char>(c);
        }
    }
}

std::string escaped(const std::string &text, const char *escape, bool quoted, const char *also = "")
{
    std::string out;
    add_escaped(out, text, escape, quoted, also);
    return out;
}

void add_quoted(std::string &out, const std::string &text, const char *escape)
{
    out += '"';
    add_escaped(out, text, escape, true);
    out += '"';
}

std::string quoted(const std::string &text, const char *escape)
{
    std::string out;
    add_quoted(out, text, escape);
    return out;
}

// JSON text is UTF-8: each byte stands for the character of its value.
void add_json_string(std::string &out, const std::string &text)
{
    add_quoted(out, text, "\\u%04x");
}

// `each` renders one word, which lets text and JSON share the loop: {1, -2} from add_text_word is
// [1,4294967294] from add_decimal. An empty list gives `open` and `close` alone.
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
        // The dots stand after the closing quote, so a cut string differs from a whole one that
        // itself ends in dots.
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

namespace {

// Marks are not shown here, since a JSON value has no place for them; json_marked lists the marked
// keys beside the arguments. Unsigned words stay unsigned: 0xffffffff is 4294967295 here, while
// text shows -1.
void add_json_value(std::string &out, const Value &value)
{
    switch (value.type) {
    case Value::Signed:
        add_number(out, static_cast<int32_t>(value.word));
        break;
    case Value::Unsigned:
    case Value::Bits:
        add_number(out, value.word);
        break;
    case Value::Pointer:
        // JSON has no hex numbers, so a pointer is a string, such as "0x00001000".
        add_json_string(out, hex(value.word));
        break;
    case Value::String:
        add_json_string(out, value.text);
        break;
    case Value::Null:
        out += "null";
        break;
    case Value::Words:
        add_joined(out, value.list, "[", ",", "]", add_decimal);
        break;
    }
}

// The keys of the items whose value has `mark`: "cut" or "unreadable".
std::string json_marked(const std::vector<Item> &items, Value::Mark mark)
{
    std::string keys;
    for (const Item &item : items)
        if (item.value.mark == mark)
            keys += (keys.empty() ? "" : ",") + json_string(item.key);
    // Begins with its own comma, as in ,"cut":["a","b"], so it can follow another member directly;
    // with no marked item it is empty and leaves no stray comma.
    return keys.empty() ? ""
                        : std::string(",\"") + (mark == Value::Cut ? "cut" : "unreadable") +
                              "\":[" + keys + "]";
}

void add_json_object(std::string &out, const std::vector<Item> &items)
{
    out += '{';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        add_json_string(out, items[i].key);
        out += ':';
        add_json_value(out, items[i].value);
    }
    out += '}';
}

std::string json_object(const std::vector<Item> &items)
{
    std::string out;
    add_json_object(out, items);
    return out;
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
        // Only asked for with a reply's items; arguments are rendered with `marks` false.
        if (marks && !items[i].copied)
            out += " (not copied)";
        // Notes are matched to items by position. The list may be shorter than the items, and an
        // empty note prints nothing.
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

void add_origin_json(std::string &out, const QelOrigin *origin)
{
    if (!origin)
        return;
    // The leading comma means that a member must already stand before this in the object; both
    // callers write "event" first.
    out += ",\"thread\":";
    add_number(out, origin->thread);
    out += ",\"module\":";
    add_json_string(out, origin->module);
}

std::string origin_json(const QelOrigin *origin)
{
    std::string out;
    add_origin_json(out, origin);
    return out;
}

// A call's name and arguments, or, shown raw, its name, mark and words.
void add_call_text(std::string &out, const Event &event, const std::vector<std::string> *notes)
{
    out += event.name;
    // A mark that is not empty is what makes a call shown raw. Its notes are then left out, as
    // they belong to named arguments.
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
    // Microseconds in, seconds out with all six decimals: 1234567 becomes "1.234567".
    char text[32];
    snprintf(text, sizeof text, "%.6f", us / 1e6);
    return text;
}

void add_microseconds(std::string &out, double us)
{
    char text[32];
    out.append(text, static_cast<size_t>(snprintf(text, sizeof text, "%.3f", us)));
}

// A call seen ended: neither shown started nor with its end lost.
bool ended(const Event &event)
{
    // A Resumed event counts as ended: it carries the result of a call whose start was shown on an
    // earlier line.
    return event.phase != Event::Started && event.phase != Event::EndLost;
}

// How a call seen at its start only ends its text line.
const char *unended(const Event &event)
{
    // Meant for events that ended() refuses; any phase other than Started reads as a lost end.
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
    // `also` is dereferenced, so no extra bytes is an empty string, not null. Quotes stay bare, as
    // the text is not put between any.
    return escaped(text, "\\x%02x", false, also);
}

std::string json_string(const std::string &text)
{
    std::string out;
    add_json_string(out, text);
    return out;
}

std::string json_value(const Value &value)
{
    std::string out;
    add_json_value(out, value);
    return out;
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

// Text mode uses `text` and ignores `members`; JSON does the reverse. Each member's second part
// goes in as it is, so it must already be JSON, such as json_value or args_json gives, while its
// key is quoted here.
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

// A plain ended call with a time, an origin, a code name and a reply reads "12.345678 [mod 42]
// name(a=1) = 0 (OK) -> b=2 <0.000015>". The special kinds are tested before the mark and the
// phase, because their lines do not have the form of a call.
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
        // The last argument must exist and holds the words. When its list is empty, the offset is
        // dropped with it: items 3, offset 8 and words 1 2 give " 3 @8 1 2", but without words
        // just " 3".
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
        // The message is the first argument's text, which must exist. It is escaped, so a newline
        // in it cannot split the line.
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
        // A raw call shows its result without a code name or a reply.
        line += ended(event) ? " = " + text_value(event.result) : unended(event);
    } else if (!ended(event)) {
        add_call_text(line, event, nullptr);
        line += unended(event);
    } else {
        // The arguments are not repeated, as the line of the call's start has them: "<... name
        // resumed> = 0".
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
    // Needs the caller's wish, a timed event and a call that ended with a result, so an unfinished
    // call gets no duration.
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

// Appends one object on one line. Strings have their control bytes escaped, so the only newline is
// the last byte and a reader can split the output by lines. Unlike the text line it takes no
// `time` flag: a timed event always has its times.
void add_json_line(std::string &line, const Event &event)
{
    line += "{\"event\":";
    add_json_string(line, event.event);
    add_origin_json(line, event.origin);
    if (event.has_call) {
        line += ",\"call\":";
        add_number(line, event.call);
    }
    line += ",\"name\":";
    add_json_string(line, event.name);
    line += ",\"args\":";
    add_json_object(line, event.args);
    // Result, code and reply all wait for this, so an event without its end never shows values
    // that it does not have yet.
    const bool seen_end = ended(event);
    if (event.has_result && seen_end) {
        line += ",\"result\":";
        add_json_value(line, event.result);
    }
    if (event.has_result && seen_end && !event.code_name.empty()) {
        line += ",\"code\":";
        add_json_string(line, event.code_name);
    }
    if (event.has_reply && seen_end) {
        line += ",\"reply\":";
        add_json_object(line, event.reply);
        // Lists the keys that were copied, where the text line marks those that were not.
        line += ",\"copied\":[";
        // Empty until the first copied item is written; an index would not do, since skipped items
        // would leave a leading comma.
        const char *separator = "";
        for (const Item &item : event.reply)
            if (item.copied) {
                line += separator;
                add_json_string(line, item.key);
                separator = ",";
            }
        line += ']';
    }
    // A raw call keeps its "args" member and adds the mark and the words, so "args" can be read
    // from every event's line.
    if (!event.mark.empty()) {
        line += ",\"mark\":";
        add_json_string(line, event.mark);
        line += ",\"raw\":";
        add_joined(line, event.raw, "[", ",", "]", add_decimal);
    }
    line += json_marked(event.args, Value::Cut) + json_marked(event.args, Value::Unreadable);
    if (is(event, "lost")) {
        line += ",\"count\":";
        add_number(line, event.lost);
    }
    // A lost end sets both this and "end_lost"; a call only shown started sets this alone.
    if (!seen_end)
        line += ",\"unfinished\":true";
    if (event.phase == Event::EndLost)
        line += ",\"end_lost\":true";
    if (event.phase == Event::Resumed)
        line += ",\"resumed\":true";
    if (event.timed) {
        line += ",\"seq\":";
        add_number(line, event.seq);
        line += ",\"ts\":";
        // Microseconds with three decimals, where the text line has seconds: 1500 is 1500.000 here
        // and 0.001500 there.
        add_microseconds(line, event.ts);
        if (has_duration(event)) {
            line += ",\"dur\":";
            add_microseconds(line, event.dur);
        }
    }
    line += "}\n";
}

std::string render_json(const Event &event)
{
    std::string line;
    add_json_line(line, event);
    return line;
}

std::string json_opening(const std::string &process)
{
    // The first part of the JSON output's form: an object on its own line like the events', told
    // apart by "event" being "trace".
    return "{\"event\":\"trace\",\"name\":" + json_string(process) +
           ",\"version\":" + json_string(qeltrace_version()) + "}\n";
}

} // namespace qeltrace
