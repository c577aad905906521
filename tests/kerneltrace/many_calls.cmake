# Runs many_calls through the proxy in MODE with a ring of RECORDS, then
# checks the trace it leaves (EXPECT all or last): the trace file when the
# process exits (END exit), or what qelhost --decode reads from the records
# file the killed process left (END kill).
#   cmake -DRUN=<wine runner> -DPROGRAM=<many_calls.exe> -DHOST=<qelhost.exe>
#         -DPROXY=<proxy dll> -DTRACE=<file> -DMODE=lossless|discard|flight
#         -DRECORDS=<n> -DTHREADS=<n> -DCALLS=<n> -DEND=exit|kill -DEXPECT=all|last
#         [-DLARGER_THAN=<bytes>: the records file must be larger]
#         -P many_calls.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE ${TRACE} ${TRACE}.records ${TRACE}.decoded)
execute_process(COMMAND ${CMAKE_COMMAND} -E env QEL_TRACE=${TRACE} QEL_TRACE_FORMAT=json
    QEL_TRACE_MODE=${MODE} QEL_TRACE_RECORDS=${RECORDS}
    ${RUN} ${PROGRAM} run ${PROXY} ${THREADS} ${CALLS} ${END}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(shown ${TRACE})
if(END STREQUAL "kill")
  if(NOT rc EQUAL 3)
    message(FATAL_ERROR "many_calls was not killed (${rc}):\n${out}${err}")
  endif()
  file(SIZE ${TRACE}.records size)
  if(DEFINED LARGER_THAN AND NOT size GREATER LARGER_THAN)
    message(FATAL_ERROR "the records file is ${size} bytes, not more than ${LARGER_THAN}")
  endif()
  set(shown ${TRACE}.decoded)
  execute_process(COMMAND ${RUN} ${HOST} --decode ${TRACE}.records --json
    OUTPUT_FILE ${shown} ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qelhost --decode failed (${rc}):\n${err}")
  endif()
elseif(NOT rc EQUAL 0)
  message(FATAL_ERROR "many_calls failed (${rc}):\n${out}${err}")
endif()
execute_process(COMMAND ${RUN} ${PROGRAM} check ${shown} ${THREADS} ${CALLS} ${EXPECT}
  OUTPUT_VARIABLE said ERROR_VARIABLE err)
if(NOT said STREQUAL "ok\n")
  message(FATAL_ERROR "the trace does not hold the calls: ${said}${err}")
endif()
file(REMOVE ${TRACE} ${TRACE}.records ${TRACE}.decoded)
