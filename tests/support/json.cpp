#include "tests/support/json.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace qeltest {

namespace {

class Parser {
  public:
    explicit Parser(const std::string &input) : text(input) {}

    bool value(Json &out)
    {
        space();
        if (at >= text.size())
            return fail("value expected");
        const char c = text[at];
        if (c == '{')
            return object(out);
        if (c == '[')
            return array(out);
        if (c == '"') {
            out.type = Json::String;
            return string(out.text);
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return number(out);
        if (word("true"))
            out.type = Json::Bool, out.boolean = true;
        else if (word("false"))
            out.type = Json::Bool, out.boolean = false;
        else if (word("null"))
            out.type = Json::Null;
        else
            return fail("value expected");
        return true;
    }

    bool end()
    {
        space();
        return at == text.size() || fail("text after the value");
    }

    std::string error;

  private:
    bool fail(const std::string &why)
    {
        if (error.empty())
            error = why + " at byte " + std::to_string(at);
        return false;
    }

    void space()
    {
        while (at < text.size() && strchr(" \t\r\n", text[at]) && text[at] != '\0')
            ++at;
    }

    bool word(const char *literal)
    {
        const size_t length = strlen(literal);
        if (text.compare(at, length, literal) != 0)
            return false;
        at += length;
        return true;
    }

    bool take(char c)
    {
        space();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }

    bool number(Json &out)
    {
        const size_t start = at;
        if (text[at] == '-')
            ++at;
        const size_t digits = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == digits || (text[digits] == '0' && at - digits > 1) || at - digits > 18)
            return fail("malformed number");
        if (at < text.size() && strchr(".eE", text[at]) && text[at] != '\0')
            return fail("a number that is not an integer");
        out.type = Json::Number;
        out.number = std::stoll(text.substr(start, at - start));
        return true;
    }

    bool hex4(unsigned &code)
    {
        if (at + 4 > text.size())
            return fail("short \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[at++];
            const char *digits = "0123456789abcdef0123456789ABCDEF";
            const char *found = c ? strchr(digits, c) : nullptr;
            if (found == nullptr)
                return fail("malformed \\u escape");
            code = code * 16 + static_cast<unsigned>((found - digits) % 16);
        }
        return true;
    }

    // Characters below 256 come back as the byte of their value: the trace
    // writes each byte of a name or text that way.
    bool string(std::string &out)
    {
        ++at; // the opening quote
        while (at < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[at++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return fail("control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at >= text.size())
                break;
            const char e = text[at++];
            const char *plain = strchr("\"\\/bfnrt", e);
            if (e == 'u') {
                unsigned code = 0;
                if (!hex4(code))
                    return false;
                if (code > 0xff)
                    return fail("a character the trace never writes");
                out += static_cast<char>(code);
            } else if (e != '\0' && plain) {
                out += "\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"];
            } else {
                return fail("malformed escape");
            }
        }
        return fail("unterminated string");
    }

    bool array(Json &out)
    {
        ++at;
        out.type = Json::Array;
        if (take(']'))
            return true;
        do {
            out.items.emplace_back();
            if (!value(out.items.back()))
                return false;
        } while (take(','));
        return take(']') || fail("] expected");
    }

    bool object(Json &out)
    {
        ++at;
        out.type = Json::Object;
        if (take('}'))
            return true;
        do {
            space();
            if (at >= text.size() || text[at] != '"')
                return fail("member name expected");
            std::string key;
            if (!string(key))
                return false;
            if (!take(':'))
                return fail(": expected");
            Json member;
            if (!value(member))
                return false;
            out.members.emplace_back(key, member);
        } while (take(','));
        return take('}') || fail("} expected");
    }

    const std::string &text;
    size_t at = 0;
};

} // namespace

const Json *Json::get(const std::string &key) const
{
    for (const auto &member : members)
        if (member.first == key)
            return &member.second;
    return nullptr;
}

std::vector<std::string> Json::keys() const
{
    std::vector<std::string> names;
    for (const auto &member : members)
        names.push_back(member.first);
    return names;
}

bool parse_json(const std::string &text, Json &value, std::string &error)
{
    Parser parser(text);
    value = Json();
    const bool ok = parser.value(value) && parser.end();
    error = parser.error;
    return ok;
}

Json parsed(const std::string &line)
{
    Json value;
    std::string error;
    if (!parse_json(line, value, error)) {
        ADD_FAILURE() << "not a JSON line (" << error << "): " << line;
        return Json();
    }
    return value;
}

Json without_origin(Json event)
{
    auto &members = event.members;
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [](const std::pair<std::string, Json> &member) {
                                     return member.first == "thread" || member.first == "module";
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
        same = expected.boolean == actual.boolean && expected.number == actual.number &&
               expected.text == actual.text;
    }
    if (!same)
        why = "expected " + json_text(expected) + ", got " + json_text(actual);
    return same;
}

} // namespace qeltest
