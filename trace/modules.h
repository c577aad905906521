// The modules calls come from, in a table of the process's: each looked up
// once, at its first call, and kept, so that a call's module is then read
// without a lock or a system call. A module that makes calls stays loaded
// while it does (the host unloads only DLLs it looked into, which run no
// code), so that an address range, once seen, keeps its module.
#ifndef TRACE_MODULES_H
#define TRACE_MODULES_H

#include "trace/private.h"

#include <stdint.h>

#include "trace/record.h"
#include "trace/trace.h"

namespace qeltrace {

constexpr uint32_t kModuleRows = QEL_ORIGIN_ROWS;

// The row of the module that `address` lies in, added at first sight;
// -1 for an address in no module, or once the table is full.
int32_t module_row(uint32_t address);
const QelModuleRow &module_at(int32_t row);

// The module that `address` lies in, as Windows gives it, into `row` (its
// name "?" when it has none): what a table that is full does each time.
// False for an address in no module.
bool find_module(uint32_t address, QelModuleRow &row);

} // namespace qeltrace

#endif
