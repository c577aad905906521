// The stand-ins' trace as a test program writes it through their interface,
// read back whole.
#ifndef TESTS_SUPPORT_TRACE_FILE_H
#define TESTS_SUPPORT_TRACE_FILE_H

#include <functional>
#include <string>

namespace qeltest {

// What the stand-ins' trace writes, in trace format `format`, while `write`
// runs, read back from a file of its own; a text saying so when the file
// cannot be made.
std::string traced(int format, const std::function<void()> &write);

} // namespace qeltest

#endif
