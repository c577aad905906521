// In discard mode, a thread that loses records beside one that does not,
// in a process of its own (the proxy takes its mode when it loads): this
// bench program started again with kDiscardRun, its proxy in discard mode
// with the default ring.
#ifndef BENCH_DISCARD_RUN_H
#define BENCH_DISCARD_RUN_H

#include <stdint.h>

#include <string>

#include "bench/callers.h"

namespace qelbench {

extern const char kDiscardRun[];
constexpr const char *kDiscardRecords = "65536"; // the default ring

// The run, in its process, its calls through the proxy: `settle` waits
// until the proxy has written out every record made so far. Its status.
int discard_run(Callers &callers, void (*settle)(uint32_t));

// Starts the run, its trace at `trace`, and once it has ended (its trace
// whole) reads each caller's records from the trace: prints them, and
// whether shown and lost make what each made and losing cost no time.
bool discard_run_met(const std::string &trace);

} // namespace qelbench

#endif
