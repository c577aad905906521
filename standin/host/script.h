// The host's script: what the stand-ins answer, read from a small line
// format and handed to the stand-ins' C interface.
//
//   answer N CODE [@OFFSET WORD...]   the next call N: CODE, and the words from OFFSET on
//   answer * CODE                     any call that has no answer queued
//   return ENTRY VALUE                what a stand-in entry returns
//
// `#` starts a comment; numbers are decimal (optionally negative) or 0x hex.
#ifndef STANDIN_HOST_SCRIPT_H
#define STANDIN_HOST_SCRIPT_H

#include <stdint.h>

#include <string>
#include <vector>

namespace qelhost {

struct ScriptAnswer {
    int32_t call;
    int32_t code;
    uint32_t offset;
    std::vector<uint32_t> words;
};

struct ScriptReturn {
    std::string entry;
    int32_t value;
};

struct Script {
    std::vector<ScriptAnswer> answers; // in the order written
    bool has_default = false;
    int32_t default_code = 0;
    std::vector<ScriptReturn> returns;
};

// Reads the script `text` (named `file` in messages). On a fault returns
// false with "FILE:LINE: message" in `error`, and `script` is not to be used.
bool read_script(const std::string &file, const std::string &text, Script &script,
                 std::string &error);

// A call number as the script reads it, of a call the catalog has; on a
// fault returns false with the reason in `error`.
bool read_call_number(const std::string &text, int32_t &call, std::string &error);

// Hands every answer and return value to the stand-ins.
void apply_script(const Script &script);

} // namespace qelhost

#endif
