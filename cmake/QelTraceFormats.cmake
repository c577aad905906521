# The trace's output formats, by name, in the order of their numbers, as
# the trace's table of formats lists them (trace/formats.inc): its writers
# are built from it, the host's bash completion offers them.
set(QEL_TRACE_FORMATS_FILE ${CMAKE_CURRENT_LIST_DIR}/../trace/formats.inc)
include(${CMAKE_CURRENT_LIST_DIR}/QelbindTableRows.cmake)
qelbind_table_rows(QEL_TRACE_FORMATS FILE ${QEL_TRACE_FORMATS_FILE} ROW QEL_FORMAT
  FORM "([a-z0-9_]+), QEL_TRACE_[A-Z0-9_]+, [01], \"" WHAT "a format")
