# The run of one task test (qelbind_add_task_test): cmake -DPARAMS=FILE -P this file.
# FILE sets name (the test's), host, emulator, host_args, modules, trace
# (where the run's trace is kept), golden (the golden trace, or empty),
# result (the tasks' expected result, or empty for 0), timeout (seconds) and
# inject (ON for a sweep of injected runs).
# A failure ends in the line "qelbind: task test NAME failed", which fails
# the test, and no CMake call stack.
cmake_minimum_required(VERSION 3.20)
include(${PARAMS})
include(${CMAKE_CURRENT_LIST_DIR}/QelbindTraceCompare.cmake)

# Says why the test fails, as written, and fails it.
macro(fail text)
  message("qelbind: ${text}")
  message("qelbind: task test ${name} failed")
  return()
endmacro()

# Compared with a golden trace, the trace is written in its stable form.
if(golden)
  list(PREPEND host_args --format=stable)
endif()
# The trace in a file of its own, apart from what the task itself prints;
# and what the host prints in files too, not pipes, which processes Wine
# starts in the background would hold open long after the host ended.
file(REMOVE ${trace} ${trace}.out ${trace}.err)
# The host ends the run at its --timeout; this one is for a host that
# cannot (a sweep of injected runs, each with that timeout, has ctest's).
math(EXPR backstop "${timeout} + 10")
set(limit TIMEOUT ${backstop})
if(inject)
  set(limit "")
endif()
execute_process(COMMAND ${emulator} ${host} -o ${trace} ${host_args} ${modules}
  RESULT_VARIABLE status OUTPUT_FILE ${trace}.out ERROR_FILE ${trace}.err ${limit})
foreach(part out printed err)
  set(${part} "")
endforeach()
foreach(part IN ITEMS "out;${trace}" "printed;${trace}.out" "err;${trace}.err")
  list(GET part 0 var)
  list(GET part 1 file)
  if(EXISTS ${file})
    file(READ ${file} ${var})
  endif()
endforeach()
file(REMOVE ${trace}.out ${trace}.err)
set(report "${err}${printed}${out}")
if(status STREQUAL "5" OR status MATCHES "timeout")
  message("${report}")
  fail("the run did not end within ${timeout} seconds (TIMEOUT): the trace above shows where the task was")
endif()
# What each task returned, from its trace's result lines.
string(REGEX MATCHALL "\] [^ \n]+ returned -?[0-9]+\n" returns "${out}")
set(returned "")
foreach(line IN LISTS returns)
  string(REGEX REPLACE ".* returned (-?[0-9]+)\n" "\\1" code "${line}")
  list(APPEND returned ${code})
endforeach()
list(LENGTH modules tasks)
list(LENGTH returned ended)
if(NOT result STREQUAL "" AND status STREQUAL "3" AND ended EQUAL tasks)
  list(REMOVE_DUPLICATES returned)
  if(returned STREQUAL result)
    set(status 0) # every task returned what the test expects
  else()
    message("${report}")
    list(JOIN returned ", " got)
    fail("the tasks returned ${got}, not ${result} (RESULT)")
  endif()
elseif(NOT result STREQUAL "" AND NOT result STREQUAL "0" AND status STREQUAL "0")
  message("${report}")
  fail("the tasks returned 0, not ${result} (RESULT)")
endif()
if(NOT status STREQUAL "0")
  # The host's own report: what it said, then the trace up to where it stopped.
  message("${report}")
  fail("qelhost exited with status ${status}")
endif()
if(NOT golden)
  message("${report}")
  return()
endif()

set(rewrite "QELBIND_UPDATE_GOLDEN=1 ctest -R '^${name}$'")
qelbind_trace_diff(${golden} ${trace} diff)

set(update "$ENV{QELBIND_UPDATE_GOLDEN}")
if(update AND NOT update STREQUAL "0")
  if(EXISTS ${golden} AND diff STREQUAL "")
    message("qelbind: golden trace ${golden} unchanged")
    return()
  endif()
  configure_file(${trace} ${golden} COPYONLY)
  # The test's skip mark: it wrote its expectation and checked nothing.
  message("${diff}qelbind: golden trace rewritten: ${golden}")
  return()
endif()

if(NOT EXISTS ${golden})
  fail("no golden trace ${golden}: write it from this run with ${rewrite}")
endif()
if(NOT diff STREQUAL "")
  message("${diff}")
  string(CONCAT why "the trace differs from the golden trace ${golden} (- golden, + this run, "
         "whose trace is ${trace}); if the change is meant, rewrite the golden trace with "
         "${rewrite}")
  fail("${why}")
endif()
message("qelbind: the trace matches ${golden}")
