#include "trace/names.h"

#include <stdio.h>

#include <sstream>
#include <vector>

#include "trace/catalog.h"
#include "trace/trace.h"

namespace qeltrace {

namespace {

Names g_names;

bool is_number(const std::string &word)
{
    size_t at = word[0] == '-' ? 1 : 0;
    return word.size() > at && word.size() <= 10 &&
           word.find_first_not_of("0123456789", at) == std::string::npos;
}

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

// `key` with the team's name for its argument: "r1" or "r1[0]" as "message".
std::string renamed(const CallNames &names, const std::string &key)
{
    const std::string base = key.substr(0, key.find_first_of("[."));
    const auto found = names.args.find(base);
    return found == names.args.end() ? key : found->second + key.substr(base.size());
}

} // namespace

bool read_names(const std::string &path, const std::string &text, Names &names, std::string &error)
{
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        const std::string at = path + ":" + std::to_string(number) + ": ";
        if (words[0] == "code") {
            if (words.size() != 3 || !is_number(words[1]) || !is_name(words[2])) {
                error = at + "a code line is: code NUMBER NAME";
                return false;
            }
            names.codes[static_cast<int32_t>(std::stol(words[1]))] = words[2];
            continue;
        }
        const QelCall *call = is_number(words[0]) ? qel_catalog_find(std::stoi(words[0])) : nullptr;
        if (call == nullptr) {
            error = at + "\"" + words[0] + "\" is no call number";
            return false;
        }
        if (words.size() < 2 || !is_name(words[1])) {
            error = at + "call " + words[0] + " needs a name";
            return false;
        }
        CallNames &named = names.calls[call->number];
        named.name = words[1];
        for (size_t i = 2; i < words.size(); ++i) {
            const size_t equals = words[i].find('=');
            const std::string param = words[i].substr(0, equals);
            if (equals == std::string::npos || !is_name(words[i].substr(equals + 1))) {
                error = at + "an argument is named as PARAMETER=NAME: " + words[i];
                return false;
            }
            if (!has_param(*call, param)) {
                error = at + std::string(call->signature) + " has no parameter " + param;
                return false;
            }
            named.args[param] = words[i].substr(equals + 1);
        }
    }
    return true;
}

void use_names(const Names &names)
{
    g_names = names;
}

const Names &names_in_use()
{
    return g_names;
}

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
    const auto code = g_names.codes.find(static_cast<int32_t>(event.result.word));
    if (event.has_result && code != g_names.codes.end())
        event.code_name = code->second;
}

} // namespace qeltrace

extern "C" int qeltrace_read_names(const char *path, char *why, uint32_t size)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        snprintf(why, size, "%s: cannot read the names", path);
        return -1;
    }
    std::string text;
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < (1u << 20);)
        text.append(chunk, got);
    fclose(file);
    qeltrace::Names names;
    std::string error;
    if (!qeltrace::read_names(path, text, names, error)) {
        snprintf(why, size, "%s", error.c_str());
        return -1;
    }
    qeltrace::use_names(names);
    return 0;
}
