# Reads the task module's export table, import list and symbols back from
# the built file: exactly one export, `_QELMivoEqrfMain@0` at ordinal 1; no
# library imported but Windows' own; the whole binding carried inside.
cmake_minimum_required(VERSION 3.20)
include(${SOURCE_DIR}/cmake/QelbindDllTables.cmake)
qelbind_check_task_dll(${DLL} ${OBJDUMP} _QELMivoEqrfMain@0 failures)
qelbind_read_pe_exports(${OBJDUMP} ${DLL} pe)

execute_process(COMMAND ${OBJDUMP} -t ${DLL} OUTPUT_VARIABLE symbols)
# Every operation the public headers offer to task code, and the internals
# the module is built around.
set(operations task_body call_kernel_resolving)
foreach(header IN ITEMS kcall/kcall.h hostbind/hostbind.h)
  file(READ ${SOURCE_DIR}/${header} text)
  string(REGEX MATCHALL "\n(int32_t|void) \\*?[A-Za-z_][A-Za-z0-9_]*\\(" declarations "${text}")
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE ".* \\*?([A-Za-z_][A-Za-z0-9_]*)\\($" "\\1" name "${declaration}")
    list(APPEND operations ${name})
  endforeach()
endforeach()
list(LENGTH operations operation_count)
if(operation_count LESS 150)
  list(APPEND failures "read only ${operation_count} operations from the headers")
endif()
foreach(operation IN LISTS operations)
  if(NOT symbols MATCHES " _${operation}\n")
    list(APPEND failures "does not carry ${operation}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${DLL}:\n  ${text}")
endif()
message(STATUS "${DLL}: exports ${pe_NAMES} at ordinal ${pe_ORDINALS}; imports ${pe_IMPORTS}; carries ${operation_count} operations")
