#include "standin/host/script.h"

#include <stdio.h>
#include <stdlib.h>

#include "standin/recorder/recorder.h"
#include "trace/catalog.h"
#include "trace/trace.h"

namespace qelhost {

namespace {

struct Fault {
    std::string message;
};

std::vector<std::string> tokens_of(const std::string &line)
{
    std::vector<std::string> tokens;
    std::string token;
    for (char c : line.substr(0, line.find('#'))) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty())
        tokens.push_back(token);
    return tokens;
}

// A token as a message shows it: bytes outside printable ASCII escaped,
// and cut short when long.
std::string shown(const std::string &token)
{
    std::string out;
    for (unsigned char c : token.substr(0, 40)) {
        if (c < 0x20 || c >= 0x7f) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return "'" + out + (token.size() > 40 ? "...'" : "'");
}

bool is_digits(const std::string &text, size_t from, const char *digits)
{
    return from < text.size() && text.find_first_not_of(digits, from) == std::string::npos;
}

// A 32-bit word: decimal from -2147483648 to 4294967295, or 0x and 1 to
// 8 significant hex digits.
uint32_t number(const std::string &text)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const bool negative = !hex && !text.empty() && text[0] == '-';
    const size_t digits = hex ? 2 : negative ? 1 : 0;
    if (!is_digits(text, digits, hex ? "0123456789abcdefABCDEF" : "0123456789"))
        throw Fault{"malformed number " + shown(text)};
    const size_t significant = text.find_first_not_of('0', digits);
    const std::string value = significant == std::string::npos ? "0" : text.substr(significant);
    if (value.size() > (hex ? 8u : 10u))
        throw Fault{"number out of range " + shown(text)};
    const unsigned long long magnitude = strtoull(value.c_str(), nullptr, hex ? 16 : 10);
    if (magnitude > (negative ? 0x80000000ull : 0xFFFFFFFFull))
        throw Fault{"number out of range " + shown(text)};
    return static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
}

const QelCall &call_numbered(const std::string &text)
{
    const int32_t call = static_cast<int32_t>(number(text));
    const QelCall *found = qel_catalog_find(call);
    if (found == nullptr)
        throw Fault{"no call has number " + std::to_string(call)};
    return *found;
}

std::string place_of(const QelCall &call)
{
    return "the reply part of " + std::string(call.name) + " (bytes 12 to " +
           std::to_string(call.reply_size - 1) + ")";
}

ScriptAnswer answer_words(const QelCall &call, const std::vector<std::string> &tokens)
{
    ScriptAnswer answer = {call.number, static_cast<int32_t>(number(tokens[2])), 12, {}};
    if (tokens.size() == 3)
        return answer;
    if (tokens[3][0] != '@')
        throw Fault{"expected @OFFSET after the code, found " + shown(tokens[3])};
    answer.offset = number(tokens[3].substr(1));
    for (size_t i = 4; i < tokens.size(); ++i)
        answer.words.push_back(number(tokens[i]));
    if (answer.words.empty())
        throw Fault{"no words after @" + std::to_string(answer.offset)};
    switch (qel_answer_fit(call.reply_size, answer.offset,
                           static_cast<uint32_t>(answer.words.size()))) {
    case QEL_ANSWER_FITS:
        return answer;
    case QEL_ANSWER_UNALIGNED:
        throw Fault{"offset " + std::to_string(answer.offset) + " is not a multiple of 4"};
    case QEL_ANSWER_NO_ROOM:
        throw Fault{std::string(call.name) + " has no reply part to write words into"};
    default: {
        const uint64_t end = uint64_t{answer.offset} + 4 * uint64_t{answer.words.size()};
        throw Fault{"words at bytes " + std::to_string(answer.offset) + " to " +
                    std::to_string(end - 1) + " do not fit " + place_of(call)};
    }
    }
}

void read_answer(const std::vector<std::string> &tokens, int line, Script &script, int &defaultLine)
{
    if (tokens.size() < 3)
        throw Fault{"answer needs a call number (or *) and a code"};
    if (tokens[1] == "*") {
        if (tokens.size() > 3)
            throw Fault{"answer * takes a code only"};
        if (script.has_default)
            throw Fault{"answer * given twice (first on line " + std::to_string(defaultLine) + ")"};
        script.has_default = true;
        script.default_code = static_cast<int32_t>(number(tokens[2]));
        defaultLine = line;
        return;
    }
    script.answers.push_back(answer_words(call_numbered(tokens[1]), tokens));
}

void read_return(const std::vector<std::string> &tokens, Script &script)
{
    if (tokens.size() != 3)
        throw Fault{"return needs an entry name and a value"};
    if (qeltrace_entry_params(tokens[1].c_str()) < 0)
        throw Fault{"no stand-in entry named " + shown(tokens[1])};
    script.returns.push_back({tokens[1], static_cast<int32_t>(number(tokens[2]))});
}

} // namespace

bool read_script(const std::string &file, const std::string &text, Script &script,
                 std::string &error)
{
    int line = 0;
    int defaultLine = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++line;
        const std::vector<std::string> tokens = tokens_of(text.substr(start, end - start));
        start = end + 1;
        try {
            if (tokens.empty())
                continue;
            if (tokens[0] == "answer")
                read_answer(tokens, line, script, defaultLine);
            else if (tokens[0] == "return")
                read_return(tokens, script);
            else
                throw Fault{"unknown keyword " + shown(tokens[0])};
        } catch (const Fault &fault) {
            error = file + ":" + std::to_string(line) + ": " + fault.message;
            return false;
        }
    }
    return true;
}

bool read_call_number(const std::string &text, int32_t &call, std::string &error)
{
    try {
        call = call_numbered(text).number;
        return true;
    } catch (const Fault &fault) {
        error = fault.message;
        return false;
    }
}

void apply_script(const Script &script)
{
    for (const ScriptAnswer &answer : script.answers)
        standin_answer(answer.call, answer.code, answer.offset, answer.words.data(),
                       static_cast<uint32_t>(answer.words.size()));
    if (script.has_default)
        standin_answer_default(script.default_code);
    for (const ScriptReturn &entry : script.returns)
        standin_set_return(entry.entry.c_str(), entry.value);
}

} // namespace qelhost
