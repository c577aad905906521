// One trace event, decoded: what both renderings, text and JSON, show.
#ifndef TRACE_EVENT_H
#define TRACE_EVENT_H

#include "trace/private.h"

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

// Where a call came from (trace.h); an event only points to it.
struct QelOrigin;

namespace qeltrace {

struct Value {
    enum Type { Signed, Unsigned, Bits, Pointer, String, Null, Words } type;
    uint32_t word;
    std::string text;           // String
    std::vector<uint32_t> list; // Words
    // A string read through a pointer: its first bytes only, or not at all
    // (then shown as the Pointer it is).
    enum Mark { Whole, Cut, Unreadable } mark = Whole;
};

Value signed_value(uint32_t word);
Value unsigned_value(uint32_t word);
Value bits_value(uint32_t word);
Value pointer_value(uint32_t word);
Value string_value(std::string text);
Value null_value();
Value words_value(std::vector<uint32_t> words);
Value marked(Value value, Value::Mark mark);

struct Item {
    std::string key;
    Value value;
    bool copied; // reply items: whether the word reached the caller
};

struct Event {
    const char *event;       // "kcall", "interrupt", "service", "result", "unused", "lost", "end"
    const QelOrigin *origin; // null for events of the host itself
    bool has_call;
    int32_t call;
    std::string name;
    std::vector<Item> args;
    bool has_result;
    Value result;
    bool has_reply;
    std::vector<Item> reply;
    std::string mark;          // why a block is shown raw
    std::vector<uint32_t> raw; // the raw block's words
    // A call seen at its start only (still running, or never returned), or
    // at its end only (its start shown before); or at its start only while
    // its thread went on, records lost after it: its end among them.
    enum Phase { Complete, Started, Resumed, EndLost } phase = Complete;
    bool timed = false;    // seq, ts and (complete calls) dur are set
    uint32_t seq = 0;      // the start's sequence number
    double ts = 0;         // microseconds since the trace's start
    double dur = 0;        // microseconds
    uint32_t lost = 0;     // "lost": how many records
    std::string code_name; // the team's name for the result code, if any
};

// `time`: the text form shows the timestamp and the duration. The line is
// appended to `line`, or returned.
void add_text_line(std::string &line, const Event &event, bool time);
std::string render_text(const Event &event, bool time = false);
void add_json_line(std::string &line, const Event &event);
std::string render_json(const Event &event);
// A value alone, as the text form and as JSON show it.
std::string text_value(const Value &value);
std::string json_value(const Value &value);
// A call as its owner's reports show it: "name(key=value, ...)", an
// argument followed by " [NOTE]" where `notes` has one; a block shown raw
// by its name, mark and words.
std::string call_text(const Event &event, const std::vector<std::string> &notes = {});
// The call's arguments as a JSON object.
std::string args_json(const Event &event);
// An event of the trace's owner's (a check's finding, a fault, a leak): in
// text "[MODULE THREAD] EVENT: TEXT", without the origin when null; in JSON
// {"event":EVENT,"thread":..,"module":..,KEY:VALUE...}, each member's
// value already JSON.
using Members = std::vector<std::pair<std::string, std::string>>;
std::string render_owner(const QelOrigin *origin, const std::string &event, const std::string &text,
                         const Members &members, bool json);
// The JSON trace's first line, its metadata: the event "trace", `process`
// (the trace's writer, or the records file decoded) as its name, and the
// kit's version.
std::string json_opening(const std::string &process);
// A string as the text form shows it and a script reads it: quoted, with
// \" \\ and every byte outside printable ASCII as \xNN.
std::string text_string(const std::string &text);
// A string in JSON, quoted, each byte the character of its value.
std::string json_string(const std::string &text);
// A text as a message shows it, unquoted: each byte outside printable
// ASCII, and each byte that `also` holds, as \xNN; the rest as it is.
std::string message_text(const std::string &text, const char *also = "");

} // namespace qeltrace

#endif
