// The trace's names and words as the host's code takes them: std::string
// forms of trace.h's plain C functions for calls, their arguments and
// replies, codes, entries and the system's errors.
#ifndef STANDIN_HOST_TRACE_NAMES_H
#define STANDIN_HOST_TRACE_NAMES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "trace/trace.h"

namespace qelhost {

// What a function of the trace writes into a buffer, whole.
template <typename Write> std::string from_trace(Write write)
{
    char text[256];
    const uint32_t length = write(text, sizeof text);
    if (length < sizeof text)
        return text;
    std::string whole(length + 1, '\0');
    write(&whole[0], length + 1);
    whole.resize(length);
    return whole;
}

std::string call_name(int32_t number);
std::string team_key(int32_t call, const std::string &key);
std::string catalog_key(int32_t call, const std::string &key);
// A string quoted as the trace's text shows it and a script reads it.
std::string text_string(const std::string &text);
// The text as a message shows it: bytes outside printable ASCII, and
// those in `also`, as \xNN, the rest as it is.
std::string escaped(const std::string &text, const char *also = "");
// "; did you mean NAME?" for the name among `names` nearest to `word`, or "".
std::string did_you_mean(const std::string &word, const std::vector<std::string> &names);
// The same among the traced entries' names, and the calls' with `calls`.
std::string did_you_mean_call(const std::string &word, bool calls);
// "path not found (error 3)": a Windows error code in the system's words.
std::string system_error(uint32_t code);
// The traced entry `name` other than the kernel call gate, or false.
bool find_entry(const std::string &name, QelEntryInfo &entry);

} // namespace qelhost

#endif
