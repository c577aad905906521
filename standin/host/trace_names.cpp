/*
 * Gives the trace's buffer-writing functions as functions that return std::string. Each text
 * function passes from_trace a lambda, which runs once with 256 bytes and, if the returned length
 * does not fit, again with a buffer of length + 1, so a wrapped call has to give the same text
 * both times. The lambdas capture by reference, which holds because from_trace has finished with
 * them before it returns.
 */
#include "standin/host/trace_names.h"

namespace qelhost {

std::string call_name(int32_t number)
{
    return from_trace(
        [&](char *out, uint32_t size) { return qeltrace_call_name(number, out, size); });
}

std::string team_key(int32_t call, const std::string &key)
{
    return from_trace(
        [&](char *out, uint32_t size) { return qeltrace_team_key(call, key.c_str(), out, size); });
}

std::string catalog_key(int32_t call, const std::string &key)
{
    return from_trace([&](char *out, uint32_t size) {
        return qeltrace_catalog_key(call, key.c_str(), out, size);
    });
}

std::string text_string(const std::string &text)
{
    // Borrows the bytes of `text`, counted by size rather than by a terminator; it is used only
    // within this call.
    const QelValue value = {
        QEL_VALUE_STRING, 0, text.data(), nullptr, static_cast<uint32_t>(text.size()),
        QEL_VALUE_WHOLE};
    return from_trace(
        [&](char *out, uint32_t size) { return qeltrace_show_value(&value, 0, out, size); });
}

std::string escaped(const std::string &text, const char *also)
{
    return from_trace([&](char *out, uint32_t size) {
        return qeltrace_message_text(text.data(), static_cast<uint32_t>(text.size()), also, out,
                                     size);
    });
}

std::string did_you_mean(const std::string &word, const std::vector<std::string> &names)
{
    // These pointers are into `names` itself, which stays unchanged until the search is over.
    std::vector<const char *> each;
    for (const std::string &name : names)
        each.push_back(name.c_str());
    return from_trace([&](char *out, uint32_t size) {
        return qeltrace_did_you_mean(word.c_str(), each.data(), static_cast<uint32_t>(each.size()),
                                     0, out, size);
    });
}

std::string did_you_mean_call(const std::string &word, bool calls)
{
    return from_trace([&](char *out, uint32_t size) {
        return qeltrace_did_you_mean(word.c_str(), nullptr, 0, calls, out, size);
    });
}

std::string system_error(uint32_t code)
{
    return from_trace(
        [&](char *out, uint32_t size) { return qeltrace_system_error(code, out, size); });
}

bool find_entry(const std::string &name, QelEntryInfo &entry)
{
    return qeltrace_entry_named(name.c_str(), &entry) == 0;
}

} // namespace qelhost
