// The firmware team's own names for its kernel's calls, their arguments and
// its result codes, from a names file, one statement a line:
//   7 receive id=mailbox x1=timeout r1=message
//   code 476 timeout
// `#` starts a comment. The trace, its filter, the summary, --layout and the
// host's scripts and reports all read calls through the lookups below, so a
// team's name is taken wherever a number or the catalog's name is.
#ifndef TRACE_NAMES_H
#define TRACE_NAMES_H

#include "trace/private.h"

#include <stdint.h>

#include <map>
#include <string>

#include "trace/catalog.h"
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

// The most bytes a names file holds: a larger one is a mistake.
const uint32_t kNamesLimit = 1u << 20;

// Reads `text`, the file `path`; false with "PATH:LINE: why" in `error`.
bool read_names(const std::string &path, const std::string &text, Names &names, std::string &error);

// The names in use (none unless set), for every trace of the process.
void use_names(const Names &names);
const Names &names_in_use();

// The kernel call a word names: its number (7, 0007), the catalog's name
// (kcall_7, kcall_007) or the team's; null for none.
const QelCall *find_call(const std::string &word);
// The name the trace gives call `number`: the team's, else kcall_NUMBER.
std::string call_name(int32_t number);
// The name the trace gives call `call`'s argument or reply `key` ("r1",
// "r1[0]"): the team's ("message", "message[0]"), else `key`.
std::string team_key(int32_t call, const std::string &key);
// The catalog's name of call `call`'s argument or reply `key` ("r1",
// "r1[0]") that the team names `key` ("message", "message[0]"); `key` as it
// is when the team gives it no name.
std::string catalog_key(int32_t call, const std::string &key);
// The result code the team names `word`; false for none.
bool find_code(const std::string &word, int32_t &code);

// A kernel call's event with the team's names.
void name_event(Event &event);

} // namespace qeltrace

#endif
