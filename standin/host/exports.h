// A loaded module's exports, and the one that runs its task.
#ifndef STANDIN_HOST_EXPORTS_H
#define STANDIN_HOST_EXPORTS_H

#include <windows.h>

#include <string>

namespace qelhost {

// The name to run: `wanted` when given and exported, else the module's only
// export of a task's form. On failure returns "" with the reason in `error`.
std::string task_export(HMODULE module, const std::string &wanted, std::string &error);

} // namespace qelhost

#endif
