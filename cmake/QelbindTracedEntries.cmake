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
include(${CMAKE_CURRENT_LIST_DIR}/QelbindTableRows.cmake)
qelbind_table_rows(QELBIND_TRACED_ENTRIES FILE ${QELBIND_TRACED_ENTRIES_FILE}
  ROW QEL_TRACED_ENTRY FORM "([A-Za-z_0-9]+), ([A-Z]+), ([A-Z]+), ([A-Z]+)," WHAT "an entry"
  KEEP 2 KERNEL)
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
