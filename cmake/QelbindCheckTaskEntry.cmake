# Before a task module is linked: when its objects define the entry's
# function only under a C++ name, says so, where the linker would only say
# that the export's symbol is not defined.
#   cmake -DOBJDUMP=... -DEXPORT=_QELMivoPumpMain@0 "-DOBJECTS=a.o;b.o" -P QelbindCheckTaskEntry.cmake
# A function that is in none of the objects (it may come from a library)
# is left to the linker.
cmake_minimum_required(VERSION 3.20)
if(NOT EXPORT MATCHES "^_([A-Za-z_][A-Za-z0-9_]*)@0$")
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=<objdump> -DEXPORT=<decorated name> -DOBJECTS=<objects> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
set(function_name ${CMAKE_MATCH_1})
set(mangled "")
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${OBJDUMP} -t ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    continue()
  endif()
  # Defined symbols sit in a section other than 0.
  if(symbols MATCHES "\\(sec +[1-9][0-9]*\\)[^\n]* ${EXPORT}\n")
    return()
  endif()
  if(symbols MATCHES "\\(sec +[1-9][0-9]*\\)[^\n]* (__Z[0-9]+${function_name}[^ \n]*)\n")
    set(mangled ${CMAKE_MATCH_1})
  endif()
endforeach()
if(mangled)
  message(FATAL_ERROR "the task's entry ${function_name} has C++ linkage (${mangled}), so the module "
    "cannot export it as ${EXPORT}: declare it extern \"C\", or define it with "
    "QELBIND_TASK_ENTRY(${function_name}) from kcall/kcall.h")
endif()
