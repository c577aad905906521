// A call the stand-ins received, as the script's checks see it: its name
// and its arguments by the names the trace gives them.
#ifndef STANDIN_HOST_CALL_VIEW_H
#define STANDIN_HOST_CALL_VIEW_H

#include <string>
#include <vector>

#include "standin/host/report.h"
#include "standin/host/script.h"
#include "standin/recorder/recorder.h"

namespace qelhost {

// The call's name: "kcall_7", or the entry's name.
CallName name_of(const StandinCall &call);

// Every argument of the call, as the trace shows it; with `patterns`, each
// that one of them does not match is marked with the value expected.
// Returns whether all of `patterns` match. Without `readText`, a text
// argument is shown as its pointer, not read (after a fault, it may be
// what faulted).
bool view_call(const StandinCall &call, const std::vector<NamedPattern> &patterns,
               std::vector<ShownItem> &args, bool readText = true);

// The pattern as the script wrote it.
std::string pattern_text(const Pattern &pattern);

} // namespace qelhost

#endif
