# Runs stop_in_call through the proxy, tracing to a file, then reads what
# the trace shows of the call it stopped in: the trace file itself (MODE
# hang: the process exited normally), or what qelhost --decode reads from
# the records file the killed process left (MODE fault), as text or in
# FORMAT (QEL_TRACE_FORMAT, qelhost --format) when it is given; decoded to
# a full disk, the host says so and ends with status 1.
#   cmake -DRUN=<wine runner> -DPROGRAM=<stop_in_call.exe> -DHOST=<qelhost.exe>
#         -DPROXY=<proxy dll> -DMODE=hang|fault -DTRACE=<file> -DEXPECT=<regex>
#         [-DFORMAT=json|tef|html] -P stopped_call.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE ${TRACE} ${TRACE}.records)
if(NOT DEFINED FORMAT)
  set(FORMAT text)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env QEL_TRACE=${TRACE} QEL_TRACE_FORMAT=${FORMAT}
    ${RUN} ${PROGRAM} ${PROXY} ${MODE}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(MODE STREQUAL "hang")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "stop_in_call failed (${rc}):\n${out}${err}")
  endif()
  file(READ ${TRACE} shown)
else()
  if(NOT rc EQUAL 3)
    message(FATAL_ERROR "stop_in_call was not killed (${rc}):\n${out}${err}")
  endif()
  execute_process(COMMAND ${RUN} ${HOST} --decode ${TRACE}.records --format=${FORMAT}
    OUTPUT_VARIABLE shown ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qelhost --decode failed (${rc}):\n${shown}${err}")
  endif()
  # Decoded where nothing can be written: said, and status 1.
  execute_process(COMMAND ${RUN} ${HOST} --decode ${TRACE}.records --format=${FORMAT}
    OUTPUT_FILE /dev/full ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "qelhost: cannot write the trace: disk full \\(error 112\\)\n")
    message(FATAL_ERROR "qelhost --decode to a full disk ended with ${rc}:\n${err}")
  endif()
endif()
if(NOT shown MATCHES "${EXPECT}")
  message(FATAL_ERROR "the trace does not show the call:\n${shown}")
endif()
message(STATUS "shown: ${CMAKE_MATCH_0}")
