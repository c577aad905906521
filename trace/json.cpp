/*
 * Parses one JSON text by recursive descent into a tree of Json values. parse_json runs a Parser,
 * whose value() picks a reader by the next character, and arrays and objects call value() again
 * for what they hold. The readers share one position, `at`, which moves forward only, and the
 * first failure records its reason and byte while each level above returns false. end() must
 * follow a successful value(), to refuse text left over. Afterwards get and keys read an object's
 * members.
 */
#include "trace/json.h"

#include <string.h>

namespace qeltrace {

namespace {

class Parser {
  public:
    explicit Parser(const std::string &input) : text(input) {}

    // `out` must be a fresh Json, because strings, items and members are appended to what it
    // holds. The callers see to that: parse_json resets its value, and array and object make a new
    // one for each element.
    bool value(Json &out)
    {
        space();
        if (at >= text.size())
            return fail("value expected");
        const char c = text[at];
        if (c == '{' || c == '[') {
            // The trace nests three deep: a deeper value is no trace's, and
            // must not exhaust the reader's stack.
            if (depth == kMostDepth)
                return fail("values nested too deeply");
            // Counts the arrays and objects now open: with kMostDepth at 32, the 32nd level is
            // read and the 33rd refused. The result is kept in `ok` so that the count goes down
            // again on failure too.
            ++depth;
            const bool ok = c == '{' ? object(out) : array(out);
            --depth;
            return ok;
        }
        if (c == '"') {
            out.type = Json::String;
            return string(out.text);
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return number(out);
        // What follows the word is not looked at here: "truex" reads as true, and the x is then
        // refused by end() or by the array or object around it.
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
        // The position is where reading stopped: "[1 2]" gives "] expected at byte 3", the blank
        // having been skipped.
        if (error.empty())
            error = why + " at byte " + std::to_string(at);
        return false;
    }

    void space()
    {
        // strchr also finds the null that ends its list, so without the last test a null byte in
        // the text would pass as a blank.
        while (at < text.size() && strchr(" \t\r\n", text[at]) && text[at] != '\0')
            ++at;
    }

    bool word(const char *literal)
    {
        const size_t length = strlen(literal);
        // compare stops at the text's end, so a word cut short there differs and is not read past.
        if (text.compare(at, length, literal) != 0)
            return false;
        at += length;
        return true;
    }

    // Blanks are skipped even when the character is not there, so after a false `at` may have
    // moved, though only to the next character that counts.
    bool take(char c)
    {
        space();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }

    // A number without an exponent; of a time with a fraction ("ts":12.345)
    // its integer part in `number`, the whole in `real`.
    bool number(Json &out)
    {
        const size_t start = at;
        if (text[at] == '-')
            ++at;
        const size_t digits = at;
        skip_digits();
        // Refuses a lone minus and leading zeros ("01", but not "0"). At most 18 digits are let
        // through, so that stoll below cannot overflow 64 bits, whose largest value has 19.
        if (at == digits || (text[digits] == '0' && at - digits > 1) || at - digits > 18)
            return fail("malformed number");
        const size_t whole = at;
        // skip_digits(1) steps over the point and wants a digit after it, so "1." is refused.
        if (at < text.size() && text[at] == '.' && !skip_digits(1))
            return fail("malformed fraction");
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E'))
            return fail("a number with an exponent");
        out.type = Json::Number;
        // "12.345" gives number 12 and real 12.345; "-0.5" gives number 0, its sign kept only in
        // real.
        out.number = std::stoll(text.substr(start, whole - start));
        out.real = std::stod(text.substr(start, at - start));
        return true;
    }

    // Skips the digits from `from` bytes on; whether there were any.
    bool skip_digits(size_t from = 0)
    {
        at += from;
        const size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at > first;
    }

    bool hex4(unsigned &code)
    {
        if (at + 4 > text.size())
            return fail("short \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[at++];
            const char *digits = "0123456789abcdef0123456789ABCDEF";
            // A null byte is kept from strchr, which would find it at the list's end and take it
            // for a digit.
            const char *found = c ? strchr(digits, c) : nullptr;
            if (found == nullptr)
                return fail("malformed \\u escape");
            // The list holds the digits twice, 16 apart, so the remainder gives the value for both
            // cases: 'B' is found at 27, and 27 % 16 is 11.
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
            // Unsigned, so that bytes from 0x80 up are not negative and taken for control
            // characters below; they are copied as they are.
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
                // The two lists run in step: 'n' is at place 5 of the escapes, and a newline at
                // place 5 of the characters.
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
        // A comma must be followed by a value, so "[1,]" fails in value() with "value expected".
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
            // A repeated name is not refused: both members are kept, in order, and get returns the
            // first.
            out.members.emplace_back(key, member);
        } while (take(','));
        return take('}') || fail("} expected");
    }

    static const int kMostDepth = 32;

    // A reference, so the input must outlive the parser and stay unchanged while it runs.
    const std::string &text;
    size_t at = 0;
    int depth = 0;
};

} // namespace

// The pointer leads into `members`: it holds only while this Json lives and its members are not
// changed.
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

// On failure `value` may hold the part read so far, so the result must be tested before it is
// used; on success `error` is empty.
bool parse_json(const std::string &text, Json &value, std::string &error)
{
    Parser parser(text);
    value = Json();
    const bool ok = parser.value(value) && parser.end();
    error = parser.error;
    return ok;
}

} // namespace qeltrace
