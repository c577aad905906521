// The firmware team's own names for its kernel's calls, their arguments and
// its result codes, from a names file, one statement a line:
//   7 receive id=mailbox x1=timeout r1=message
//   code 476 timeout
// `#` starts a comment. The trace, the summary and --layout use them.
#ifndef STANDIN_TRACE_NAMES_H
#define STANDIN_TRACE_NAMES_H

#include <stdint.h>

#include <map>
#include <string>

#include "trace/event.h"

namespace qeltrace {

struct CallNames {
    std::string name;
    std::map<std::string, std::string> args; // by the catalog's argument name
};

struct Names {
    std::map<int32_t, CallNames> calls;
    std::map<int32_t, std::string> codes;
};

// Reads `text`, the file `path`; false with "PATH:LINE: why" in `error`.
bool read_names(const std::string &path, const std::string &text, Names &names, std::string &error);

// The names in use (none unless set), for every trace of the process.
void use_names(const Names &names);
const Names &names_in_use();

// A kernel call's event with the team's names.
void name_event(Event &event);

} // namespace qeltrace

#endif
