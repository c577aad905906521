# The kernel library's entries that the tracing proxy wraps; each is the
# proxy's function traced_<name>. Every other export is forwarded. They are
# read from the one list of traced entries, traced_entries.h: beside this
# file where the kit is installed, in trace/ of the source tree.
foreach(dir IN ITEMS ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/../trace)
  if(EXISTS ${dir}/traced_entries.h)
    set(QELBIND_TRACED_ENTRIES_FILE ${dir}/traced_entries.h)
    break()
  endif()
endforeach()
if(NOT QELBIND_TRACED_ENTRIES_FILE)
  message(FATAL_ERROR "traced_entries.h is missing beside ${CMAKE_CURRENT_LIST_FILE}")
endif()
file(STRINGS ${QELBIND_TRACED_ENTRIES_FILE} rows REGEX "^QEL_TRACED_ENTRY\\(")
set(QELBIND_TRACED_ENTRIES "")
foreach(row IN LISTS rows)
  if(NOT row MATCHES "^QEL_TRACED_ENTRY\\(([A-Za-z_0-9]+), ([A-Z]+), ([A-Z]+), ([A-Z]+),")
    message(FATAL_ERROR "${QELBIND_TRACED_ENTRIES_FILE}: not an entry: ${row}")
  endif()
  if(CMAKE_MATCH_2 STREQUAL "KERNEL")
    list(APPEND QELBIND_TRACED_ENTRIES ${CMAKE_MATCH_1})
  endif()
endforeach()
unset(rows)
set(QELBIND_REAL_KERNEL_MODULE libqelorkid-real)

# qelbind_is_traced_export(<name> <kind> <result var>): whether the proxy
# traces the real library's export <name> of kind <kind> (CODE, DATA or
# FORWARD:..., as qelbind_read_pe_exports reads it): a traced entry is code,
# or the real library's own forwarder to code elsewhere.
function(qelbind_is_traced_export name kind result_var)
  if(name IN_LIST QELBIND_TRACED_ENTRIES AND NOT kind STREQUAL "DATA")
    set(${result_var} TRUE PARENT_SCOPE)
  else()
    set(${result_var} FALSE PARENT_SCOPE)
  endif()
endfunction()
