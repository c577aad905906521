// What a bench reads back of a text trace it had written: the lines of one
// call, and with --time the span they cover.
#ifndef BENCH_TRACE_FILE_H
#define BENCH_TRACE_FILE_H

#include <stdint.h>

#include <fstream>
#include <string>

namespace qelbench {

struct Shown {
    uint64_t calls = 0; // lines of the call
    double first = 0;   // the first one's start, in seconds (timed lines)
    double last = 0;    // the last one's end
};

// The lines of `call` ("kcall_5") the trace file shows from byte `from` on.
Shown calls_shown(const std::string &trace, const char *call, std::streamoff from = 0);

std::streamoff size_of(const std::string &path);

// Seconds of the performance counter.
double now_s();

} // namespace qelbench

#endif
