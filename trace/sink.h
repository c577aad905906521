// Where a trace's lines go: a file, a pipe or a terminal, written whole
// lines at a time. A write that fails is said once on standard error and
// remembered, so that the run can fail.
#ifndef TRACE_SINK_H
#define TRACE_SINK_H

#include "trace/private.h"

#include <windows.h>

#include <stdint.h>

#include <string>

namespace qeltrace {

class Sink {
  public:
    // `who` names the writer in the message ("qelhost", "libqelorkid.dll").
    Sink(HANDLE out, std::string who);
    // Writes `lines` (whole lines) at once.
    void write(const std::string &lines);
    bool failed() const { return failed_; }

  private:
    HANDLE out_;
    std::string who_;
    bool failed_ = false;
};

} // namespace qeltrace

#endif
