// Reading the trace's JSON lines back: a strict parser of the JSON the
// trace writes (integers only), and a comparison with an expected value.
#ifndef TESTS_SUPPORT_JSON_H
#define TESTS_SUPPORT_JSON_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace qeltest {

struct Json {
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    bool boolean = false;
    int64_t number = 0;
    std::string text;
    std::vector<Json> items;                           // Array
    std::vector<std::pair<std::string, Json>> members; // Object, in the order written

    // The member of that name, or null.
    const Json *get(const std::string &key) const;
    std::vector<std::string> keys() const;
};

// One JSON value filling all of `text`; false with a reason in `error`.
bool parse_json(const std::string &text, Json &value, std::string &error);

// The line as JSON; a test failure naming the line, and null, when it is not.
Json parsed(const std::string &line);

// A trace event without the members that say where it came from, `thread`
// and `module`: what two traces of the same run have alike.
Json without_origin(Json event);

// Whether `actual` is `expected`, objects compared by their members
// whatever their order, and the expected string "*" standing for any string.
// `why` says where they differ.
bool json_matches(const Json &expected, const Json &actual, std::string &why);

// The value as one line of JSON, members in their order and strings escaped
// as the trace escapes them.
std::string json_text(const Json &value);

} // namespace qeltest

#endif
