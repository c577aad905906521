// A call the stand-ins received, as the script's checks see it: decoded
// and shown by the trace, its arguments by the names the trace gives them.
#ifndef STANDIN_HOST_CALL_VIEW_H
#define STANDIN_HOST_CALL_VIEW_H

#include <memory>
#include <string>
#include <vector>

#include "standin/host/script.h"
#include "standin/recorder/recorder.h"
#include "trace/trace.h"

namespace qelhost {

// The trace's view of a call, its own.
using CallView = std::unique_ptr<QelCallView, decltype(&qeltrace_view_free)>;

// The call's name: "kcall_7" (or the team's), or the entry's name.
CallName name_of(const StandinCall &call);

// The call as the trace decodes it. Without `readText`, a text argument
// is shown as its pointer, not read (after a fault, it may be what
// faulted).
CallView view_of(const StandinCall &call, bool readText = true);

// Whether every one of `patterns` matches its argument of `call`, viewed
// as `view`; each that does not is noted in the view with the value
// expected, and named in `differ` as the trace names it.
bool matches(const StandinCall &call, const std::vector<NamedPattern> &patterns, QelCallView &view,
             std::vector<std::string> &differ);

// "name(key=value, ...)" and {"key":value,...}, as the trace shows them.
std::string text_of(QelCallView &view);
std::string args_of(QelCallView &view);

} // namespace qelhost

#endif
