# qelbind_add_task_module(<target> EXPORT <decorated name> SOURCES <files...>)
#
# Builds a task module: a DLL whose only export is <decorated name> at
# ordinal 1, for example _QELMivoMytaskMain@0, mapped to the task's function
# `int32_t __stdcall QELMivoMytaskMain(void)` (QELBIND_TASK_ENTRY in
# kcall/kcall.h defines one in C and C++ alike). The compiler runtime is
# linked in, so that the host needs nothing but Windows' own DLLs. Before
# linking, an entry left with C++ linkage is named; after linking, the DLL's
# export and import tables are checked and the build fails on a second
# export or an import that is not a Windows system DLL. The task code is
# built as the build type says, with warnings on; for coverage under
# QELBIND_COVERAGE (QelbindCoverage.cmake).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindArguments.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindTaskDef.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindCoverage.cmake)

function(qelbind_add_task_module target)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "EXPORT" "SOURCES")
  qelbind_argument_faults(faults T REQUIRED EXPORT SOURCES)
  if(NOT CMAKE_OBJDUMP)
    list(APPEND faults "no objdump to check the DLL with: use the kit's toolchain file, which "
      "sets CMAKE_OBJDUMP to the mingw-w64 objdump")
  endif()
  qelbind_stop_on_faults("qelbind_add_task_module(${target})"
    "qelbind_add_task_module(<target> EXPORT <decorated name> SOURCES <files...>)" ${faults})

  set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  qelbind_write_task_def(${T_EXPORT} ${def})

  add_library(${target} SHARED ${T_SOURCES} ${def})
  target_link_libraries(${target} PRIVATE qelbind::qelbind)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  qelbind_cover_task(${target})
  set(scripts ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DEXPORT=${T_EXPORT}
            "-DOBJECTS=$<TARGET_OBJECTS:${target}>" -P ${scripts}/QelbindCheckTaskEntry.cmake
    VERBATIM)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:${target}> -DOBJDUMP=${CMAKE_OBJDUMP}
            -DEXPORT=${T_EXPORT} -P ${scripts}/QelbindCheckTaskModule.cmake
    VERBATIM)
endfunction()
