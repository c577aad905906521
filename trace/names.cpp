/*
 * Reads a file of a team's own names for calls, their arguments and result codes, and translates
 * between those and the catalog's. qeltrace_read_names loads the file and read_names checks it
 * line by line into a separate Names; use_names puts that in force only when the whole file is
 * good. The lookups and name_event then work from the shared g_names. It has no lock, so names
 * must not be replaced while another thread may be reading them.
 */
#include "trace/names.h"

#include <windows.h>

#include <stdio.h>

#include <sstream>
#include <vector>

#include "trace/entries.h"
#include "trace/system_error.h"
#include "trace/trace.h"

namespace qeltrace {

namespace {

Names g_names;

// Thrown by read_code and read_call with the reason alone; read_names catches it and adds the path
// and line.
struct Fault {
    std::string message;
};

// A word of the file as a message shows it: quoted, escaped, cut when long.
std::string shown(const std::string &word)
{
    // Cut before it is quoted, so that the cut cannot split an escape or lose the closing quote.
    return text_string(word.substr(0, 40)) + (word.size() > 40 ? "..." : "");
}

// A decimal number from `low` to `high`, with a sign only when negative.
bool read_decimal(const std::string &word, int64_t low, int64_t high, int64_t &value)
{
    // An empty word reads as a null here and is refused below, as is a lone "-"; "+5" fails too,
    // the plus being no digit.
    const size_t at = word[0] == '-' ? 1 : 0;
    if (word.size() == at || word.find_first_not_of("0123456789", at) != std::string::npos)
        return false;
    uint64_t magnitude = 0;
    for (size_t i = at; i < word.size(); ++i) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(word[i] - '0');
        // Tested after each digit, so that the number cannot wrap round however long the word is.
        // The bound lies above 2147483648, which the lowest code needs.
        if (magnitude > (uint64_t{1} << 32))
            return false;
    }
    // `value` is set even when it is out of range, so it counts only if the result is true.
    value = at ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return value >= low && value <= high;
}

// A first digit is refused so that a name cannot be taken for a call number, which find_call tries
// first.
bool is_name(const std::string &word)
{
    if (word.empty() || word.size() > 64 || (word[0] >= '0' && word[0] <= '9'))
        return false;
    return word.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.") ==
           std::string::npos;
}

bool has_param(const QelCall &call, const std::string &param)
{
    for (uint32_t i = 0; i < call.param_count; ++i)
        if (param == call.params[i])
            return true;
    return false;
}

// The argument's name up to its first index or member: "r1" of "r1[0]".
std::string base_of(const std::string &key)
{
    return key.substr(0, key.find_first_of("[."));
}

// `key` with the team's name for its argument: "r1" or "r1[0]" as "message".
std::string renamed(const CallNames &names, const std::string &key)
{
    const std::string base = base_of(key);
    const auto found = names.args.find(base);
    // With r1 named message, "r1[0]" splits into "r1" and "[0]" and becomes "message[0]". A key
    // whose argument has no name is returned as it is.
    return found == names.args.end() ? key : found->second + key.substr(base.size());
}

// Words that taken_by keeps from being given to a call, as they stand for whole classes.
bool is_class(const std::string &word)
{
    return word == "kcall" || word == "interrupt" || word == "service";
}

// The call or entry that `name` already stands for, other than call
// `number` itself ("" when none): names are read wherever a call is, so
// one name may stand for one call only.
std::string taken_by(const Names &names, const std::string &name, int32_t number)
{
    if (is_class(name))
        return "a class of calls";
    if (find_entry(name.c_str()) != nullptr)
        return "an entry's name";
    for (uint32_t i = 0; i < qel_catalog_count(); ++i) {
        const QelCall &call = *qel_catalog_at(i);
        // The call's own catalog name is let through, so a call may be named as the catalog names
        // it.
        if (call.number != number && name == call.name)
            return "the name of call " + std::to_string(call.number);
    }
    for (const auto &call : names.calls)
        if (call.first != number && call.second.name == name)
            return "call " + std::to_string(call.first) + "'s name";
    return "";
}

// Keeps codes and names one to one, so that find_code has a single answer for a name.
void read_code(const std::vector<std::string> &words, Names &names)
{
    int64_t code = 0;
    if (words.size() != 3 || !is_name(words[2]))
        throw Fault{"a code line is: code NUMBER NAME"};
    if (!read_decimal(words[1], INT32_MIN, INT32_MAX, code))
        throw Fault{"a code is a number from -2147483648 to 2147483647, not " + shown(words[1])};
    // Compared as numbers, so "05" after "5" is the same code named twice.
    if (names.codes.count(static_cast<int32_t>(code)))
        throw Fault{"code " + words[1] + " is named twice"};
    for (const auto &named : names.codes)
        if (named.second == words[2])
            throw Fault{shown(words[2]) + " already names code " + std::to_string(named.first)};
    names.codes[static_cast<int32_t>(code)] = words[2];
}

// A line such as "7 send r1=message" names call 7 send and its parameter r1 message, if the
// catalog has that call and parameter. Nothing is stored until the whole line has passed.
void read_call(const std::vector<std::string> &words, Names &names)
{
    int64_t number = 0;
    const QelCall *call = read_decimal(words[0], 0, INT32_MAX, number)
                              ? qel_catalog_find(static_cast<int32_t>(number))
                              : nullptr;
    if (call == nullptr)
        throw Fault{shown(words[0]) + " is no call number"};
    if (words.size() < 2 || !is_name(words[1]))
        throw Fault{"call " + std::to_string(call->number) + " needs a name"};
    if (names.calls.count(call->number))
        throw Fault{"call " + std::to_string(call->number) + " is named twice"};
    const std::string taken = taken_by(names, words[1], call->number);
    if (!taken.empty())
        throw Fault{shown(words[1]) + " is " + taken};
    CallNames named = {words[1], {}};
    for (size_t i = 2; i < words.size(); ++i) {
        const size_t equals = words[i].find('=');
        const std::string param = words[i].substr(0, equals);
        // Without an equals sign the name is empty, which is_name refuses, so a bare word gets the
        // message on the form. Only the first sign splits: "r1=a=b" leaves "a=b", refused as well.
        const std::string name = equals == std::string::npos ? "" : words[i].substr(equals + 1);
        if (!is_name(name))
            throw Fault{"an argument is named as PARAMETER=NAME: " + shown(words[i])};
        if (!has_param(*call, param))
            throw Fault{std::string(call->signature) + " has no parameter " + shown(param)};
        if (named.args.count(param))
            throw Fault{"parameter " + param + " is named twice"};
        // An argument is read by either name: no name for two of them.
        for (const auto &other : named.args)
            if (other.second == name)
                throw Fault{shown(name) + " already names parameter " + other.first};
        // A parameter may be given its own name, but not another's: with r1=r2, a key "r2" could
        // mean either. This also rules out swapping two names.
        if (name != param && has_param(*call, name))
            throw Fault{shown(name) + " is the name of another parameter of " + call->signature};
        named.args[param] = name;
    }
    names.calls[call->number] = named;
}

// The file whole, refused when it is no file or larger than the limit.
bool read_text(const char *path, std::string &text, std::string &why)
{
    // Backup semantics let a folder be opened too, so that it is refused below with a clear reason
    // and not with a bare system error.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = system_error(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        why = "not a file (a device or a folder)";
    else if (info.nFileSizeHigh != 0 || info.nFileSizeLow > kNamesLimit)
        why = "larger than a names file may be (1 MiB)";
    std::vector<char> chunk(1 << 16);
    DWORD got = 0;
    text.clear();
    // Runs only while `why` is empty, so the caller must pass it empty; a refusal above skips the
    // reading and goes on to close the file.
    while (why.empty() &&
           ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) &&
           got > 0) {
        text.append(chunk.data(), got);
        // Tested again while reading, as the file is shared for writing and may have grown since
        // its size was taken.
        if (text.size() > kNamesLimit)
            why = "larger than a names file may be (1 MiB)";
    }
    CloseHandle(file);
    return why.empty();
}

} // namespace

// Adds to `names` without clearing it and stops at the first bad line, leaving the names of the
// lines before it; the caller should discard them on false.
bool read_names(const std::string &path, const std::string &text, Names &names, std::string &error)
{
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // A # starts a comment wherever it stands, even inside a word; without one the whole line
        // is kept.
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::vector<std::string> words;
        // Splitting at white space also drops the carriage return of a line ended the Windows way.
        for (std::string word; in >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        try {
            if (words[0] == "code")
                read_code(words, names);
            else
                read_call(words, names);
        } catch (const Fault &fault) {
            // Blank and comment lines are counted too, so the number is the one an editor shows.
            error = path + ":" + std::to_string(number) + ": error: " + fault.message;
            return false;
        }
    }
    return true;
}

void use_names(const Names &names)
{
    g_names = names;
}

// A reference to the names themselves, not a copy: after use_names it shows the new ones, and
// iterators taken before are no longer valid.
const Names &names_in_use()
{
    return g_names;
}

const QelCall *find_call(const std::string &word)
{
    int64_t number = 0;
    const bool prefixed = word.compare(0, 6, "kcall_") == 0;
    const std::string digits = prefixed ? word.substr(6) : word;
    // "12" and "kcall_12" both mean call 12. The minus is refused here because "-0" would
    // otherwise read as 0. A word that is a number is settled by the catalog alone and not tried
    // as a name.
    if (!digits.empty() && digits[0] != '-' && read_decimal(digits, 0, INT32_MAX, number))
        return qel_catalog_find(static_cast<int32_t>(number));
    for (const auto &call : g_names.calls)
        if (call.second.name == word)
            return qel_catalog_find(call.first);
    return nullptr;
}

// The fallback, such as "kcall_12", is a form find_call reads back.
std::string call_name(int32_t number)
{
    const auto named = g_names.calls.find(number);
    return named == g_names.calls.end() ? "kcall_" + std::to_string(number) : named->second.name;
}

std::string team_key(int32_t call, const std::string &key)
{
    const auto named = g_names.calls.find(call);
    return named == g_names.calls.end() ? key : renamed(named->second, key);
}

// The reverse of team_key: "message[0]" becomes "r1[0]" again. A key that matches no given name
// comes back unchanged, so the catalog's own names are accepted as well.
std::string catalog_key(int32_t call, const std::string &key)
{
    const auto named = g_names.calls.find(call);
    if (named == g_names.calls.end())
        return key;
    const std::string base = base_of(key);
    for (const auto &arg : named->second.args)
        if (arg.second == base)
            return arg.first + key.substr(base.size());
    return key;
}

// `code` is left untouched when the word names none.
bool find_code(const std::string &word, int32_t &code)
{
    for (const auto &named : g_names.codes)
        if (named.second == word) {
            code = named.first;
            return true;
        }
    return false;
}

// Renames the event in place, its call and the keys of its arguments and reply; an event without a
// call is left as it is.
void name_event(Event &event)
{
    if (!event.has_call)
        return;
    const auto call = g_names.calls.find(event.call);
    if (call != g_names.calls.end()) {
        event.name = call->second.name;
        for (Item &item : event.args)
            item.key = renamed(call->second, item.key);
        for (Item &item : event.reply)
            item.key = renamed(call->second, item.key);
    }
    // Cast to the signed form the codes are kept in, so that a word of 0xffffffff finds code -1.
    // The match is used only if the event has a result.
    const auto code = g_names.codes.find(static_cast<int32_t>(event.result.word));
    if (event.has_result && code != g_names.codes.end())
        event.code_name = code->second;
}

} // namespace qeltrace

// Returns 0, or -1 with the reason in `why`, cut to `size`. The file is read into a local Names,
// so after a failure the names in use before stay in force; a good file replaces them all, even
// one that names nothing.
extern "C" int qeltrace_read_names(const char *path, char *why, uint32_t size)
{
    std::string text;
    std::string error;
    qeltrace::Names names;
    if (!qeltrace::read_text(path, text, error)) {
        snprintf(why, size, "%s: cannot read the names: %s", path, error.c_str());
        return -1;
    }
    if (!qeltrace::read_names(path, text, names, error)) {
        snprintf(why, size, "%s", error.c_str());
        return -1;
    }
    qeltrace::use_names(names);
    return 0;
}
