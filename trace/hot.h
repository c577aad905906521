// The traced threads' path: inlined even where the build does not
// optimise (clang's C++ at -Og), so that a wrapper holds it whole.
#ifndef TRACE_HOT_H
#define TRACE_HOT_H

#include "trace/private.h"

#define QEL_HOT inline __attribute__((always_inline))
// A branch the usual call does not take, laid out off its straight path.
#define QEL_RARELY(condition) __builtin_expect(!!(condition), 0)

#endif
