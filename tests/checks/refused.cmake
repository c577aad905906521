# The post-link check run on a copy of DLL, as a build runs it:
#   cmake -DCHECK=<check script> -DOBJDUMP=... -DDLL=... -DEXPORT=... -DEXPECTED=<messages> -P refused.cmake
# Passes when the check fails with "<name> is not a task module:" and every
# expected message, and the copy it refused is gone.
get_filename_component(name ${DLL} NAME_WE)
set(copy ${CMAKE_CURRENT_BINARY_DIR}/refused-${name}.dll)
file(COPY_FILE ${DLL} ${copy})
execute_process(COMMAND ${CMAKE_COMMAND} -DDLL=${copy} -DOBJDUMP=${OBJDUMP} -DEXPORT=${EXPORT}
                        -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(said "${out}${err}")
string(REGEX REPLACE "\n +" " " said "${said}") # CMake wraps its messages
message("${said}")
set(failures "")
if(rc EQUAL 0)
  list(APPEND failures "the check passed the module")
endif()
if(NOT said MATCHES "refused-${name}.dll is not a task module:")
  list(APPEND failures "the check did not say that the module is not a task module")
endif()
foreach(expected IN LISTS EXPECTED)
  string(FIND "${said}" "${expected}" at)
  if(at EQUAL -1)
    list(APPEND failures "the check did not say: ${expected}")
  endif()
endforeach()
if(EXISTS ${copy})
  file(REMOVE ${copy})
  list(APPEND failures "the refused module was left in place")
endif()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${text}")
endif()
