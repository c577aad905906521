// A Windows error code in the system's words, for every message of the
// host, the stand-ins and the tracing proxy that tells of a failed call.
#ifndef TRACE_SYSTEM_ERROR_H
#define TRACE_SYSTEM_ERROR_H

#include "trace/private.h"

#include <windows.h>

#include <string>

namespace qeltrace {

// "path not found (error 3)": the system's message for `code`, without its
// capital and full stop, and the code for a search; the code alone when
// the system has no message for it.
std::string system_error(DWORD code);

} // namespace qeltrace

#endif
