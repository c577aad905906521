// A recorded run made a script that replays it: from the JSON lines of a
// trace, written by the host (--json) or by the tracing proxy
// (QEL_TRACE_FORMAT=json), one part per module by name, each recorded call an
// expectation of its recorded arguments (pointers any) answered with its
// recorded result and reply words, in the recorded order.
#ifndef STANDIN_HOST_REPLAY_H
#define STANDIN_HOST_REPLAY_H

#include <string>
#include <vector>

namespace qelhost {

// The script for the trace `text` (named `file` in the script and in
// messages). On a fault returns false with "FILE:LINE: message" in `error`.
// `notes` gets what the script cannot replay as recorded.
bool script_from_trace(const std::string &file, const std::string &text, std::string &script,
                       std::vector<std::string> &notes, std::string &error);

} // namespace qelhost

#endif
