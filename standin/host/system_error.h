// A Windows error code in the system's words.
#ifndef STANDIN_HOST_SYSTEM_ERROR_H
#define STANDIN_HOST_SYSTEM_ERROR_H

#include <windows.h>

#include <string>

namespace qelhost {

// "path not found (error 3)": the system's message for `code`, without its
// capital and full stop, and the code for a search; the code alone when
// the system has no message for it.
std::string system_error(DWORD code);

} // namespace qelhost

#endif
