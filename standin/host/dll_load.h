// Loading a DLL into the host as the simulator does, its DllMain watched:
// one that faults is named as such, one that never returns is under the
// run's --timeout.
#ifndef STANDIN_HOST_DLL_LOAD_H
#define STANDIN_HOST_DLL_LOAD_H

#include <windows.h>

#include <string>

namespace qelhost {

// The loaded DLL at `path` (a full path), or null with why in `error`:
// "its DllMain faulted: exception 0xc0000005 (access violation) at
// task.dll+0x1234", or what why_not_loaded() says.
HMODULE load_dll(const std::string &path, std::string &error);

} // namespace qelhost

#endif
