# The trace's output formats, by name, in the order of their numbers, as
# the trace's table of formats lists them (trace/formats.inc): its writers
# are built from it, the host's bash completion offers them.
set(QEL_TRACE_FORMATS_FILE ${CMAKE_CURRENT_LIST_DIR}/../trace/formats.inc)
file(STRINGS ${QEL_TRACE_FORMATS_FILE} _qel_format_rows REGEX "^QEL_FORMAT\\(")
set(QEL_TRACE_FORMATS "")
foreach(_qel_format_row IN LISTS _qel_format_rows)
  if(NOT _qel_format_row MATCHES "^QEL_FORMAT\\(([a-z0-9_]+), QEL_TRACE_[A-Z0-9_]+, [01], \"")
    message(FATAL_ERROR "${QEL_TRACE_FORMATS_FILE}: not a format: ${_qel_format_row}")
  endif()
  list(APPEND QEL_TRACE_FORMATS ${CMAKE_MATCH_1})
endforeach()
unset(_qel_format_rows)
