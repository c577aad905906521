// The trace's JSON lines in tests: each parsed or a failure, and compared
// with an expected value.
#ifndef TESTS_SUPPORT_JSON_H
#define TESTS_SUPPORT_JSON_H

#include <string>

#include "trace/json.h"

namespace qeltest {

using qeltrace::Json;
using qeltrace::parse_json;

// The line as JSON; a test failure naming the line, and null, when it is not.
Json parsed(const std::string &line);

// A trace event without the members that say where it came from, `thread`
// and `module`, and when, `seq`, `ts` and `dur`: what two traces of the same
// run have alike.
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
