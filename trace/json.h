// Reading the trace's JSON lines back: a strict parser of the JSON the
// trace writes (integers and times with a fraction, each string's
// characters below 256 as the bytes of their values).
#ifndef TRACE_JSON_H
#define TRACE_JSON_H

// The trace's reader of its own JSON lines, which the host reads traces
// back with too (--to-script, --inject-each): QELTRACE_READS_JSON.
#if !defined(QELTRACE_OWN) && !defined(QELTRACE_READS_JSON)
#error "trace/json.h is the trace's own: build with QELTRACE_READS_JSON to read its JSON lines"
#endif

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace qeltrace {

struct Json {
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    bool boolean = false;
    int64_t number = 0; // of a number with a fraction, its integer part
    double real = 0;    // the number whole, its fraction too
    std::string text;
    std::vector<Json> items;                           // Array
    std::vector<std::pair<std::string, Json>> members; // Object, in the order written

    // The member of that name, or null.
    const Json *get(const std::string &key) const;
    std::vector<std::string> keys() const;
};

// One JSON value filling all of `text`; false with a reason in `error`.
bool parse_json(const std::string &text, Json &value, std::string &error);

} // namespace qeltrace

#endif
