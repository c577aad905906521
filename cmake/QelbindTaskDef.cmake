# The module-definition file of a task module: its entry, the decorated
# name EXPORT (_<function>@0), alone at ordinal 1, mapped to the __stdcall
# function of that name.
#   cmake -DEXPORT=_QELMivoPumpMain@0 -DOUT=pump.def -P QelbindTaskDef.cmake
# or, from CMake, qelbind_write_task_def(<export> <file>) after include().
include_guard(GLOBAL)

function(qelbind_write_task_def export file)
  if(NOT export MATCHES "^_([A-Za-z_][A-Za-z0-9_]*)@0$")
    message(FATAL_ERROR "the task's entry must be the decorated name of a __stdcall function "
      "without arguments, such as _QELMivoMytaskMain@0 (got '${export}')")
  endif()
  # The linker's name for a __stdcall function is its name with "@<bytes>".
  file(CONFIGURE OUTPUT ${file} CONTENT "EXPORTS\n    ${export} = ${CMAKE_MATCH_1}@0 @1\n")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT EXPORT OR NOT OUT)
    message(FATAL_ERROR "usage: cmake -DEXPORT=<decorated name> -DOUT=<file.def> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  qelbind_write_task_def(${EXPORT} ${OUT})
endif()
