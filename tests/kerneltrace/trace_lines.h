// The tracing proxy's trace as the test process's proxy writes it: the file
// named by QEL_TRACE.
#ifndef TESTS_KERNELTRACE_TRACE_LINES_H
#define TESTS_KERNELTRACE_TRACE_LINES_H

#include <stdint.h>

#include <string>
#include <vector>

namespace qeltest {

// The lines written since it was made.
class TraceLines {
  public:
    TraceLines();
    std::vector<std::string> lines() const;
    // The lines that contain `part`, without their thread and module.
    std::vector<std::string> events(const std::string &part) const;

  private:
    long start_;
};

// A JSON trace line without its "thread" and "module" keys.
std::string without_origin(const std::string &line);
// The value of a line's "thread" key.
uint32_t thread_of(const std::string &line);
// A pointer as the trace shows it in JSON.
std::string json_pointer(const void *pointer);

} // namespace qeltest

#endif
