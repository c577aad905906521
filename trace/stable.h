// The stable form of a trace: what a run of the same tasks under the same
// script writes every time, for a golden trace to be compared with. The
// text form's lines,
//   - without the thread ("[module]") and without times;
//   - a call shown started and, after other lines, resumed, as one line
//     where it started, as it reads when nothing came between;
//   - each pointer (0x and eight hex digits, outside quoted text) as *, but
//     for a null one, which stays 0x00000000;
//   - each module's lines together, in the order made, the modules by name;
//     the lines of no module (the host's own) last.
// Held until the trace ends, then written whole.
#ifndef TRACE_STABLE_H
#define TRACE_STABLE_H

#include "trace/private.h"

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "trace/event.h"

namespace qeltrace {

class StableForm {
  public:
    void add(const Event &event);
    // Lines of the trace's owner, whole; those that begin "[MODULE THREAD] "
    // belong to that module.
    void add_lines(const std::string &lines);
    // Every line so far, in the stable order, then none.
    std::string take();

  private:
    void put(const std::string &module, const std::string &line);

    std::map<std::string, std::vector<std::string>> modules_; // by name
    std::vector<std::string> rest_;
    // A call shown started, by its thread: where its line is.
    struct Open {
        std::string module;
        size_t at;
        Event event;
    };
    std::map<uint32_t, Open> started_;
};

} // namespace qeltrace

#endif
