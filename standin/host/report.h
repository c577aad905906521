// The host's own events in the trace: what its checks found, a fault, the
// memory left. Each is one line, as text or as a JSON object, written
// whole to the trace's destination.
#ifndef STANDIN_HOST_REPORT_H
#define STANDIN_HOST_REPORT_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "trace/trace.h"

namespace qelhost {

// A value as each rendering shows it.
struct Shown {
    std::string text;
    std::string json;
};

Shown shown_word(uint32_t word);    // decimal, small negative values with their sign
Shown shown_signed(uint32_t word);  // decimal with its sign
Shown shown_pointer(uint32_t word); // 0x and eight hex digits
Shown shown_string(const std::string &text);
Shown shown_null();
Shown shown_words(const std::vector<uint32_t> &words);

struct ShownItem {
    ShownItem(std::string name, Shown shown) : key(std::move(name)), value(std::move(shown)) {}
    std::string key;
    Shown value;
    bool marked = false; // text: followed by " [NOTE]"
    std::string note;
};

// "name(key=value, ...)" and {"key":value,...}.
std::string text_call(const std::string &name, const std::vector<ShownItem> &items);
std::string json_object(const std::vector<ShownItem> &items);
std::string json_string(const std::string &text);
// The text with bytes outside printable ASCII as \xNN, the rest as it is.
std::string escaped(const std::string &text);

// Where the events go; until set, nowhere.
void report_to(FILE *out, bool json);
bool reporting_json();

// One event: in text "[MODULE THREAD] EVENT: TEXT" (without the origin
// when null), in JSON {"event":EVENT,"thread":..,"module":..,MEMBERS...},
// each member's value already JSON.
void report(const QelOrigin *origin, const char *event, const std::string &text,
            const std::vector<std::pair<std::string, std::string>> &members);

} // namespace qelhost

#endif
