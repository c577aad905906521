#include "standin/host/script.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>

#include "standin/host/trace_names.h"
#include "trace/catalog.h"

namespace qelhost {

namespace {

// Thrown by value and caught by type; it has no std::exception base, so a handler for that would
// miss it. The message carries no place: read_script puts file and line before it.
struct Fault {
    std::string message;
};

bool is_space(char c)
{
    // '\n' is absent because read_script has already cut the lines there; '\r' is present so that
    // lines ending in "\r\n" leave no stray byte in their last token.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A token as a message shows it: bytes outside printable ASCII escaped,
// and cut short when long.
std::string shown(const std::string &token)
{
    // The cut comes before the escaping, so it counts raw bytes: a 41-byte token shows its first
    // 40 and "...", and escapes may make the message longer than that.
    return "'" + escaped(token.substr(0, 40)) + (token.size() > 40 ? "...'" : "'");
}

// The line's tokens: white space separates them but within "..." and
// {...}; `#` outside those starts a comment. `content` is the line without
// its comment and outer white space.
std::vector<std::string> tokens_of(const std::string &line, std::string &content)
{
    std::vector<std::string> tokens;
    std::string token;
    char closing = 0; // the quote or brace being read
    // One past the last byte that belongs to a token, so that `content` stops before trailing
    // white space and any comment.
    size_t end = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\0')
            throw Fault{"a NUL byte in " + shown(token + line.substr(i, 8))};
        // Within quotes a backslash takes the next byte along, so that \" does not close the
        // string. Both bytes are kept as written, since text_of decodes them later. `end` can
        // wait, as the closing quote that must follow sets it.
        if (closing == '"' && c == '\\' && i + 1 < line.size()) {
            token += c;
            token += line[++i];
            continue;
        }
        // Everything up to the closing byte is content, so a quote or a second { inside braces
        // opens nothing. The token goes on after the closing byte: {1}x stays one token, and
        // pattern_of refuses it.
        if (closing) {
            token += c;
            closing = c == closing ? 0 : closing;
            end = i + 1;
            continue;
        }
        if (c == '#')
            break;
        if (is_space(c)) {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
            continue;
        }
        if (c == '"' || c == '{')
            closing = c == '"' ? '"' : '}';
        token += c;
        end = i + 1;
    }
    // Strings and word lists cannot run over a line's end, as each line is split on its own.
    if (closing)
        throw Fault{std::string("no closing ") + closing + " in " + shown(token)};
    if (!token.empty())
        tokens.push_back(token);
    const size_t first = line.find_first_not_of(" \t\r\v\f");
    // For "  expect a # b" first is 2 and end is 10, giving "expect a". On a blank or comment-only
    // line end is still 0, so the test fails and content is empty.
    content = first < end ? line.substr(first, end - first) : "";
    return tokens;
}

bool is_digits(const std::string &text, size_t from, const char *digits)
{
    // At least one byte must follow `from`, which is how number refuses "" and a bare "-".
    return from < text.size() && text.find_first_not_of(digits, from) == std::string::npos;
}

// A 32-bit word: decimal from -2147483648 to 4294967295, or 0x and 1 to
// 8 significant hex digits.
uint32_t number(const std::string &text)
{
    // A bare "0x" is too short to count as hex and then fails as decimal at its x. A minus sign
    // goes with decimal alone, so "-0x1" fails in the same way.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const bool negative = !hex && !text.empty() && text[0] == '-';
    const size_t digits = hex ? 2 : negative ? 1 : 0;
    if (!is_digits(text, digits, hex ? "0123456789abcdefABCDEF" : "0123456789"))
        throw Fault{"malformed number " + shown(text)};
    // Leading zeros are dropped so that the length test counts significant digits: 0x0000000001 is
    // accepted as 1. The length test in turn keeps strtoull from overflowing, since ten decimal
    // digits fit in 64 bits.
    const size_t significant = text.find_first_not_of('0', digits);
    const std::string value = significant == std::string::npos ? "0" : text.substr(significant);
    if (value.size() > (hex ? 8u : 10u))
        throw Fault{"number out of range " + shown(text)};
    const unsigned long long magnitude = strtoull(value.c_str(), nullptr, hex ? 16 : 10);
    if (magnitude > (negative ? 0x80000000ull : 0xFFFFFFFFull))
        throw Fault{"number out of range " + shown(text)};
    // Negative numbers become their two's complement word: -1 gives 0xFFFFFFFF, and -2147483648
    // gives 0x80000000.
    return static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
}

// A result code: a number, or the team's name for it.
int32_t code_of(const std::string &text)
{
    int32_t code = 0;
    // Names are tried before numbers. The cast back to signed makes -1 and 0xffffffff the same
    // code.
    return qeltrace_find_code(text.c_str(), &code) == 0 ? code : static_cast<int32_t>(number(text));
}

const QelCall &call_numbered(const std::string &text)
{
    const uint32_t word = number(text);
    const QelCall *found = qel_catalog_find(static_cast<int32_t>(word));
    if (found == nullptr)
        throw Fault{"no call has number " + text};
    return *found;
}

// A kernel call by number, the catalog's name (kcall_7) or the team's.
const QelCall &call_named(const std::string &text)
{
    // "kcall_7" is looked up as 7, while "kcall_x" falls through to the lookup by name.
    if (text.compare(0, 6, "kcall_") == 0 && is_digits(text, 6, "0123456789"))
        return call_numbered(text.substr(6));
    // Empty text reads as a NUL byte here, which std::string permits, and so goes on to the lookup
    // by name.
    if (text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))
        return call_numbered(text);
    const QelCall *found = qeltrace_find_call(text.c_str());
    if (found == nullptr)
        throw Fault{"no kernel call or stand-in entry named " + shown(text) +
                    did_you_mean_call(text, true)};
    return *found;
}

// The bytes of a "..." string: \" \\ and \xNN stand for one byte each.
std::string text_of(const std::string &quoted)
{
    std::string text;
    // Runs between the outer quotes. In "a"b the second quote is met before the last byte, which
    // shows that text follows the string.
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] == '"') {
            throw Fault{"text after the closing quote in " + shown(quoted)};
        } else if (quoted[i] != '\\') {
            text += quoted[i];
        } else if (quoted[i + 1] == 'x' && i + 3 < quoted.size() - 1 &&
                   is_digits(quoted.substr(i + 2, 2), 0, "0123456789abcdefABCDEF")) {
            // The test above has made sure that both digits lie before the closing quote: "\x41"
            // gives the byte 0x41, while "\x4" ends up as an unknown escape. Adding 3 leaves i on
            // the second digit, and the loop steps past it.
            text += static_cast<char>(strtoul(quoted.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else if (quoted[i + 1] == '"' || quoted[i + 1] == '\\') {
            text += quoted[++i];
        } else {
            throw Fault{"unknown escape in " + shown(quoted) + " (\\\" \\\\ and \\xNN are known)"};
        }
    }
    return text;
}

// The first byte picks the form, and whatever is not *, null, a string or a word list must be a
// number. `text` must not be empty; named and the word loop below both see to that. For * the
// Pattern is returned just as it was made.
Pattern pattern_of(const std::string &text)
{
    Pattern value;
    if (text == "*")
        return value;
    if (text == "null") {
        value.kind = Pattern::Null;
    } else if (text[0] == '"') {
        value.kind = Pattern::Text;
        value.text = text_of(text);
    } else if (text[0] == '{') {
        if (text.back() != '}')
            throw Fault{"text after the closing } in " + shown(text)};
        value.kind = Pattern::Words;
        std::string item;
        // The added comma ends the last word inside the loop: {1, 2} is read as "1, 2," and gives
        // 1 and 2. For the same reason {} and {1,} are refused, as each leaves an empty word
        // before a comma.
        for (char c : text.substr(1, text.size() - 2) + ",") {
            if (c != ',') {
                if (!is_space(c))
                    item += c;
                continue;
            }
            if (item.empty())
                throw Fault{"an empty word in " + shown(text)};
            // Read flat: words do not nest.
            if (item[0] == '{' || item[0] == '"' || item == "null")
                throw Fault{"words in " + shown(text) + " are numbers or *"};
            // The recursion goes one level deep and yields a number or *, the other forms having
            // been refused just above.
            value.words.push_back(pattern_of(item));
            item.clear();
        }
    } else {
        value.kind = Pattern::Word;
        value.word = number(text);
    }
    return value;
}

NamedPattern named(const std::string &token)
{
    // The first = splits the token, so a value may hold others: name="a=b" gives name and "a=b".
    const size_t equals = token.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == token.size())
        throw Fault{"expected NAME=VALUE, found " + shown(token)};
    return {token.substr(0, equals), pattern_of(token.substr(equals + 1))};
}

std::string field_room(const QelField &field)
{
    return std::to_string(field.size) + "-byte";
}

// Whether `value` can be what a field of that kind and size holds.
void check_fits(const std::string &name, const Pattern &value, const QelField &field)
{
    const bool name_field = field.kind == QEL_KIND_NAME;
    switch (value.kind) {
    case Pattern::Any:
        return;
    case Pattern::Text:
    case Pattern::Null:
        if (!name_field)
            throw Fault{name + " is a " + field_room(field) + " word, not a name"};
        // A null pattern passes this test too, its text being empty.
        if (value.text.size() > 8)
            throw Fault{name + " holds at most 8 bytes of a name, not " +
                        std::to_string(value.text.size())};
        return;
    case Pattern::Word:
        if (field.size != 4)
            throw Fault{name + " is " + std::to_string(field.size / 4) + " words: write {...}"};
        return;
    case Pattern::Words:
        // Each word fills 4 bytes, so {1,2} fits an 8-byte field and {5} a 4-byte one, where a
        // plain 5 would do as well.
        if (name_field || value.words.size() * 4 != field.size)
            throw Fault{name + " is a " + field_room(field) + " field, not " +
                        std::to_string(value.words.size()) + " words"};
        return;
    }
}

std::string place_of(const QelCall &call)
{
    return "the reply part of " + std::string(call.name) + " (bytes 12 to " +
           std::to_string(call.reply_size - 1) + ")";
}

void check_words_fit(const QelCall &call, const Reply &reply)
{
    switch (
        qel_answer_fit(call.reply_size, reply.offset, static_cast<uint32_t>(reply.words.size()))) {
    case QEL_ANSWER_FITS:
        return;
    case QEL_ANSWER_UNALIGNED:
        throw Fault{"offset " + std::to_string(reply.offset) + " is not a multiple of 4"};
    case QEL_ANSWER_NO_ROOM:
        throw Fault{std::string(call.name) + " has no reply part to write words into"};
    default: {
        // Counted in 64 bits so that a large offset does not wrap. Offset 16 with 3 words gives
        // end 28, shown as bytes 16 to 27.
        const uint64_t end = uint64_t{reply.offset} + 4 * uint64_t{reply.words.size()};
        throw Fault{"words at bytes " + std::to_string(reply.offset) + " to " +
                    std::to_string(end - 1) + " do not fit " + place_of(call)};
    }
    }
}

// The reply words after a kernel call's code, from `first` on: @OFFSET and
// words, or reply fields by name, which become the whole reply part.
Reply reply_of(const QelCall &call, int32_t code, const std::vector<std::string> &tokens,
               size_t first)
{
    Reply reply;
    reply.code = code;
    // With nothing after the code, the reply carries the code and no words of its own.
    if (first == tokens.size())
        return reply;
    if (tokens[first][0] == '@') {
        if (tokens[first] == "@")
            throw Fault{"no offset after @ (write it right after the @, as @12)"};
        reply.offset = number(tokens[first].substr(1));
        for (size_t i = first + 1; i < tokens.size(); ++i)
            reply.words.push_back(number(tokens[i]));
        if (reply.words.empty())
            throw Fault{"no words after @" + std::to_string(reply.offset)};
        check_words_fit(call, reply);
        return reply;
    }
    if (tokens[first].find('=') == std::string::npos)
        throw Fault{"expected @OFFSET or REPLY=VALUE after the code, found " +
                    shown(tokens[first])};
    // Starts with the whole reply part as zeros, so fields left unnamed are answered with 0. A
    // reply_size of 20 gives (20 - 12) / 4 = 2 words; the comparison keeps a size below 12 from
    // wrapping round.
    reply.words.assign((call.reply_size > 12 ? call.reply_size - 12 : 0) / 4, 0);
    std::vector<std::string> seen;
    for (size_t i = first; i < tokens.size(); ++i) {
        NamedPattern item = named(tokens[i]);
        // Mapped to its catalog key before the lookup and the duplicate test, so that two names
        // with the same key count as one field given twice.
        item.name = catalog_key(call.number, item.name);
        const QelField *field = qel_field_named(&call, item.name.c_str(), 1);
        if (field == nullptr)
            throw Fault{std::string(call.name) + " has no reply named " + shown(item.name)};
        for (const std::string &name : seen)
            if (name == item.name)
                throw Fault{item.name + " given twice"};
        seen.push_back(item.name);
        if (item.value.kind != Pattern::Word && item.value.kind != Pattern::Words)
            throw Fault{"a reply is written as a number or {words}, not " +
                        shown(tokens[i].substr(item.name.size() + 1))};
        check_fits(item.name, item.value, *field);
        const std::vector<Pattern> words =
            item.value.kind == Pattern::Word ? std::vector<Pattern>{item.value} : item.value.words;
        for (size_t w = 0; w < words.size(); ++w) {
            if (words[w].kind == Pattern::Any)
                throw Fault{"a reply word is a number, not *"};
            // check_fits has matched the number of words to the field's size, so the writes stay
            // within the field: two words for a field at byte 16 go to indexes 1 and 2.
            reply.words[(field->offset - 12) / 4 + w] = words[w].word;
        }
    }
    return reply;
}

CallName call_of(const std::string &text)
{
    QelEntryInfo entry;
    if (find_entry(text, entry))
        return {text, -1};
    const QelCall &call = call_named(text);
    return {call_name(call.number), call.number};
}

void check_argument(const CallName &call, const NamedPattern &arg)
{
    if (call.number >= 0) {
        const QelCall &row = *qel_catalog_find(call.number);
        // The last argument, 0, looks among the call's arguments, where reply_of passes 1 to look
        // among its replies.
        const QelField *field = qel_field_named(&row, arg.name.c_str(), 0);
        if (field == nullptr) {
            std::vector<std::string> names;
            for (uint32_t i = 0; i < row.field_count; ++i)
                if (row.fields[i].name[0] != '\0')
                    names.push_back(row.fields[i].name);
            throw Fault{std::string(row.signature) + " has no argument named " + shown(arg.name) +
                        did_you_mean(arg.name, names)};
        }
        check_fits(arg.name, arg.value, *field);
        return;
    }
    QelEntryInfo entry = {};
    // The result needs no test, since a negative number means call_of has already found this entry
    // by the same name.
    find_entry(call.name, entry);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < entry.count; ++i) {
        names.push_back(entry.params[i].name);
        if (arg.name != entry.params[i].name)
            continue;
        const bool text = entry.params[i].kind == QEL_VALUE_STRING;
        // A string parameter also takes "..." and null; the others take a number or *. The >=
        // relies on the order in which Pattern lists its kinds, so reordering them would change
        // what is refused here.
        if (arg.value.kind == Pattern::Words || (!text && arg.value.kind >= Pattern::Text))
            throw Fault{arg.name + " of " + call.name + " is a word"};
        return;
    }
    throw Fault{call.name + " has no argument named " + shown(arg.name) +
                did_you_mean(arg.name, names)};
}

Expectation read_expect(const std::vector<std::string> &tokens, const Line &line)
{
    if (tokens.size() < 2)
        throw Fault{"expect needs a call, -> and a code"};
    Expectation expect = {line, call_of(tokens[1]), {}, false, {}, 1};
    std::vector<std::string> rest(tokens.begin() + 2, tokens.end());
    // The closing "times N" is taken off before the arrow is sought, so that reply_of does not see
    // it as part of the reply. A negative count such as -1 becomes 4294967295 and fails the upper
    // bound.
    if (rest.size() >= 2 && rest[rest.size() - 2] == "times") {
        const uint32_t times = number(rest.back());
        if (times < 1 || times > 1000000)
            throw Fault{"times is from 1 to 1000000, not " + rest.back()};
        expect.times = static_cast<int>(times);
        rest.resize(rest.size() - 2);
    }
    size_t arrow = 0;
    // Compares whole tokens, so an arrow within a quoted argument, as in name="a -> b", is not
    // taken for the separator.
    while (arrow < rest.size() && rest[arrow] != "->")
        ++arrow;
    if (arrow == rest.size())
        throw Fault{"expect needs -> and the code the call is answered with"};
    for (size_t i = 0; i < arrow; ++i) {
        NamedPattern arg = named(rest[i]);
        if (expect.call.number >= 0)
            arg.name = catalog_key(expect.call.number, arg.name);
        // Compares names after catalog_key, as reply_of does for reply fields, and before the new
        // argument is added to the list.
        for (const NamedPattern &before : expect.args)
            if (before.name == arg.name)
                throw Fault{arg.name + " given twice"};
        check_argument(expect.call, arg);
        expect.args.push_back(arg);
    }
    if (arrow + 1 == rest.size())
        throw Fault{"no code after ->"};
    const std::string &code = rest[arrow + 1];
    if (expect.call.number < 0) {
        if (arrow + 2 < rest.size())
            throw Fault{expect.call.name + " gives a result only, after ->"};
        expect.ownResult = code == "*";
        expect.reply.code = expect.ownResult ? 0 : code_of(code);
        return expect;
    }
    expect.reply = reply_of(*qel_catalog_find(expect.call.number), code_of(code), rest, arrow + 2);
    return expect;
}

struct Reader {
    Script &script;
    std::map<std::string, int> moduleLines; // where each part begins, by folded name

    // Needs at least one part, which read_script adds before the first line is read. The reference
    // does not outlast read_module, whose push_back may move the parts.
    Part &part() { return script.parts.back(); }

    void read(const std::vector<std::string> &tokens, const Line &line)
    {
        // There is a first token because read_script skips lines that have none.
        const std::string &keyword = tokens[0];
        if (keyword == "expect")
            part().expectations.push_back(read_expect(tokens, line));
        else if (keyword == "answer")
            read_answer(tokens, line);
        else if (keyword == "return")
            read_return(tokens, line);
        else if (keyword == "module")
            read_module(tokens, line);
        else
            throw Fault{"unknown keyword " + shown(keyword) +
                        did_you_mean(keyword, {"expect", "answer", "return", "module"})};
    }

    void read_answer(const std::vector<std::string> &tokens, const Line &line)
    {
        if (tokens.size() < 3)
            throw Fault{"answer needs a call number (or *) and a code"};
        if (tokens[1] == "*") {
            if (tokens.size() > 3)
                throw Fault{"answer * takes a code only"};
            // One default is allowed per part, so a later module may give its own. Answers by
            // call, added below, are kept in script order with no test for repeats.
            if (part().has_default)
                throw Fault{"answer * given twice (first on line " +
                            std::to_string(part().default_line.number) + ")"};
            part().has_default = true;
            part().default_line = line;
            part().default_code = code_of(tokens[2]);
            return;
        }
        const QelCall &call = call_named(tokens[1]);
        part().answers.push_back(
            {line, call.number, reply_of(call, code_of(tokens[2]), tokens, 3)});
    }

    void read_return(const std::vector<std::string> &tokens, const Line &line)
    {
        if (tokens.size() != 3)
            throw Fault{"return needs an entry name and a value"};
        QelEntryInfo entry;
        // The lookup serves to refuse unknown names; what it writes to `entry` is not used.
        if (!find_entry(tokens[1], entry))
            throw Fault{"no stand-in entry named " + shown(tokens[1]) +
                        did_you_mean_call(tokens[1], false)};
        part().returns.push_back({line, tokens[1], code_of(tokens[2])});
    }

    void read_module(const std::vector<std::string> &tokens, const Line &line)
    {
        if (tokens.size() != 2)
            throw Fault{"module needs the module's file name, as NAME.dll"};
        const std::string &name = tokens[1];
        if (name.find_first_of("\\/:") != std::string::npos)
            throw Fault{"module names a file, without its folder: " + shown(name)};
        // emplace leaves an entry that is already there untouched, so on a repeat the message can
        // name the first line. The key is folded: A.dll and a.DLL count as the same module.
        const auto first = moduleLines.emplace(module_key(name), line.number);
        if (!first.second)
            throw Fault{"module " + name + " given twice (first on line " +
                        std::to_string(first.first->second) + ")"};
        // From here on part() is the new part, and the lines that follow go into it until the next
        // module line.
        script.parts.push_back({});
        part().module = name;
    }
};

} // namespace

bool read_script(const std::string &file, const std::string &text, Script &script,
                 std::string &error)
{
    // Whatever the caller's Script held is dropped first. After a fault it keeps the parts read up
    // to the bad line, so the result is complete only when true is returned.
    script = {};
    script.file = file;
    // The part with no module name, for lines before the first module line; it is there even when
    // it stays empty.
    script.parts.push_back({});
    Reader reader = {script, {}};
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        // A last line without '\n' is read up to the end of the text, while a final '\n' adds no
        // further line. Blank and comment lines are counted too, so that messages give the line's
        // place in the file.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        const std::string raw = text.substr(start, end - start);
        start = end + 1;
        try {
            Line line = {number, {}};
            const std::vector<std::string> tokens = tokens_of(raw, line.text);
            if (!tokens.empty())
                reader.read(tokens, line);
        } catch (const Fault &fault) {
            error = file + ":" + std::to_string(number) + ": error: " + fault.message;
            return false;
        }
    }
    return true;
}

std::string module_key(const std::string &name)
{
    std::string key = name;
    // Folds ASCII letters alone, whatever the locale; other bytes stay as they are and must match
    // exactly.
    for (char &c : key)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return key;
}

bool read_call_number(const std::string &text, int32_t &call, std::string &error)
{
    try {
        // A fault is thrown before the assignment, so `call` keeps its old value on failure, and
        // `error` is left alone on success.
        call = call_named(text).number;
        return true;
    } catch (const Fault &fault) {
        error = fault.message;
        return false;
    }
}

bool read_code(const std::string &text, int32_t &code, std::string &error)
{
    try {
        // As in read_call_number, `code` is left unchanged when the text is neither a known name
        // nor a number in range.
        code = code_of(text);
        return true;
    } catch (const Fault &fault) {
        error = fault.message;
        return false;
    }
}

} // namespace qelhost
