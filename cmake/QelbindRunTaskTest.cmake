# The run of one task test (qelbind_add_task_test): cmake -DPARAMS=FILE -P this file.
# FILE sets name (the test's), host, emulator, host_args, modules, trace
# (where the run's trace is kept) and golden (the golden trace, or empty).
cmake_minimum_required(VERSION 3.20)
include(${PARAMS})
include(${CMAKE_CURRENT_LIST_DIR}/QelbindTraceCompare.cmake)

# Says why the test fails, as written, and fails it.
macro(fail text)
  message("qelbind: ${text}")
  message(FATAL_ERROR "qelbind: task test ${name} failed")
endmacro()

# Compared with a golden trace, the trace is written in its stable form.
if(golden)
  list(PREPEND host_args --format=stable)
endif()
# The trace in a file of its own, apart from what the task itself prints.
file(REMOVE ${trace})
execute_process(COMMAND ${emulator} ${host} -o ${trace} ${host_args} ${modules}
  RESULT_VARIABLE status OUTPUT_VARIABLE printed ERROR_VARIABLE err)
set(out "")
if(EXISTS ${trace})
  file(READ ${trace} out)
endif()
if(NOT status STREQUAL "0")
  # The host's own report: what it said, then the trace up to where it stopped.
  message("${err}${printed}${out}")
  fail("qelhost exited with status ${status}")
endif()
if(NOT golden)
  message("${err}${printed}${out}")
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
