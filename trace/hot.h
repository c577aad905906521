// The traced threads' path: inlined even where the build does not
// optimise (clang's C++ at -Og), so that a wrapper holds it whole.
#ifndef TRACE_HOT_H
#define TRACE_HOT_H

#include "trace/private.h"

#define QEL_HOT inline __attribute__((always_inline))

#endif
