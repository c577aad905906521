# qelbind_add_task_module(<target> EXPORT <decorated name> SOURCES <files...>)
#
# Builds a task module: a DLL whose only export is <decorated name> at
# ordinal 1, for example _QELMivoMytaskMain@0, mapped to the task's function
# `int32_t __stdcall QELMivoMytaskMain(void)`. The compiler runtime is linked
# in, so that the host needs nothing but Windows' own DLLs; after linking, the
# DLL's export and import tables are checked and the build fails on a
# second export or an import that is not a Windows system DLL.
function(qelbind_add_task_module target)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "EXPORT" "SOURCES")
  if(NOT T_EXPORT MATCHES "^_([A-Za-z_][A-Za-z0-9_]*)@0$")
    message(FATAL_ERROR "qelbind_add_task_module(${target}): EXPORT must be the decorated name "
      "of a __stdcall function without arguments, such as _QELMivoMytaskMain@0 (got '${T_EXPORT}')")
  endif()
  set(function_name ${CMAKE_MATCH_1})
  if(NOT T_SOURCES OR T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qelbind_add_task_module(${target}): usage: "
      "qelbind_add_task_module(<target> EXPORT <decorated name> SOURCES <files...>)")
  endif()
  if(NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "qelbind_add_task_module(${target}): no objdump to check the DLL with; "
      "set CMAKE_OBJDUMP to the mingw-w64 objdump")
  endif()

  # The linker's name for a __stdcall function is its name with "@<bytes>".
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  file(CONFIGURE OUTPUT ${def} CONTENT "EXPORTS\n    ${T_EXPORT} = ${function_name}@0 @1\n")

  add_library(${target} SHARED ${T_SOURCES} ${def})
  target_link_libraries(${target} PRIVATE qelbind::qelbind)
  target_compile_options(${target} PRIVATE -O2 -Wall -Wextra)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:${target}> -DOBJDUMP=${CMAKE_OBJDUMP}
            -DEXPORT=${T_EXPORT} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/QelbindCheckTaskModule.cmake
    VERBATIM)
endfunction()
