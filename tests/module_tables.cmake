# Reads the task module's export table, import list and symbols back from
# the built file: exactly one export, `_QELMivoEqrfMain@0` at ordinal 1; no
# library imported but Windows' own; the whole binding carried inside.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump -p failed on ${DLL}")
endif()

set(failures "")

# Export name table: "[   0] name"; export address table: "[   0] +base[   1] ...".
string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n+]+" names "${headers}")
string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\]" ordinals "${headers}")
list(LENGTH names name_count)
list(LENGTH ordinals ordinal_count)
if(NOT name_count EQUAL 1 OR NOT names MATCHES "\\] _QELMivoEqrfMain@0$")
  list(APPEND failures "export names: ${names}")
endif()
if(NOT ordinal_count EQUAL 1 OR NOT ordinals MATCHES "\\+base\\[ *1\\]$")
  list(APPEND failures "export ordinals: ${ordinals}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll MATCHES "^(kernel32|msvcrt|ntdll)\\.dll$")
    list(APPEND failures "imports ${dll}")
  endif()
endforeach()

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
message(STATUS "${DLL}: one export, ordinal 1; imports ${imports}; carries ${operation_count} operations")
