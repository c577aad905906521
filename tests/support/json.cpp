/*
 * Turns trace lines into Json values, drops the members that vary between runs, and compares the
 * rest with what a test expects. The comparison walks both values together and stops at the first
 * difference, which it words with json_text(). On a match `why` is left as it was.
 */
#include "tests/support/json.h"

#include <stdio.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace qeltest {

Json parsed(const std::string &line)
{
    Json value;
    std::string error;
    if (!parse_json(line, value, error)) {
        // ADD_FAILURE does not stop the test, so the caller goes on with the null value.
        ADD_FAILURE() << "not a JSON line (" << error << "): " << line;
        return Json();
    }
    return value;
}

Json without_origin(Json event)
{
    // Only the top level is filtered: a `ts` inside a nested object stays. The remaining members
    // keep their order.
    auto &members = event.members;
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [](const std::pair<std::string, Json> &member) {
                                     return member.first == "thread" || member.first == "module" ||
                                            member.first == "seq" || member.first == "ts" ||
                                            member.first == "dur";
                                 }),
                  members.end());
    return event;
}

std::string json_text(const Json &value)
{
    switch (value.type) {
    case Json::Null:
        return "null";
    case Json::Bool:
        return value.boolean ? "true" : "false";
    case Json::Number:
        return std::to_string(value.number);
    case Json::String: {
        // Escaped as the trace writes a string: each byte outside printable
        // ASCII as the character of its value.
        std::string out = "\"";
        for (unsigned char c : value.text) {
            char escaped[8];
            if (c == '"' || c == '\\')
                out += std::string("\\") + static_cast<char>(c);
            else if (c < 0x20 || c >= 0x7f)
                out += (snprintf(escaped, sizeof escaped, "\\u%04x", c), escaped);
            else
                out += static_cast<char>(c);
        }
        return out + "\"";
    }
    case Json::Array: {
        std::string out = "[";
        for (size_t i = 0; i < value.items.size(); ++i)
            out += (i ? "," : "") + json_text(value.items[i]);
        return out + "]";
    }
    case Json::Object: {
        std::string out = "{";
        for (size_t i = 0; i < value.members.size(); ++i)
            out += (i ? ",\"" : "\"") + value.members[i].first +
                   "\":" + json_text(value.members[i].second);
        return out + "}";
    }
    }
    return "";
}

bool json_matches(const Json &expected, const Json &actual, std::string &why)
{
    if (expected.type == Json::String && expected.text == "*" && actual.type == Json::String)
        return true;
    bool same = expected.type == actual.type;
    if (same && expected.type == Json::Array) {
        same = expected.items.size() == actual.items.size();
        for (size_t i = 0; same && i < expected.items.size(); ++i)
            same = json_matches(expected.items[i], actual.items[i], why);
    } else if (same && expected.type == Json::Object) {
        // Equal counts plus a match for each expected member leave no room for extra ones, as long
        // as names are unique.
        same = expected.members.size() == actual.members.size();
        for (const auto &member : expected.members) {
            const Json *other = actual.get(member.first);
            if (!same)
                break;
            if (other == nullptr)
                same = false;
            else if (!json_matches(member.second, *other, why))
                return false;
        }
    } else if (same) {
        // Scalars compare all three fields, so those the type does not use must agree as well.
        same = expected.boolean == actual.boolean && expected.number == actual.number &&
               expected.text == actual.text;
    }
    // An array is reported whole, while an object passes on its member's text: {"a":[1,2]} against
    // {"a":[1,3]} gives "expected [1,2], got [1,3]".
    if (!same)
        why = "expected " + json_text(expected) + ", got " + json_text(actual);
    return same;
}

} // namespace qeltest
