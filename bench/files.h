// The files a bench works with: its own folder, a file of its own in the
// temporary folder, and what it reads back of a text trace it had
// written: the lines of one call, and with --time the span they cover.
#ifndef BENCH_FILES_H
#define BENCH_FILES_H

#include <stdint.h>

#include <fstream>
#include <string>

namespace qelbench {

// The bench program's folder, with its separator at the end.
std::string own_folder();

// `name` in the temporary folder.
std::string temp_path(const char *name);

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
