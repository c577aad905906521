// A loaded module's exports, and the one that runs its task.
#ifndef STANDIN_HOST_EXPORTS_H
#define STANDIN_HOST_EXPORTS_H

#include <windows.h>

#include <string>

#include "standin/host/runner.h"

namespace qelhost {

// The export to run, into task.exportName and task.entry: `wanted` when
// given and exported as code, else the module's only export of a task's
// form. The module's export table is read within its image first, so a
// damaged one is refused before the loader is asked to look in it. On
// failure returns false with the reason in `error`.
bool task_export(HMODULE module, const std::string &wanted, Task &task, std::string &error);

} // namespace qelhost

#endif
