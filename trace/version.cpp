#include "trace/trace.h"

// The kit's version, from the project's own (CMake's PROJECT_VERSION).
const char *qeltrace_version(void)
{
    return QELBIND_VERSION;
}
