// The run's failures as compilers report theirs, where editors and CI
// systems look: one "FILE:LINE: error: KIND: TEXT" line each on standard
// error, and a count by kind, at the end of a failed run.
#ifndef STANDIN_HOST_FAILURES_H
#define STANDIN_HOST_FAILURES_H

#include <string>

namespace qelhost {

// A failure of `kind` ("mismatch", "unmet", "uncovered", "unused", "leak",
// "bad free", ...) at line `line` of `file` (0: the file as a whole; an
// empty file: the run's, said as qelhost's).
void note_failure(const char *kind, const std::string &file, int line, const std::string &text);

// Every failure noted and not yet printed, then "qelhost: 3 failures
// (unmet 2, leak 1)"; nothing when there is none.
void print_failures();

} // namespace qelhost

#endif
