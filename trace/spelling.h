// A word's likely meaning among the names it should have been one of.
#ifndef TRACE_SPELLING_H
#define TRACE_SPELLING_H

#include "trace/private.h"

#include <string>
#include <vector>

namespace qeltrace {

// "; did you mean internal_malloc?" for the name among `names` nearest to
// `word` (fewest letters added, dropped, changed or swapped), when it is
// near enough to be a slip; "" when none is.
std::string did_you_mean(const std::string &word, const std::vector<std::string> &names);

// The names a script or a filter may give a call by: the traced entries';
// with the calls' as the trace shows them (kcall_N, or the team's).
std::vector<std::string> entry_names();
std::vector<std::string> call_and_entry_names();

} // namespace qeltrace

#endif
