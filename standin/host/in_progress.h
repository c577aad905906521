// The call each thread is in, for a report made on another thread (the
// timeout's): noted by its thread at each call's start and end without a
// lock, read whole from any thread.
#ifndef STANDIN_HOST_IN_PROGRESS_H
#define STANDIN_HOST_IN_PROGRESS_H

#include <windows.h>

#include "standin/recorder/recorder.h"

namespace qelhost {

// From now on the calling thread is in `call` ({}: in none).
void note_in_progress(const StandinCall &call);

// The call `thread` (0: the calling one) is in; its entry null for none.
StandinCall in_progress(DWORD thread);

} // namespace qelhost

#endif
