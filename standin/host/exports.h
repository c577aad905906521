// A loaded module's exports, and the one that runs its task.
#ifndef STANDIN_HOST_EXPORTS_H
#define STANDIN_HOST_EXPORTS_H

#include <windows.h>

#include <string>
#include <vector>

namespace qelhost {

// The names in the module's export table, in its order.
std::vector<std::string> export_names(HMODULE module);

// Whether a name has the form of a task's entry: _QELMivo...Main@0.
bool is_task_export(const std::string &name);

// The name to run: `wanted` when given and exported, else the module's only
// export of a task's form. On failure returns "" with the reason in `error`.
std::string task_export(HMODULE module, const std::string &wanted, std::string &error);

} // namespace qelhost

#endif
