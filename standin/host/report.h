// The host's own events in the trace: what its checks found, a fault, the
// memory left. Each is one line, as text or as a JSON object, printed by
// the trace's printer and written whole to the trace's destination.
#ifndef STANDIN_HOST_REPORT_H
#define STANDIN_HOST_REPORT_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "standin/host/trace_names.h"
#include "trace/trace.h"

namespace qelhost {

// A value as the trace shows it, in text and in JSON.
struct Shown {
    std::string text;
    std::string json;
};

// Values for the trace's printer; `text` and `words` are pointed to, not copied.
QelValue trace_word(uint32_t type /* QelValueType */, uint32_t word);
QelValue trace_string(const std::string &text);
QelValue trace_words(const std::vector<uint32_t> &words);
Shown shown(const QelValue &value);

Shown shown_pointer(uint32_t word); // 0x and eight hex digits
std::string json_string(const std::string &text);

using Members = std::vector<std::pair<std::string, std::string>>;

// An event as a line of the trace's printer: in text "[MODULE THREAD]
// EVENT: TEXT" (without the origin when null), in JSON
// {"event":EVENT,"thread":..,"module":..,MEMBERS...}, each member's value
// already JSON.
std::string owner_line(const QelOrigin *origin, const char *event, const std::string &text,
                       const Members &members, bool json);

// Where the events go; until set, nowhere.
void report_to(FILE *out, bool json);
bool reporting_json();

// One event, its line written whole where the events go, in the trace's
// order when a trace runs.
void report(const QelOrigin *origin, const char *event, const std::string &text,
            const Members &members);

} // namespace qelhost

#endif
