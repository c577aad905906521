/*
 * Turns the host's findings into lines of the trace. Values are wrapped as QelValue, which the
 * trace's printer formats as text and as JSON; owner_line builds a whole event line through the
 * same printer, and report hands it to the running trace or, when none takes it, to the stream
 * that report_to has set. That stream and the JSON choice are process-wide state.
 */
#include "standin/host/report.h"

#include "standin/recorder/recorder.h"

#include <mutex>

namespace qelhost {

namespace {

FILE *g_out = nullptr;
bool g_json = false;
std::mutex g_lock;

} // namespace

QelValue trace_word(uint32_t type, uint32_t word)
{
    return {type, word, nullptr, nullptr, 0, QEL_VALUE_WHOLE};
}

QelValue trace_string(const std::string &text)
{
    // The result points into `text`, which must outlive it; json_string formats it within one
    // expression, so even a temporary argument lasts long enough.
    return {QEL_VALUE_STRING, 0, text.data(), nullptr, static_cast<uint32_t>(text.size()),
            QEL_VALUE_WHOLE};
}

QelValue trace_words(const std::vector<uint32_t> &words)
{
    return {QEL_VALUE_WORDS, 0, nullptr, words.data(), static_cast<uint32_t>(words.size()),
            QEL_VALUE_WHOLE};
}

Shown shown(const QelValue &value)
{
    return {from_trace([&](char *out, uint32_t size) {
                return qeltrace_show_value(&value, 0, out, size);
            }),
            from_trace([&](char *out, uint32_t size) {
                return qeltrace_show_value(&value, 1, out, size);
            })};
}

Shown shown_pointer(uint32_t word)
{
    return shown(trace_word(QEL_VALUE_POINTER, word));
}

std::string json_string(const std::string &text)
{
    return shown(trace_string(text)).json;
}

void report_to(FILE *out, bool json)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_out = out;
    g_json = json;
}

bool reporting_json()
{
    return g_json;
}

std::string owner_line(const QelOrigin *origin, const char *event, const std::string &text,
                       const Members &members, bool json)
{
    // `each` holds pointers into the strings of `members`, which stay unchanged until the printer
    // has run below.
    std::vector<QelMember> each;
    for (const auto &member : members)
        each.push_back({member.first.c_str(), member.second.c_str()});
    return from_trace([&](char *out, uint32_t size) {
        return qeltrace_owner_line(origin, event, text.c_str(), each.data(),
                                   static_cast<uint32_t>(each.size()), json, out, size);
    });
}

void report(const QelOrigin *origin, const char *event, const std::string &text,
            const Members &members)
{
    const std::string line = owner_line(origin, event, text, members, g_json);
    // In the trace's order, by its own writer, when one runs.
    if (standin_trace_line(line.c_str()))
        return;
    // Held across the null test, fputs and fflush, so that lines from two threads do not mix and
    // report_to cannot change the stream in between.
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_out == nullptr)
        return;
    fputs(line.c_str(), g_out);
    fflush(g_out);
}

} // namespace qelhost
