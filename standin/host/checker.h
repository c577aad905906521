// The script at work while tasks run: answers each call the stand-ins
// receive from the part of the script for its module, checks the calls
// that expectations name, in order, and says what was left over.
#ifndef STANDIN_HOST_CHECKER_H
#define STANDIN_HOST_CHECKER_H

#include <windows.h>

#include <string>

#include "standin/host/report.h"
#include "standin/host/script.h"

namespace qelhost {

// Puts `script` (which must outlive the run) in charge of the stand-ins'
// answers. Under `strict`, an answer no call takes, and a call no line of
// the script covers, fail the checks. A call that breaks an expectation
// ends the process with kCheckFailed, after its report.
void start_checks(const Script &script, bool strict);

// Reports the expectations never met and the answers never taken; returns
// whether the checks failed, then or during the run. From then on a call
// from a thread the tasks left running is held until the process ends.
bool finish_checks();

// The call the stand-in is handling on `thread` (0: this one), named, and
// as "name(args)" in `shown`; "" for none. Another thread's is asked for
// while that thread is held (it may be in its call for good).
std::string call_in_progress(Shown &shown, DWORD thread = 0);

} // namespace qelhost

#endif
