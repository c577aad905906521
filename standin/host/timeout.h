// A run held to --timeout: a DllMain or a task's export that never returns
// ends the run when the time is up, with an event naming it and the call
// it was in.
#ifndef STANDIN_HOST_TIMEOUT_H
#define STANDIN_HOST_TIMEOUT_H

#include <windows.h>

#include <string>

namespace qelhost {

// The calling thread is in `entry` of `module` (a DllMain while the module
// loads, a task's export while it runs) until entry_returned().
void entry_began(const std::string &module, const std::string &entry);
// `thread`'s entry returned, or its thread ended.
void entry_returned(DWORD thread = GetCurrentThreadId());

// From now on: after `seconds`, each entry still under way is reported in
// a timeout event, said on standard error, and the process ends with
// kTimedOut. False when its thread cannot be made.
bool start_timeout(unsigned seconds);

} // namespace qelhost

#endif
