# A run's trace compared with its golden trace. The host writes the trace in
# the form that a run of the same task under the same script gives every
# time (qelhost --format=stable); the comparison is of the two files, and
# their difference is shown by GNU diff -u.
#
# qelbind_trace_diff(<golden> <run> <out>): "" in <out> when the files hold
# the same lines, else their unified diff with three lines of context, the
# golden trace named by its path and the run as "this run". A golden trace
# that does not exist compares as empty.
include_guard(GLOBAL)

find_program(QELBIND_DIFF diff)

function(qelbind_trace_diff golden run out)
  if(NOT QELBIND_DIFF)
    message(FATAL_ERROR "qelbind: golden traces are compared by GNU diff, which is not installed "
            "(Debian: apt-get install diffutils)")
  endif()
  set(old ${golden})
  if(NOT EXISTS ${golden})
    set(old /dev/null)
  endif()
  execute_process(COMMAND ${QELBIND_DIFF} -u --label ${golden} --label "this run" ${old} ${run}
    RESULT_VARIABLE status OUTPUT_VARIABLE diff ERROR_VARIABLE error)
  if(status EQUAL 0)
    set(${out} "" PARENT_SCOPE)
  elseif(status EQUAL 1)
    set(${out} "${diff}" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "qelbind: diff cannot compare ${golden} with ${run}: ${error}")
  endif()
endfunction()
