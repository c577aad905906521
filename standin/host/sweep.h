// qelhost --inject-each: the run as the script says, then one run more for
// each kernel call that run made, that call answered with an error code
// (--inject), each run a host process of its own, as many at once as there
// are processors; a table of what each run came to.
#ifndef STANDIN_HOST_SWEEP_H
#define STANDIN_HOST_SWEEP_H

#include "standin/host/options.h"

namespace qelhost {

// The sweep's exit status when an injected run faulted, hung or leaked.
const int kSweepFound = 6;

// Runs the sweep and returns the host's exit status: the first run's own
// when it did not pass (nothing injected then), kSweepFound, or 0.
int sweep(const Options &options);

} // namespace qelhost

#endif
