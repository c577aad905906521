// A recorded run made a script that replays it: from the JSON lines of a
// trace, written by the host (--json) or by the tracing proxy
// (QEL_TRACE_FORMAT=json), one part per module by name, each recorded call an
// expectation of its recorded arguments (pointers any) answered with its
// recorded result and reply words, in the recorded order.
#ifndef STANDIN_HOST_REPLAY_H
#define STANDIN_HOST_REPLAY_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace qelhost {

// The script for the trace in the file `file` (named so in the script and
// in messages), given to `write` piece by piece. The trace is read as a
// stream, a line at a time, in readings: the first checks every event and
// reads each line the script would have back as the script reader would;
// the second measures the script; then one per module writes its part.
// Its memory grows with the trace's modules and calls never ended, not
// with its length. A script larger than `limit` bytes is refused. On a
// fault returns false with "FILE:LINE: message" in `error`, nothing
// written. `notes` gets what the script cannot replay as recorded.
bool script_from_trace(const std::string &file, uint64_t limit,
                       const std::function<void(const std::string &)> &write,
                       std::vector<std::string> &notes, std::string &error);

} // namespace qelhost

#endif
